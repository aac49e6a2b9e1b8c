#include "codec/ccitt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/sinks.h"

namespace pagimo::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Coding = TCcittCoding;

// A finished code stream of the rows (each of width pixels, 1 = black, at least
// CcittRowBytes(width) bytes long). Modified Huffman's strip trailer is checked here and left
// off, so that the vectors below hold the rows' codes only.
Bytes encode(Coding coding, const std::vector<Bytes>& rows, std::uint32_t width, int fillOrder) {
    TMemorySink out;
    TCcittStage stage(out, coding, width, fillOrder);
    for (const Bytes& row : rows) stage.write(row.data(), CcittRowBytes(width));
    stage.finish();
    Bytes bytes = out.take();
    if (coding == Coding::ModifiedHuffman) {
        EXPECT_GE(bytes.size(), kMhStripTrailer);
        EXPECT_EQ(Bytes(bytes.end() - kMhStripTrailer, bytes.end()), Bytes(kMhStripTrailer, 0));
        bytes.resize(bytes.size() - kMhStripTrailer);
    }
    return bytes;
}

// The stream read as text of '0'/'1' in stream order (fill order 1).
std::string bitsOf(const Bytes& bytes) {
    std::string bits;
    for (std::uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) bits += ((byte >> bit) & 1) != 0 ? '1' : '0';
    }
    return bits;
}

// 16 pixels: 4 white, 4 black, 8 white.
const Bytes kFourWhiteFourBlack = {0x0F, 0x00, 0x00, 0x00};
const Bytes kWhite16 = {0x00, 0x00, 0x00, 0x00};

struct GoldenCase {
    const char* name;
    Coding coding;
    std::vector<Bytes> rows;
    std::uint32_t width;
    int fillOrder;
    Bytes expected;
};

class CcittGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(CcittGoldenTest, GivesTheKnownBytes) {
    const GoldenCase& c = GetParam();
    EXPECT_EQ(encode(c.coding, c.rows, c.width, c.fillOrder), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, CcittGoldenTest,
    ::testing::Values(
        // V(0), EOFB, seven padding bits.
        GoldenCase{"G4WhiteRow", Coding::G4, {kWhite16}, 16, 1, {0x80, 0x08, 0x00, 0x80}},
        GoldenCase{"G4WhiteRowFillOrder2", Coding::G4, {kWhite16}, 16, 2, {0x01, 0x10, 0x00, 0x01}},
        // Horizontal mode with runs 4 and 4, V(0), EOFB.
        GoldenCase{"G4OneRow", Coding::G4, {kFourWhiteFourBlack}, 16, 1, {0x36, 0xE0, 0x02, 0x00, 0x20}},
        GoldenCase{"G4EofbAlone", Coding::G4, {}, 0, 1, {0x00, 0x10, 0x01}},
        GoldenCase{"G4EofbAloneFillOrder2", Coding::G4, {}, 0, 2, {0x00, 0x08, 0x80}},
        // white 4 1011, black 4 011, white 8 10011, padding.
        GoldenCase{"MhRow", Coding::ModifiedHuffman, {kFourWhiteFourBlack}, 16, 1, {0xB7, 0x30}},
        GoldenCase{"MhRowFillOrder2", Coding::ModifiedHuffman, {kFourWhiteFourBlack}, 16, 2, {0xED, 0x0C}},
        // EOL, white 16 (101010), then padding on the finishing call.
        GoldenCase{"G3OneDWhiteRow", Coding::G3OneD, {kWhite16}, 16, 1, {0x00, 0x1A, 0x80}},
        // EOL, tag 1, white 16, then the finishing EOL and padding.
        GoldenCase{"G3TwoDWhiteRow", Coding::G3TwoD, {kWhite16}, 16, 1, {0x00, 0x1D, 0x40, 0x02}}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

TEST(CcittEncoderTest, BlackFirstPixelStartsWithWhiteRunZero) {
    const Bytes row = {0xFF, 0x00, 0x00, 0x00};  // 8 black, 8 white
    // white 0 00110101, black 8 000101, white 8 10011
    EXPECT_EQ(bitsOf(encode(Coding::ModifiedHuffman, {row}, 16, 1)).substr(0, 19), "0011010100010110011");
}

TEST(CcittEncoderTest, RowEqualToReferenceIsVerticalZeroOnly) {
    const Bytes row = {0x0F, 0xF0, 0x3C, 0x00};
    // Second row: b1 = a1 for every changing element, so V(0) for each of the 4 changes and one
    // more for the end of the line.
    const std::string first = bitsOf(encode(Coding::G4, {row}, 32, 1));
    const std::string both = bitsOf(encode(Coding::G4, {row, row}, 32, 1));
    const std::string eofb = "000000000001000000000001";
    const std::size_t firstEnd = first.find(eofb);
    ASSERT_NE(firstEnd, std::string::npos);
    EXPECT_EQ(both.substr(firstEnd, 5 + eofb.size()), "11111" + eofb);
}

TEST(CcittEncoderTest, LongRunsUseRepeatedLongestMakeUp) {
    // A white row of 5000 pixels: make-up 2560 (000000011111), make-up 2432 (000000011101),
    // terminating 8 (10011).
    const Bytes row(5000 / 8 + 4, 0x00);
    EXPECT_EQ(bitsOf(encode(Coding::ModifiedHuffman, {row}, 5000, 1)).substr(0, 29), "00000001111100000001110110011");
    // Exactly 2560: make-up 2560, then terminating 0 (00110101).
    const Bytes row2560(2560 / 8, 0x00);
    EXPECT_EQ(bitsOf(encode(Coding::ModifiedHuffman, {row2560}, 2560, 1)), "00000001111100110101" "0000");
}

TEST(CcittEncoderTest, PixelsBeyondTheWidthAreIgnored) {
    std::mt19937 random(7);
    for (std::uint32_t width : {1u, 5u, 13u, 63u, 65u, 100u}) {
        std::vector<Bytes> clean, dirty;
        for (int r = 0; r < 6; ++r) {
            Bytes row((width + 31) / 32 * 4);
            for (auto& byte : row) byte = static_cast<std::uint8_t>(random());
            Bytes cleared = row;
            for (std::uint32_t bit = width; bit < cleared.size() * 8; ++bit) cleared[bit / 8] &= ~(0x80 >> (bit % 8));
            for (std::uint32_t bit = width; bit < row.size() * 8; ++bit) row[bit / 8] |= 0x80 >> (bit % 8);
            dirty.push_back(row);
            clean.push_back(cleared);
        }
        for (Coding coding : {Coding::G4, Coding::G3TwoD, Coding::G3OneD, Coding::ModifiedHuffman}) {
            EXPECT_EQ(encode(coding, dirty, width, 1), encode(coding, clean, width, 1)) << "width " << width;
        }
    }
}

TEST(CcittEncoderTest, FillOrderTwoReversesEveryByte) {
    std::mt19937 random(11);
    std::vector<Bytes> rows;
    for (int r = 0; r < 20; ++r) {
        Bytes row(12);
        for (auto& byte : row) byte = random() % 3 == 0 ? static_cast<std::uint8_t>(random()) : 0;
        rows.push_back(row);
    }
    for (Coding coding : {Coding::G4, Coding::G3TwoD, Coding::G3OneD, Coding::ModifiedHuffman}) {
        Bytes msb = encode(coding, rows, 90, 1);
        Bytes lsb = encode(coding, rows, 90, 2);
        ASSERT_EQ(msb.size(), lsb.size());
        for (std::size_t i = 0; i < msb.size(); ++i) {
            std::uint8_t reversed = 0;
            for (int bit = 0; bit < 8; ++bit) reversed |= ((msb[i] >> bit) & 1) << (7 - bit);
            ASSERT_EQ(lsb[i], reversed) << "byte " << i;
        }
    }
}

TEST(CcittEncoderTest, ModifiedHuffmanEndsWithTheStripTrailer) {
    TMemorySink out;
    TCcittStage stage(out, Coding::ModifiedHuffman, 16, 1);
    stage.write(kFourWhiteFourBlack.data(), 2);
    stage.finish();
    EXPECT_EQ(out.data(), Bytes({0xB7, 0x30, 0x00, 0x00}));
}

TEST(CcittEncoderTest, PendingBitsCarryAcrossRowsWithoutGaps) {
    // G3 1-D rows of one white pixel, EOL + white 1 (000111): 18 bits each, no alignment between
    // rows; whole bytes go on at once, the rest waits for the next row or the end.
    const std::uint8_t white = 0x00;
    TMemorySink out;
    TCcittStage stage(out, Coding::G3OneD, 1, 1);
    for (std::size_t wholeBytes : {2u, 4u, 6u}) {
        stage.write(&white, 1);
        EXPECT_EQ(out.data().size(), wholeBytes);
    }
    stage.finish();
    EXPECT_EQ(bitsOf(out.data()), "000000000001000111" "000000000001000111" "000000000001000111" "00");
}

TEST(CcittEncoderTest, SeveralRowsInOneWriteCodeAsRowByRow) {
    const Bytes rows = {0x0F, 0xF0, 0x3C, 0x00, 0xFF, 0x00, 0x81, 0x7E};  // two rows of 32 pixels
    for (Coding coding : {Coding::G4, Coding::G3TwoD, Coding::G3OneD, Coding::ModifiedHuffman}) {
        TMemorySink out;
        TCcittStage stage(out, coding, 32, 1);
        stage.write(rows.data(), rows.size());
        stage.finish();
        const Bytes first(rows.begin(), rows.begin() + 4), second(rows.begin() + 4, rows.end());
        Bytes expected = encode(coding, {first, second}, 32, 1);
        if (coding == Coding::ModifiedHuffman) expected.insert(expected.end(), kMhStripTrailer, 0);
        EXPECT_EQ(out.data(), expected);
    }
}

TEST(CcittEncoderTest, PartOfARowIsRefused) {
    TMemorySink out;
    TCcittStage stage(out, Coding::G4, 20, 1, {"page.tif", 2});
    const Bytes row(4, 0);
    try {
        stage.write(row.data(), 4);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("rows of 3 bytes"), std::string::npos) << error.what();
        EXPECT_EQ(error.site().Page, 2);
    }
}

}  // namespace
}  // namespace pagimo::codec
