/*
 * Tests SafeWrite, which writes bytes to a platform::Stream and returns true only if all of them
 * were written. A short write, or a stream that throws, returns false and raises the optional
 * flag. A later successful write never lowers it, and a null flag is allowed.
 */
#include "tiff/safe_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/stream.h"
#include "support/throwing_stream.h"

namespace pagimo::tiff {
namespace {

TEST(SafeWriteTest, CompleteWriteLeavesFlagDown) {
    platform::MemoryStream memory;
    bool aborting = false;
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    EXPECT_TRUE(SafeWrite(memory, &aborting, bytes, sizeof bytes));
    EXPECT_FALSE(aborting);
    EXPECT_EQ(memory.data(), std::vector<std::uint8_t>({1, 2, 3, 4}));
}

TEST(SafeWriteTest, ShortWriteRaisesFlagAndLaterWritesKeepIt) {
    platform::MemoryStream memory;
    platform::LimitedStream limited(memory, 3);
    bool aborting = false;
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    EXPECT_FALSE(SafeWrite(limited, &aborting, bytes, sizeof bytes));
    EXPECT_TRUE(aborting);
    EXPECT_EQ(memory.data().size(), 3u);
    // A later complete (empty) write does not lower the flag.
    EXPECT_TRUE(SafeWrite(limited, &aborting, bytes, 0));
    EXPECT_TRUE(aborting);
}

TEST(SafeWriteTest, NullFlagIsAllowed) {
    platform::MemoryStream memory;
    platform::LimitedStream limited(memory, 0);
    const std::uint8_t byte = 7;
    // With no flag to raise, the return value alone reports the short write.
    EXPECT_FALSE(SafeWrite(limited, nullptr, &byte, 1));
}

TEST(SafeWriteTest, ThrowingStreamCountsAsShortWrite) {
    pagimo::testing::ThrowingStream stream;
    bool aborting = false;
    const std::uint8_t byte = 7;
    // The exception from the stream does not propagate: SafeWrite reports it as a short write.
    EXPECT_FALSE(SafeWrite(stream, &aborting, &byte, 1));
    EXPECT_TRUE(aborting);
}

}  // namespace
}  // namespace pagimo::tiff
