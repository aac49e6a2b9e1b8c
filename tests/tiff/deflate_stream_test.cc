/*
 * Tests TDeflateStream, which deflates bytes written into it as a zlib stream onto a
 * platform::Stream, and ZlibLevelFor, which maps the writer's levels to zlib levels. deflateRows
 * writes one row of width bytes at a time, calls finish, and checks that bytesIn counts every
 * input byte. The output is checked by zlib's uncompress, by libtiff through a MiniTiff page, and
 * by comparing sizes across levels. A short write must raise the flag, or throw platform::Error
 * when there is no flag, and writing or finishing after finish must throw.
 */
#include "tiff/deflate_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/stream.h"
#include "support/temp_dir.h"
#include "tiff/support/mini_tiff.h"

namespace pagimo::tiff {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Seed 9 makes every call return the same pixels. (x + y) / 4 gives a gradient and random() % 8
// adds noise of 0 to 7, so the data compress but not trivially.
Bytes samplePixels(std::size_t rows, std::size_t width) {
    std::mt19937 random(9);
    Bytes pixels;
    for (std::size_t y = 0; y < rows; ++y) {
        for (std::size_t x = 0; x < width; ++x) pixels.push_back(static_cast<std::uint8_t>((x + y) / 4 + random() % 8));
    }
    return pixels;
}

// With aborting null, a short write surfaces as a thrown platform::Error rather than a raised
// flag, as the short-write test shows.
void deflateRows(const Bytes& pixels, std::size_t width, std::int32_t level, bool* aborting, platform::Stream& out) {
    TDeflateStream stream(out, level);
    for (std::size_t i = 0; i < pixels.size(); i += width) stream.write(pixels.data() + i, width, aborting);
    stream.finish(aborting);
    EXPECT_EQ(stream.bytesIn(), pixels.size());
}

// Only 0 and 2 pick explicit zlib levels, 1 and 9. Level 1, and any value outside 0 to 2 such as 7
// or -1, falls back to zlib's default.
TEST(DeflateStreamTest, LevelsMapToZlibLevels) {
    EXPECT_EQ(ZlibLevelFor(0), 1);
    EXPECT_EQ(ZlibLevelFor(1), Z_DEFAULT_COMPRESSION);
    EXPECT_EQ(ZlibLevelFor(2), 9);
    EXPECT_EQ(ZlibLevelFor(7), Z_DEFAULT_COMPRESSION);
    EXPECT_EQ(ZlibLevelFor(-1), Z_DEFAULT_COMPRESSION);
}

class DeflateLevelTest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(DeflateLevelTest, ZlibStreamInflatesToTheRows) {
    const Bytes pixels = samplePixels(200, 321);
    platform::MemoryStream out;
    bool aborting = false;
    deflateRows(pixels, 321, GetParam(), &aborting, out);
    EXPECT_FALSE(aborting);
    const Bytes& coded = out.data();
    ASSERT_GE(coded.size(), 6u);
    // The low nibble of the first zlib header byte is the compression method, and 8 is deflate.
    EXPECT_EQ(coded[0] & 0x0F, 8);  // RFC 1950 header: deflate method
    Bytes inflated(pixels.size() + 1);
    // size is in and out: the buffer's capacity before the call, the number of bytes inflated
    // after it.
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &size, coded.data(), coded.size()), Z_OK);
    inflated.resize(size);
    EXPECT_EQ(inflated, pixels);
}

INSTANTIATE_TEST_SUITE_P(Levels, DeflateLevelTest, ::testing::Values(0, 1, 2));

TEST(DeflateStreamTest, HigherLevelsAreNotLarger) {
    // Words from a small vocabulary: matches that a longer search finds and level 1 misses.
    std::mt19937 random(4);
    std::vector<Bytes> words(300);
    for (auto& word : words) {
        word.resize(3 + random() % 9);
        for (auto& b : word) b = static_cast<std::uint8_t>(random());
    }
    Bytes pixels;
    while (pixels.size() < 150000) {
        const Bytes& word = words[random() % words.size()];
        pixels.insert(pixels.end(), word.begin(), word.end());
    }
    pixels.resize(150000);
    std::vector<std::size_t> sizes;
    for (std::int32_t level : {0, 1, 2}) {
        platform::MemoryStream out;
        bool aborting = false;
        deflateRows(pixels, 500, level, &aborting, out);
        sizes.push_back(out.data().size());
    }
    // The fastest level must be strictly larger than the best. The default level may equal the
    // best but must not beat it.
    EXPECT_GT(sizes[0], sizes[2]);
    EXPECT_GE(sizes[1], sizes[2]);
}

TEST(DeflateStreamTest, LibtiffDecodesTheStrip) {
    constexpr std::uint32_t kWidth = 300, kHeight = 90;
    const Bytes pixels = samplePixels(kHeight, kWidth);
    platform::MemoryStream out;
    bool aborting = false;
    deflateRows(pixels, kWidth, 1, &aborting, out);
    // Rows per strip equals the height, so a single strip holds all 90 rows.
    testing::MiniTiffPage page = testing::GreyPage(kWidth, kHeight, 32946, kHeight);
    page.Strips.push_back(out.take());
    pagimo::testing::TempDir dir;
    std::string messages;
    EXPECT_EQ(testing::WriteAndDecode(page, dir.file("deflate.tif"), &messages), pixels);
    EXPECT_EQ(messages, "");
}

TEST(DeflateStreamTest, ShortWriteRaisesTheFlagOrThrowsWithoutOne) {
    std::mt19937 random(1);
    // 300000 random bytes barely compress, so the output is sure to pass the 1000-byte limit.
    Bytes noise(300000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    {
        platform::MemoryStream memory;
        platform::LimitedStream limited(memory, 1000);
        bool aborting = false;
        deflateRows(noise, 1000, 1, &aborting, limited);
        EXPECT_TRUE(aborting);
    }
    {
        platform::MemoryStream memory;
        platform::LimitedStream limited(memory, 1000);
        EXPECT_THROW(deflateRows(noise, 1000, 1, nullptr, limited), platform::Error);
    }
}

TEST(DeflateStreamTest, WritingAfterFinishIsRefused) {
    platform::MemoryStream out;
    TDeflateStream stream(out, 1);
    const std::uint8_t byte = 1;
    stream.write(&byte, 1, nullptr);
    stream.finish(nullptr);
    // After finish, both write and a second finish throw instead of writing more data.
    EXPECT_THROW(stream.write(&byte, 1, nullptr), platform::Error);
    EXPECT_THROW(stream.finish(nullptr), platform::Error);
}

}  // namespace
}  // namespace pagimo::tiff
