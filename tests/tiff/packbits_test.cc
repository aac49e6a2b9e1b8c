/*
 * Tests PackBitsRow, which codes one row in the PackBits scheme onto a stream. A header byte of 0
 * to 127 is followed by that many plus one literal bytes. A negative header (as a signed byte)
 * says the next byte repeats 1 minus that many times, so 0xFD (-3) gives 4 copies and 0x81 (-127)
 * gives 128. The golden cases pin where runs and literals split. libtiff must decode random rows,
 * and a short write must raise the flag.
 */
#include "tiff/packbits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "support/temp_dir.h"
#include "tiff/support/mini_tiff.h"

namespace pagimo::tiff {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pack(const Bytes& row) {
    platform::MemoryStream out;
    bool aborting = false;
    PackBitsRow(row.data(), row.size(), out, &aborting);
    EXPECT_FALSE(aborting);
    return out.take();
}

Bytes distinct(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct PackBitsCase {
    const char* name;
    Bytes row;
    Bytes expected;
};

class PackBitsGoldenTest : public ::testing::TestWithParam<PackBitsCase> {};

TEST_P(PackBitsGoldenTest, GivesTheKnownBytes) { EXPECT_EQ(pack(GetParam().row), GetParam().expected); }

// A run of 130 splits into a run of 128 and a 2-byte literal. 129 distinct bytes split into a
// 128-byte literal and a 1-byte literal. Runs of 2 and 3 are folded into literals, while a run of
// 4 is already coded as a run.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackBitsGoldenTest,
    ::testing::Values(
        PackBitsCase{"RunThenLiteral", {1, 1, 1, 1, 2, 3}, {0xFD, 0x01, 0x01, 0x02, 0x03}},
        PackBitsCase{"RunOf130", Bytes(130, 7), {0x81, 7, 0x01, 7, 7}},
        PackBitsCase{"Distinct129", distinct(129), concat({{0x7F}, distinct(128), {0x00, 128}})},
        PackBitsCase{"RunsOfTwoAndThreeStayLiteral", {5, 5, 6, 6, 6, 7}, {0x05, 5, 5, 6, 6, 6, 7}},
        PackBitsCase{"LiteralRunLiteral", {9, 4, 4, 4, 4, 4, 8}, {0x00, 9, 0xFC, 4, 0x00, 8}},
        PackBitsCase{"SingleByte", {42}, {0x00, 42}},
        PackBitsCase{"Empty", {}, {}},
        PackBitsCase{"RunOf128", Bytes(128, 0), {0x81, 0}},
        PackBitsCase{"RunOf4", Bytes(4, 3), {0xFD, 3}}),
    [](const ::testing::TestParamInfo<PackBitsCase>& info) { return std::string(info.param.name); });

TEST(PackBitsTest, LibtiffDecodesRandomRows) {
    std::mt19937 random(3);
    constexpr std::uint32_t kWidth = 777, kHeight = 60;
    Bytes pixels;
    // 16 rows per strip for 60 rows means strips of 16, 16, 16 and 12 rows, each a separate
    // PackBits stream.
    testing::MiniTiffPage page = testing::GreyPage(kWidth, kHeight, 32773, 16);
    platform::MemoryStream strip;
    bool aborting = false;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        Bytes row;
        while (row.size() < kWidth) {
            // Runs of every length around the thresholds, and literal stretches.
            const std::size_t run = random() % 3 == 0 ? random() % 300 : 1 + random() % 4;
            // The run is clamped to what is left of the row, so each row is exactly kWidth bytes.
            row.insert(row.end(), std::min<std::size_t>(run, kWidth - row.size()), static_cast<std::uint8_t>(random()));
        }
        PackBitsRow(row.data(), row.size(), strip, &aborting);
        pixels.insert(pixels.end(), row.begin(), row.end());
        // take() starts the next strip once this one holds RowsPerStrip rows, or at the last row.
        if ((y + 1) % page.RowsPerStrip == 0 || y + 1 == kHeight) page.Strips.push_back(strip.take());
    }
    pagimo::testing::TempDir dir;
    std::string messages;
    EXPECT_EQ(testing::WriteAndDecode(page, dir.file("packbits.tif"), &messages), pixels);
    EXPECT_EQ(messages, "");
}

TEST(PackBitsTest, ShortWriteRaisesTheAbortFlag) {
    platform::MemoryStream memory;
    platform::LimitedStream limited(memory, 3);
    bool aborting = false;
    const Bytes row = distinct(10);
    // 10 distinct bytes need a header plus 10 literals, 11 bytes against a limit of 3.
    PackBitsRow(row.data(), row.size(), limited, &aborting);
    EXPECT_TRUE(aborting);
}

}  // namespace
}  // namespace pagimo::tiff
