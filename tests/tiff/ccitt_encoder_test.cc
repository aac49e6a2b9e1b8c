/*
 * Tests the CCITT bilevel encoders (G4, G3 two-dimensional, G3 one-dimensional and MH) by encoding
 * rows and comparing the output with known bytes or bit strings. The encode helper drives one
 * encoder row by row through a shared MemoryStream and CcittState. It then makes a finishing call
 * with a null row and width 0, which must flush pending bits and drop the reference line. bitsOf
 * turns the output into a '0'/'1' string so tests can check code prefixes and find the EOFB. Other
 * tests cover width changes between rows, long runs, pixels past the width, fill order 2, bits
 * carried across calls, restarting after a finishing call, and short writes.
 */
#include "tiff/ccitt_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/stream.h"

namespace pagimo::tiff {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Chooses which encoder entry point encode calls. Mh is the only one that takes no CcittState, so
// MH rows carry no reference line or pending bits between calls.
enum class Coding { G4, G3TwoD, G3OneD, Mh };

// A code stream of the given rows (each of width pixels, 1 = black), finished.
Bytes encode(Coding coding, const std::vector<Bytes>& rows, std::uint32_t width, int fillOrder) {
    platform::MemoryStream out;
    // The flag starts down and is passed by pointer so a short write can raise it. encode expects
    // it still down at the end, so every caller here writes to an unlimited stream.
    bool aborting = false;
    CcittState state;
    for (const Bytes& row : rows) {
        switch (coding) {
        case Coding::G4: EncodeG4Row(row.data(), width, out, fillOrder, &aborting, state); break;
        case Coding::G3TwoD: EncodeG3TwoDRow(row.data(), width, out, fillOrder, &aborting, state); break;
        case Coding::G3OneD: EncodeG3OneDRow(row.data(), width, out, fillOrder, &aborting, state); break;
        case Coding::Mh: EncodeMhRow(row.data(), width, out, fillOrder, &aborting); break;
        }
    }
    // The finishing call is what makes the returned bytes complete. The three checks after it
    // require that it leaves the flag down, the reference line gone and no bits pending.
    switch (coding) {
    case Coding::G4: EncodeG4Row(nullptr, 0, out, fillOrder, &aborting, state); break;
    case Coding::G3TwoD: EncodeG3TwoDRow(nullptr, 0, out, fillOrder, &aborting, state); break;
    case Coding::G3OneD: EncodeG3OneDRow(nullptr, 0, out, fillOrder, &aborting, state); break;
    case Coding::Mh: break;  // the strip trailer is tested on its own
    }
    EXPECT_FALSE(aborting);
    EXPECT_FALSE(state.hasReferenceLine());
    EXPECT_EQ(state.PendingBitCount, 0);
    return out.take();
}

// The stream read as text of '0'/'1' in stream order (fill order 1).
std::string bitsOf(const Bytes& bytes) {
    std::string bits;
    for (std::uint8_t byte : bytes) {
        // Bits are read from bit 7 down, so the byte 0x0F gives "00001111". That is stream order
        // only for fill order 1.
        for (int bit = 7; bit >= 0; --bit) bits += ((byte >> bit) & 1) != 0 ? '1' : '0';
    }
    return bits;
}

// 16 pixels: 4 white, 4 black, 8 white.
const Bytes kFourWhiteFourBlack = {0x0F, 0x00, 0x00, 0x00};
// Four bytes even though width 16 needs two: rows are padded to whole 32-bit words, as in
// PixelsBeyondTheWidthAreIgnored, where (16 + 31) / 32 * 4 = 4.
const Bytes kWhite16 = {0x00, 0x00, 0x00, 0x00};

// One golden vector holds the rows, width, fill order and the complete expected output, including
// what the finishing call writes. name becomes the test-name suffix through the lambda at the end
// of the instantiation.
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

// Each FillOrder2 vector is its fill-order-1 neighbour with every byte bit-reversed, for example
// 0x80 becomes 0x01 and 0x08 becomes 0x10. G4EofbAlone encodes no rows, so its bytes come from the
// finishing call alone.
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
        GoldenCase{"MhRow", Coding::Mh, {kFourWhiteFourBlack}, 16, 1, {0xB7, 0x30}},
        GoldenCase{"MhRowFillOrder2", Coding::Mh, {kFourWhiteFourBlack}, 16, 2, {0xED, 0x0C}},
        // EOL, white 16 (101010), then padding on the finishing call.
        GoldenCase{"G3OneDWhiteRow", Coding::G3OneD, {kWhite16}, 16, 1, {0x00, 0x1A, 0x80}},
        // EOL, tag 1, white 16, then the finishing EOL and padding.
        GoldenCase{"G3TwoDWhiteRow", Coding::G3TwoD, {kWhite16}, 16, 1, {0x00, 0x1D, 0x40, 0x02}}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// The first two bytes are the MhRow golden vector. The finishing call appends two zero bytes,
// which encode leaves out for Mh.
TEST(CcittEncoderTest, MhFinishingCallWritesTheStripTrailer) {
    platform::MemoryStream out;
    bool aborting = false;
    EncodeMhRow(kFourWhiteFourBlack.data(), 16, out, 1, &aborting);
    EncodeMhRow(nullptr, 0, out, 1, &aborting);
    EXPECT_EQ(out.data(), Bytes({0xB7, 0x30, 0x00, 0x00}));
}

// Every MH row starts with a white run, so a row whose first pixel is black must begin with a
// white run of length 0 before the black run.
TEST(CcittEncoderTest, BlackFirstPixelStartsWithWhiteRunZero) {
    const Bytes row = {0xFF, 0x00, 0x00, 0x00};  // 8 black, 8 white
    // white 0 00110101, black 8 000101, white 8 10011
    EXPECT_EQ(bitsOf(encode(Coding::Mh, {row}, 16, 1)).substr(0, 19), "0011010100010110011");
}

// The one-row stream and the two-row stream share every bit up to the first row's end. So the
// position of the EOFB in the one-row stream is where the second row's codes start in the two-row
// stream.
TEST(CcittEncoderTest, RowEqualToReferenceIsVerticalZeroOnly) {
    const Bytes row = {0x0F, 0xF0, 0x3C, 0x00};
    // Second row: b1 = a1 for every changing element, so V(0) for each of the 4 changes and one
    // more for the end of the line.
    const std::string first = bitsOf(encode(Coding::G4, {row}, 32, 1));
    const std::string both = bitsOf(encode(Coding::G4, {row, row}, 32, 1));
    const std::string eofb = "000000000001000000000001";
    const std::size_t firstEnd = first.find(eofb);
    ASSERT_NE(firstEnd, std::string::npos);
    // V(0) is the single bit 1, so 5 codes plus the 24-bit EOFB make 29 bits to compare.
    EXPECT_EQ(both.substr(firstEnd, 5 + eofb.size()), "11111" + eofb);
}

TEST(CcittEncoderTest, ReferenceLineFollowsAWidthChange) {
    // A caller that changes the width inside a code stream gets a reference line cut to the new
    // width, or continued in white: rows that match it code as V(0) only.
    const std::string eofb = "000000000001000000000001";
    // firstBits counts the bits after the first row as bytes written times 8 plus PendingBitCount,
    // so bit-level positions are exact. In the first case the 16-black reference is continued in
    // white to 24 pixels and equals the second row: a change at 0, a change at 16, and the line
    // end make three V(0). In the second case the 24-wide reference is cut to 16 pixels, all
    // black: a change at 0 and the line end make two.
    auto codedBits = [&](std::uint32_t firstWidth, const Bytes& first, std::uint32_t secondWidth, const Bytes& second) {
        platform::MemoryStream out;
        bool aborting = false;
        CcittState state;
        EncodeG4Row(first.data(), firstWidth, out, 1, &aborting, state);
        const std::size_t firstBits = out.data().size() * 8 + static_cast<std::size_t>(state.PendingBitCount);
        EncodeG4Row(second.data(), secondWidth, out, 1, &aborting, state);
        EncodeG4Row(nullptr, 0, out, 1, &aborting, state);
        const std::string bits = bitsOf(out.data());
        // The search starts at firstBits, so it finds the EOFB written by the finishing call and
        // the substring is the second row's code alone.
        return bits.substr(firstBits, bits.find(eofb, firstBits) - firstBits);
    };
    // 16 black, then 24 pixels: 16 black and 8 white.
    EXPECT_EQ(codedBits(16, {0xFF, 0xFF, 0xFF, 0xFF}, 24, {0xFF, 0xFF, 0x00, 0x00}), "111");
    // 20 black of 24, then 16 black.
    EXPECT_EQ(codedBits(24, {0xFF, 0xFF, 0xF0, 0x00}, 16, {0xFF, 0xFF, 0x00, 0x00}), "11");
}

TEST(CcittEncoderTest, LongRunsUseRepeatedLongestMakeUp) {
    // A white row of 5000 pixels: make-up 2560 (000000011111), make-up 2432 (000000011101),
    // terminating 8 (10011).
    const Bytes row(5000 / 8 + 4, 0x00);
    // 29 bits are two 12-bit make-up codes and a 5-bit terminating code: 2560 + 2432 + 8 = 5000.
    EXPECT_EQ(bitsOf(encode(Coding::Mh, {row}, 5000, 1)).substr(0, 29), "00000001111100000001110110011");
    // Exactly 2560: make-up 2560, then terminating 0 (00110101).
    const Bytes row2560(2560 / 8, 0x00);
    // encode makes no finishing call for Mh, so the trailing "0000" is the MH row's own padding:
    // 12 + 8 = 20 bits fill three bytes with 4 zero bits.
    EXPECT_EQ(bitsOf(encode(Coding::Mh, {row2560}, 2560, 1)), "00000001111100110101" "0000");
}

TEST(CcittEncoderTest, PixelsBeyondTheWidthAreIgnored) {
    std::mt19937 random(7);
    for (std::uint32_t width : {1u, 5u, 13u, 63u, 65u, 100u}) {
        std::vector<Bytes> clean, dirty;
        for (int r = 0; r < 6; ++r) {
            // Rows are whole 32-bit words: width 65 gives (65 + 31) / 32 * 4 = 12 bytes, leaving
            // 31 bits past the width.
            Bytes row((width + 31) / 32 * 4);
            for (auto& byte : row) byte = static_cast<std::uint8_t>(random());
            Bytes cleared = row;
            // Bit n of a row is 0x80 >> (n % 8) in byte n / 8, so pixels are MSB-first. clean
            // clears every bit from width on and dirty sets them, while the first width pixels
            // stay the same in both.
            for (std::uint32_t bit = width; bit < cleared.size() * 8; ++bit) cleared[bit / 8] &= ~(0x80 >> (bit % 8));
            for (std::uint32_t bit = width; bit < row.size() * 8; ++bit) row[bit / 8] |= 0x80 >> (bit % 8);
            dirty.push_back(row);
            clean.push_back(cleared);
        }
        for (Coding coding : {Coding::G4, Coding::G3TwoD, Coding::G3OneD, Coding::Mh}) {
            // Equal output for all four codings means each encoder reads only the first width
            // pixels of each row.
            EXPECT_EQ(encode(coding, dirty, width, 1), encode(coding, clean, width, 1)) << "width " << width;
        }
    }
}

TEST(CcittEncoderTest, FillOrderTwoReversesEveryByte) {
    std::mt19937 random(11);
    std::vector<Bytes> rows;
    for (int r = 0; r < 20; ++r) {
        Bytes row(12);
        // Only about a third of the bytes are random and the rest are zero. This gives long white
        // runs mixed with short varied ones, so many code lengths appear.
        for (auto& byte : row) byte = random() % 3 == 0 ? static_cast<std::uint8_t>(random()) : 0;
        rows.push_back(row);
    }
    for (Coding coding : {Coding::G4, Coding::G3TwoD, Coding::G3OneD, Coding::Mh}) {
        Bytes msb = encode(coding, rows, 90, 1);
        Bytes lsb = encode(coding, rows, 90, 2);
        // Fill order changes only the bit order inside bytes, so both outputs must have the same
        // length.
        ASSERT_EQ(msb.size(), lsb.size());
        for (std::size_t i = 0; i < msb.size(); ++i) {
            std::uint8_t reversed = 0;
            // Moves bit i of the fill-order-1 byte to bit 7 - i, so 0x80 is expected as 0x01.
            for (int bit = 0; bit < 8; ++bit) reversed |= ((msb[i] >> bit) & 1) << (7 - bit);
            ASSERT_EQ(lsb[i], reversed) << "byte " << i;
        }
    }
}

TEST(CcittEncoderTest, PendingBitsCarryAcrossCallsWithoutGaps) {
    // G3 1-D rows of 3, 2 and 1 white pixels: no alignment between rows, the last 2 bits pending.
    const Bytes row = {0x00, 0x00, 0x00, 0x00};
    platform::MemoryStream out;
    bool aborting = false;
    CcittState state;
    EncodeG3OneDRow(row.data(), 3, out, 1, &aborting, state);
    // 12-bit EOL plus the 4-bit code for white 3 is exactly two bytes, so nothing is pending.
    EXPECT_EQ(state.PendingBitCount, 0);  // 16 bits
    EncodeG3OneDRow(row.data(), 2, out, 1, &aborting, state);  // EOL + white 2 (0111): 16 bits
    EncodeG3OneDRow(row.data(), 1, out, 1, &aborting, state);  // EOL + white 1 (000111): 18 bits
    EXPECT_EQ(state.PendingBitCount, 2);
    // 16 + 16 + 18 = 50 bits: 6 whole bytes have been written and 2 bits are pending in state.
    EXPECT_EQ(out.data().size(), 6u);
    EncodeG3OneDRow(nullptr, 0, out, 1, &aborting, state);
    EXPECT_EQ(state.PendingBitCount, 0);
    // The six trailing zeros come from the finishing call, which pads the 2 pending bits to a full
    // seventh byte. The rows follow each other with no padding between them.
    EXPECT_EQ(bitsOf(out.data()), "0000000000011000" "0000000000010111" "000000000001000111" "000000");
}

// Rows encoded after a finishing call must give the same bytes as in a fresh state. The output is
// the G4OneRow vector twice, so no reference line or pending bits survive the finish.
TEST(CcittEncoderTest, StateStartsOverAfterTheFinishingCall) {
    const Bytes row = {0x0F, 0x00, 0x00, 0x00};
    platform::MemoryStream out;
    bool aborting = false;
    CcittState state;
    EncodeG4Row(row.data(), 16, out, 1, &aborting, state);
    EXPECT_TRUE(state.hasReferenceLine());
    EncodeG4Row(nullptr, 0, out, 1, &aborting, state);
    EncodeG4Row(row.data(), 16, out, 1, &aborting, state);
    EncodeG4Row(nullptr, 0, out, 1, &aborting, state);
    const Bytes once = {0x36, 0xE0, 0x02, 0x00, 0x20};
    Bytes twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(out.data(), twice);
}

TEST(CcittEncoderTest, ShortWriteRaisesTheAbortFlagAndCodingGoesOn) {
    const Bytes row = {0x0F, 0x00, 0x00, 0x00};
    platform::MemoryStream memory;
    // Only the first 2 bytes reach memory; later writes come up short.
    platform::LimitedStream out(memory, 2);
    bool aborting = false;
    CcittState state;
    EncodeG4Row(row.data(), 16, out, 1, &aborting, state);
    EXPECT_FALSE(aborting);  // 11 bits: one byte written, three pending
    EncodeG4Row(row.data(), 16, out, 1, &aborting, state);
    EncodeG4Row(nullptr, 0, out, 1, &aborting, state);
    // The second row and the finishing call need more than 2 bytes, so the flag is raised.
    // Encoding still ran to the end, because the state is reset afterwards.
    EXPECT_TRUE(aborting);
    EXPECT_FALSE(state.hasReferenceLine());
    EXPECT_EQ(state.PendingBitCount, 0);
    EXPECT_EQ(memory.data().size(), 2u);
}

}  // namespace
}  // namespace pagimo::tiff
