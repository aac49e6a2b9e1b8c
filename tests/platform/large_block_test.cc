#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace pagimo::platform {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Every byte of a block is its own: a pattern written over the whole of it reads back, for
// sizes on both sides of where blocks get mappings of their own.
TEST(LargeBlock, EveryByteOfEverySizeIsUsable) {
    for (const std::size_t bytes : {std::size_t{1}, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, std::size_t{6311250} /* a Letter page */}) {
        SCOPED_TRACE(bytes);
        LargeBlock block = allocateLargeBlock(bytes);
        ASSERT_NE(block, nullptr);
        for (std::size_t i = 0; i < bytes; ++i)
            block[i] = static_cast<std::uint8_t>(i * 7);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            wrong += block[i] != static_cast<std::uint8_t>(i * 7);
        EXPECT_EQ(wrong, 0u);
    }
    EXPECT_EQ(allocateLargeBlock(0), nullptr);
}

// Freed pages come back for the next pages of their size; blocks alive at the same time never
// share memory.
TEST(LargeBlock, FreedBlocksServeLaterPagesWithoutOverlap) {
    constexpr std::size_t kPage = 6311250;
    std::vector<LargeBlock> batch;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 12; ++i) {
            batch.push_back(allocateLargeBlock(kPage));
            std::memset(batch.back().get(), round * 16 + i, kPage);
        }
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", block " << i);
            const std::uint8_t* bytes = batch[static_cast<std::size_t>(i)].get();
            EXPECT_EQ(bytes[0], round * 16 + i);
            EXPECT_EQ(bytes[kPage / 2], round * 16 + i);
            EXPECT_EQ(bytes[kPage - 1], round * 16 + i);
        }
        batch.clear();
    }
}

#if defined(__SANITIZE_ADDRESS__)
TEST(LargeBlockDeathTest, OverrunsAndUseAfterFreeAreCaught) {
    EXPECT_DEATH(
        {
            LargeBlock block = allocateLargeBlock(3 * kMiB);
            volatile std::uint8_t* bytes = block.get();
            bytes[3 * kMiB] = 1;
        },
        "AddressSanitizer");
    EXPECT_DEATH(
        {
            LargeBlock block = allocateLargeBlock(3 * kMiB);
            volatile std::uint8_t* bytes = block.get();
            block.reset();
            bytes[10] = 1;
        },
        "AddressSanitizer");
}
#endif

}  // namespace
}  // namespace pagimo::platform
