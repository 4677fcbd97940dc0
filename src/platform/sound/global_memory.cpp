#include "platform/sound/global_memory.h"

#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};

struct Block {
    std::unique_ptr<void, FreeMemory> memory;
    std::uint32_t locks = 0;
};

// Handles are ids into this table, never addresses: a stale or made-up handle
// finds nothing instead of touching freed memory. Ids are not reused.
struct BlockTable {
    std::mutex mutex;
    std::unordered_map<HGLOBAL, Block> blocks;
    HGLOBAL nextId = 0x1000;
};

BlockTable& blockTable() {
    static BlockTable table;
    return table;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, std::size_t bytes) {
    // A block of no bytes would have no address to lock. Sizes beyond any
    // use here are refused up front, before an allocator that aborts on
    // them (a sanitizer's) sees them.
    if (bytes == 0 || bytes > kMaxGlobalBlockBytes) {
        return 0;
    }
    // calloc zeroes without touching every page and reports an impossible
    // size as nil rather than throwing.
    void* memory = (uFlags & GMEM_ZEROINIT) != 0 ? std::calloc(1, bytes) : std::malloc(bytes);
    if (memory == nullptr) {
        return 0;
    }
    BlockTable& table = blockTable();
    const std::lock_guard lock(table.mutex);
    const HGLOBAL handle = table.nextId++;
    table.blocks.emplace(handle, Block{std::unique_ptr<void, FreeMemory>(memory)});
    return handle;
}

void* GlobalLock(HGLOBAL hMem) {
    BlockTable& table = blockTable();
    const std::lock_guard lock(table.mutex);
    const auto found = table.blocks.find(hMem);
    if (found == table.blocks.end()) {
        return nullptr;
    }
    Block& block = found->second;
    if (block.locks < std::numeric_limits<std::uint32_t>::max()) {
        ++block.locks;
    }
    return block.memory.get();
}

bool GlobalUnlock(HGLOBAL hMem) {
    BlockTable& table = blockTable();
    const std::lock_guard lock(table.mutex);
    const auto found = table.blocks.find(hMem);
    if (found == table.blocks.end() || found->second.locks == 0) {
        return false;
    }
    return --found->second.locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    BlockTable& table = blockTable();
    const std::lock_guard lock(table.mutex);
    // A locked block is freed all the same: its owner is done with it.
    return table.blocks.erase(hMem) == 1 ? 0 : hMem;
}
