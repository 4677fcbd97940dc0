// Global memory blocks: zeroed, locked to an address, freed by handle.
// Handles are ids, never addresses: a freed or made-up handle finds nothing.
// Meant for the UI thread; the calls are serialised, so any thread is safe.
#pragma once

#include <cstddef>

#include "platform/device/mmsystem.h"

// Largest block [bytes]: 1 GiB, far above the output buffers.
inline constexpr std::size_t kMaxGlobalBlockBytes = std::size_t{1} << 30;

// A block of `bytes` bytes, zeroed when GMEM_ZEROINIT is given; 0 on failure
// (no memory, 0 bytes, or above kMaxGlobalBlockBytes). Other flags are
// accepted and change nothing.
HGLOBAL GlobalAlloc(UINT uFlags, std::size_t bytes);
// The block's address, the same at every lock, nil for an unknown handle;
// counts the locks.
void* GlobalLock(HGLOBAL hMem);
// Drops one lock; true while locks remain, false once none is left, for a
// block that was not locked, or for an unknown handle.
bool GlobalUnlock(HGLOBAL hMem);
// Releases the block, locked or not; 0 on success, the handle itself for an
// unknown handle.
HGLOBAL GlobalFree(HGLOBAL hMem);
