/*
 * Checks the deflate stage used for TIFF strips. It tests how TIFF deflate levels map to zlib
 * levels, that the output is a zlib stream that both zlib's uncompress and libtiff turn back into
 * the rows, that a higher level never compresses worse, and that the byte counters agree with the
 * sink.
 */
#include "codec/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/sinks.h"
#include "codec/support/code_pieces.h"
#include "codec/support/mini_tiff.h"
#include "support/temp_dir.h"

namespace pagimo::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Deterministic rows: a diagonal ramp plus noise from 0 to 7, so they compress but not trivially.
// At x=320, y=199 the ramp is 129, at most 136 with noise, so the byte cast never wraps for the
// sizes used here.
Bytes samplePixels(std::size_t rows, std::size_t width) {
    std::mt19937 random(9);
    Bytes pixels;
    for (std::size_t y = 0; y < rows; ++y) {
        for (std::size_t x = 0; x < width; ++x) pixels.push_back(static_cast<std::uint8_t>((x + y) / 4 + random() % 8));
    }
    return pixels;
}

// The rows as one zlib stream at the level of a TiffDeflateLevel.
Bytes deflateRows(const Bytes& pixels, std::size_t width, std::int32_t tiffLevel) {
    // Width is passed as the piece size, so each write to the stage carries exactly one row.
    return testing::CodeInPieces<TDeflateStage>(pixels, width, ZlibLevelFor(tiffLevel));
}

TEST(DeflateStreamTest, LevelsMapToZlibLevels) {
    // Level 0 asks for the fastest coding and 2 for the best; 1 and any other value, such as 7 or
    // -1, fall back to zlib's default.
    EXPECT_EQ(ZlibLevelFor(0), 1);
    EXPECT_EQ(ZlibLevelFor(1), Z_DEFAULT_COMPRESSION);
    EXPECT_EQ(ZlibLevelFor(2), 9);
    EXPECT_EQ(ZlibLevelFor(7), Z_DEFAULT_COMPRESSION);
    EXPECT_EQ(ZlibLevelFor(-1), Z_DEFAULT_COMPRESSION);
}

class DeflateLevelTest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(DeflateLevelTest, ZlibStreamInflatesToTheRows) {
    const Bytes pixels = samplePixels(200, 321);
    const Bytes coded = deflateRows(pixels, 321, GetParam());
    // A zlib stream has at least a two-byte header and a four-byte Adler-32 trailer.
    ASSERT_GE(coded.size(), 6u);
    EXPECT_EQ(coded[0] & 0x0F, 8);  // RFC 1950 header: deflate method
    // With one spare byte, a stream that inflates one byte too long fails the comparison below
    // instead of ending as a buffer error.
    Bytes inflated(pixels.size() + 1);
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
        sizes.push_back(deflateRows(pixels, 500, level).size());
    }
    // Level 0 maps to zlib 1 and level 2 to zlib 9, so 9 must be strictly smaller; the default
    // level may tie with 9.
    EXPECT_GT(sizes[0], sizes[2]);
    EXPECT_GE(sizes[1], sizes[2]);
}

TEST(DeflateStreamTest, LibtiffDecodesTheStrip) {
    constexpr std::uint32_t kWidth = 300, kHeight = 90;
    const Bytes pixels = samplePixels(kHeight, kWidth);
    testing::MiniTiffPage page = testing::GreyPage(kWidth, kHeight, 32946, kHeight);
    // Rows per strip equal the height, so this single strip holds all 90 rows.
    page.Strips.push_back(deflateRows(pixels, kWidth, 1));
    pagimo::testing::TempDir dir;
    std::string messages;
    EXPECT_EQ(testing::WriteAndDecode(page, dir.file("deflate.tif"), &messages), pixels);
    // Any warning or error raised while decoding would be collected in messages.
    EXPECT_EQ(messages, "");
}

TEST(DeflateStreamTest, CountsTheBytesInAndOut) {
    const Bytes pixels = samplePixels(20, 100);
    TMemorySink out;
    TDeflateStage stage(out, 1);
    stage.write(pixels.data(), pixels.size());
    stage.finish();
    EXPECT_EQ(stage.bytesIn(), pixels.size());
    // bytesOut must equal what reached the sink, which includes the tail that finish flushed.
    EXPECT_EQ(stage.bytesOut(), out.data().size());
}

}  // namespace
}  // namespace pagimo::codec
