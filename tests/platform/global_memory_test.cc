/*
 * These tests check handle-based memory blocks. pagimoGlobalAlloc gives a handle, and
 * pagimoGlobalLock gives the block's bytes while counting locks, which pagimoGlobalUnlock counts
 * down to zero. pagimoGlobalFree answers null on success and hands back a handle it refuses. The
 * handle points at a PagimoGlobalBlock header whose magic and lockCount the functions check.
 * GlobalMemory owns a handle and frees it, and GlobalLock holds one lock for its scope.
 */
#include "platform/global_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace pagimo::platform {
namespace {

TEST(GlobalMemory, AllocateLockSizeFree) {
    PagimoGlobalHandle handle = pagimoGlobalAlloc(PAGIMO_GHND, 1000);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(pagimoGlobalSize(handle), 1000u);
    auto* bytes = static_cast<unsigned char*>(pagimoGlobalLock(handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::max_align_t), 0u);
    // PAGIMO_GHND gives zero-filled bytes.
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(bytes[i], 0) << i;  // zero-filled
    std::memset(bytes, 0x5A, 1000);
    // A second lock answers the same bytes; unlocking counts down.
    EXPECT_EQ(pagimoGlobalLock(handle), bytes);
    // Two locks are held here, so the first unlock leaves one and answers nonzero.
    EXPECT_NE(pagimoGlobalUnlock(handle), 0);
    EXPECT_EQ(pagimoGlobalUnlock(handle), 0);
    EXPECT_EQ(pagimoGlobalUnlock(handle), 0);  // unlocking an unlocked block stays at zero
    // The data outlives unlocking, and free succeeds even though this last lock is still held.
    EXPECT_EQ(static_cast<unsigned char*>(pagimoGlobalLock(handle))[999], 0x5A);
    EXPECT_EQ(pagimoGlobalFree(handle), nullptr);
}

TEST(GlobalMemory, NullAndInvalidHandlesAreRefused) {
    EXPECT_EQ(pagimoGlobalLock(nullptr), nullptr);
    EXPECT_EQ(pagimoGlobalSize(nullptr), 0u);
    EXPECT_EQ(pagimoGlobalUnlock(nullptr), 0);
    EXPECT_EQ(pagimoGlobalFree(nullptr), nullptr);
    // Something that is not a block: refused by its missing magic, and handed back by free.
    alignas(PagimoGlobalBlock) unsigned char notABlock[64] = {};
    EXPECT_EQ(pagimoGlobalLock(notABlock), nullptr);
    EXPECT_EQ(pagimoGlobalSize(notABlock), 0u);
    // A refused free answers the handle itself, not null.
    EXPECT_EQ(pagimoGlobalFree(notABlock), static_cast<PagimoGlobalHandle>(notABlock));
}

TEST(GlobalMemory, ImpossibleSizeAnswersNull) {
    EXPECT_EQ(pagimoGlobalAlloc(PAGIMO_GMEM_MOVEABLE, SIZE_MAX), nullptr);
    // This size plus the header adds up to SIZE_MAX + 1, which wraps to 0, so the allocation must
    // be refused rather than made tiny.
    EXPECT_EQ(pagimoGlobalAlloc(PAGIMO_GMEM_MOVEABLE, SIZE_MAX - sizeof(PagimoGlobalBlock) + 1), nullptr);
}

TEST(GlobalMemory, OwnerFreesAndLockGuardUnlocks) {
    GlobalMemory memory = GlobalMemory::allocate(16);
    ASSERT_TRUE(memory);
    {
        GlobalLock lock(memory.get());
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock.size(), 16u);
        // The handle is the header itself, so its lockCount can be read directly.
        EXPECT_EQ(reinterpret_cast<PagimoGlobalBlock*>(memory.get())->lockCount, 1u);
    }
    EXPECT_EQ(reinterpret_cast<PagimoGlobalBlock*>(memory.get())->lockCount, 0u);
    GlobalMemory moved = std::move(memory);
    // The moved-from owner is empty, so only one owner will free the block.
    EXPECT_FALSE(memory);
    EXPECT_EQ(moved.size(), 16u);
    PagimoGlobalHandle released = moved.release();
    EXPECT_FALSE(moved);
    // After release the owner no longer frees the block, so it is freed by hand.
    EXPECT_EQ(pagimoGlobalFree(released), nullptr);
    GlobalLock none(nullptr);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.size(), 0u);
}

}  // namespace
}  // namespace pagimo::platform
