// Global memory: zeroed blocks, the lock count, and handles that never reach
// freed memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/sound/global_memory.h"

namespace {

// Exercises the handle-based allocator through its four calls: allocate, lock to get an address,
// unlock, free. Handles are compared as numbers, with 0 meaning no block from GlobalAlloc and
// success from GlobalFree. The tests cover the contents of a new block, the lock count, the
// separation of blocks, and the answers for stale handles and refused sizes.
constexpr UINT kWindowFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;

class ZeroedBlock : public testing::TestWithParam<std::size_t> {};

TEST_P(ZeroedBlock, IsZeroedAndKeepsItsAddressAndContents) {
    const std::size_t size = GetParam();
    // The allocator hands freed memory out again: dirty some of this size first.
    for (int i = 0; i < 4; ++i) {
        // Without this, memory fresh from the system could be zero by itself and the check below
        // would pass even if nothing cleared the block.
        const HGLOBAL dirty = GlobalAlloc(0, size);
        ASSERT_NE(dirty, 0u);
        std::memset(GlobalLock(dirty), 0xA5, size);
        GlobalUnlock(dirty);
        GlobalFree(dirty);
    }
    const HGLOBAL block = GlobalAlloc(kWindowFlags, size);
    ASSERT_NE(block, 0u);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; }));
    bytes[0] = 1;
    bytes[size - 1] = 2;
    // A second lock gives the same address; the block is then freed with both locks still held.
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[size - 1], 2);
    EXPECT_EQ(GlobalFree(block), 0u);
}

// A wave header and an output buffer.
INSTANTIATE_TEST_SUITE_P(GlobalMemory, ZeroedBlock, testing::Values(48, 229320));

// The result tells whether locks remain: after two locks the unlocks give true, then false. A
// further unlock leaves the count at zero, so the block can still be locked.
TEST(GlobalMemory, UnlockCountsDownTheLocks) {
    const HGLOBAL block = GlobalAlloc(kWindowFlags, 48);
    ASSERT_NE(block, 0u);
    EXPECT_FALSE(GlobalUnlock(block)) << "never locked";
    ASSERT_NE(GlobalLock(block), nullptr);
    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_TRUE(GlobalUnlock(block)) << "one lock left";
    EXPECT_FALSE(GlobalUnlock(block)) << "none left";
    EXPECT_FALSE(GlobalUnlock(block)) << "still none";
    EXPECT_NE(GlobalLock(block), nullptr) << "an unlocked block locks again";
    EXPECT_EQ(GlobalFree(block), 0u);
}

TEST(GlobalMemory, BlocksAreSeparate) {
    const HGLOBAL a = GlobalAlloc(kWindowFlags, 48);
    const HGLOBAL b = GlobalAlloc(kWindowFlags, 48);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    auto* pa = static_cast<std::uint8_t*>(GlobalLock(a));
    auto* pb = static_cast<std::uint8_t*>(GlobalLock(b));
    ASSERT_TRUE(pa != nullptr && pb != nullptr);
    // The two 48-byte ranges must not overlap, whichever block lies lower.
    EXPECT_TRUE(pa + 48 <= pb || pb + 48 <= pa);
    EXPECT_EQ(GlobalFree(a), 0u);
    EXPECT_EQ(GlobalLock(b), pb) << "freeing one block leaves the other";
    EXPECT_EQ(GlobalFree(b), 0u);
}

TEST(GlobalMemory, FreedAndUnknownHandlesFindNothing) {
    const HGLOBAL block = GlobalAlloc(kWindowFlags, 48);
    ASSERT_NE(block, 0u);
    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), 0u) << "a locked block is freed all the same";
    // Allocated before the stale handle is tried, so a reused handle would reach this live block.
    const HGLOBAL replacement = GlobalAlloc(kWindowFlags, 48);
    EXPECT_NE(replacement, block) << "handles are not reused";

    for (const HGLOBAL handle : {block, HGLOBAL{0}, HGLOBAL{1}, HGLOBAL{12345}, ~HGLOBAL{0}}) {
        EXPECT_EQ(GlobalLock(handle), nullptr) << handle;
        EXPECT_FALSE(GlobalUnlock(handle)) << handle;
        // Failure is reported by handing the handle back; for handle 0 that is the same value as
        // success.
        EXPECT_EQ(GlobalFree(handle), handle) << handle;
    }
    EXPECT_EQ(GlobalFree(replacement), 0u);
}

TEST(GlobalMemory, RefusedSizesGiveZero) {
    EXPECT_EQ(GlobalAlloc(kWindowFlags, 0), 0u);
    EXPECT_EQ(GlobalAlloc(kWindowFlags, kMaxGlobalBlockBytes + 1), 0u);
    // The largest size_t, where adding even one byte of bookkeeping would wrap round to a tiny
    // size.
    EXPECT_EQ(GlobalAlloc(0, std::numeric_limits<std::size_t>::max()), 0u);
}

}  // namespace
