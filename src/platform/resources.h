// The program's named resources (the "WHITENOISE" WAVE image among them),
// compiled in with the Qt resource system. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

using HMODULE = std::uintptr_t;  // 0 = the program's own module
using HRSRC = std::uintptr_t;    // 0 = not found
using HRESLOAD = std::uintptr_t; // 0 = not loaded

// Finds `name` of type `type`; both compared without regard to case.
HRSRC FindResourceW(HMODULE module, const wchar_t* name, const wchar_t* type);
HRESLOAD LoadResource(HMODULE module, HRSRC resource);
// The resource's bytes, valid for the whole run; nil on failure.
const void* LockResource(HRESLOAD loaded);
std::size_t SizeofResource(HMODULE module, HRSRC resource);
