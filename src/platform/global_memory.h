// Global memory blocks: zeroed, locked to an address, freed by handle.
// UI thread.
#pragma once

#include <cstddef>

#include "platform/mmsystem.h"

// A block of `bytes` bytes, zeroed when GMEM_ZEROINIT is given; 0 on failure.
HGLOBAL GlobalAlloc(UINT uFlags, std::size_t bytes);
// The block's address, nil for an unknown handle; counts the locks.
void* GlobalLock(HGLOBAL hMem);
// Drops one lock; false once no lock is left.
bool GlobalUnlock(HGLOBAL hMem);
// Releases the block; 0 on success, the handle itself on failure.
HGLOBAL GlobalFree(HGLOBAL hMem);
