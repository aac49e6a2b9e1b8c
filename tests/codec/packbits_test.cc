/*
 * Checks the PackBits stage three ways. Fixed rows are compared with known coded bytes. Random
 * 8-bit grey rows are wrapped into a TIFF and decoded by libtiff. Two writes of equal bytes must
 * not merge into one run. Each test puts a TPackBitsStage in front of a TMemorySink, writes rows
 * and calls finish before it reads the sink.
 */
#include "codec/packbits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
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

// Codes the row in a single write. A piece of size + 1 is larger than the row and is never zero,
// so the empty row gets no write at all before finish.
Bytes pack(const Bytes& row) { return testing::CodeInPieces<TPackBitsStage>(row, row.size() + 1); }

// Yields 0, 1, 2 and so on, so no two neighbours are equal and no run can form.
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

// A header from 0x00 to 0x7F is followed by that many plus one literal bytes. A header from 0x81
// to 0xFF is a negative n, and the next byte repeats 1 - n times: 0xFD gives 4 and 0x81 gives 128.
// The cases show runs of 2 and 3 staying inside literals, and 130 sevens splitting into a run of
// 128 and a literal pair.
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

// Compression 32773 is TIFF's PackBits. With 60 rows and 16 rows per strip, the page gets strips
// of 16, 16, 16 and 12 rows, each coded by a fresh stage and sink.
TEST(PackBitsTest, LibtiffDecodesRandomRows) {
    std::mt19937 random(3);
    constexpr std::uint32_t kWidth = 777, kHeight = 60;
    Bytes pixels;
    testing::MiniTiffPage page = testing::GreyPage(kWidth, kHeight, 32773, 16);
    auto sink = std::make_unique<TMemorySink>();
    auto stage = std::make_unique<TPackBitsStage>(*sink);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        Bytes row;
        while (row.size() < kWidth) {
            // Runs of every length around the thresholds, and literal stretches.
            const std::size_t run = random() % 3 == 0 ? random() % 300 : 1 + random() % 4;
            // Clamped to what is left of the 777-byte row, so no run spills into the next row. A
            // drawn run of 0 adds nothing.
            row.insert(row.end(), std::min<std::size_t>(run, kWidth - row.size()), static_cast<std::uint8_t>(random()));
        }
        stage->write(row.data(), row.size());
        pixels.insert(pixels.end(), row.begin(), row.end());
        // A strip ends after every 16th row and after the last row. finish flushes the stage
        // before the sink's bytes are taken.
        if ((y + 1) % page.RowsPerStrip == 0 || y + 1 == kHeight) {
            stage->finish();
            page.Strips.push_back(sink->take());
            sink = std::make_unique<TMemorySink>();
            stage = std::make_unique<TPackBitsStage>(*sink);
        }
    }
    pagimo::testing::TempDir dir;
    std::string messages;
    // libtiff must return every row byte for byte, and it must report no warning or error.
    EXPECT_EQ(testing::WriteAndDecode(page, dir.file("packbits.tif"), &messages), pixels);
    EXPECT_EQ(messages, "");
}

TEST(PackBitsTest, RunsNeverCrossRows) {
    // Two rows of 3 and 5 equal bytes: a literal and a run, not one run of 8.
    TMemorySink out;
    TPackBitsStage stage(out);
    const Bytes first(3, 9), second(5, 9);
    stage.write(first.data(), first.size());
    stage.write(second.data(), second.size());
    stage.finish();
    // 0x02 is a literal of three 9s, and 0xFC is a run of five.
    EXPECT_EQ(out.data(), Bytes({0x02, 9, 9, 9, 0xFC, 9}));
}

}  // namespace
}  // namespace pagimo::codec
