// The program's named resources (the "WHITENOISE" WAVE image among them),
// compiled in with the Qt resource system at ":/<type>/<name>". Meant for the
// UI thread; the calls are serialised, so any thread is safe. Handles are
// small numbers, never addresses; 0 means none.
#pragma once

#include <cstddef>
#include <cstdint>

using HMODULE = std::uintptr_t;  // 0 = the program's own module
using HRSRC = std::uintptr_t;    // 0 = not found
using HRESLOAD = std::uintptr_t; // 0 = not loaded

// Finds `name` of type `type` in the program's own module (module 0; any
// other module holds nothing); both compared without regard to case. Integer
// identifiers in place of strings name nothing here.
HRSRC FindResourceW(HMODULE module, const wchar_t* name, const wchar_t* type);
HRESLOAD LoadResource(HMODULE module, HRSRC resource);
// The resource's bytes, valid and unchanged for the whole run; nil on failure.
const void* LockResource(HRESLOAD loaded);
// [bytes]; 0 for an unknown handle.
std::size_t SizeofResource(HMODULE module, HRSRC resource);
