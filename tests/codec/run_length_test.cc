/*
 * Checks TRunLengthStage's byte format. A header below 128 is followed by header + 1 literal
 * bytes, a header above 128 by one byte repeated 257 - header times, and 128 ends the stream. A
 * table of small inputs fixes the exact output. A long literal checks splitting, a size bound and
 * a hand-written decoder. Random input cut into pieces of many sizes must code exactly as it does
 * in one write.
 */
#include "codec/run_length.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/support/code_pieces.h"

namespace pagimo::codec {
namespace {

// The bytes as one sequence, written in pieces of `piece` bytes.
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& bytes, std::size_t piece = 1000) {
    return testing::CodeInPieces<TRunLengthStage>(bytes, piece);
}

struct RunLengthCase {
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> coded;
};

class RunLengthTable : public ::testing::TestWithParam<RunLengthCase> {};

TEST_P(RunLengthTable, CodesRunsAndLiterals) {
    EXPECT_EQ(encode(GetParam().input), GetParam().coded);
}

std::vector<std::uint8_t> Repeat(std::size_t n, std::uint8_t byte) { return std::vector<std::uint8_t>(n, byte); }

// Even empty input gets the closing 128. A pair is already a run (header 255, two copies). 130
// sevens become 128 copies (header 129) plus 2 copies (header 255).
INSTANTIATE_TEST_SUITE_P(
    Cases, RunLengthTable,
    ::testing::Values(RunLengthCase{{}, {128}}, RunLengthCase{{9}, {0, 9, 128}},
                      RunLengthCase{{5, 5}, {255, 5, 128}},
                      // A literal takes the first byte of the following pair with it.
                      RunLengthCase{{1, 2, 3, 3, 3, 4}, {2, 1, 2, 3, 255, 3, 0, 4, 128}},
                      RunLengthCase{{1, 1, 1, 2}, {254, 1, 0, 2, 128}},
                      RunLengthCase{Repeat(130, 7), {129, 7, 255, 7, 128}}));

TEST(RunLength, LongLiteralsSplitAt128AndStayWithinTheBound) {
    std::vector<std::uint8_t> input(1000);
    // Steps of 7 never make neighbours equal, so all 1000 bytes are literals: seven of 128 and one
    // of 104. That gives 8 headers plus the closing 128, 1009 bytes in all.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::vector<std::uint8_t> out = encode(input);
    // For 1000 bytes the bound is 1000 + 8 + 1 = 1009, which the all-literal output reaches
    // exactly.
    EXPECT_LE(out.size(), input.size() + (input.size() + 127) / 128 + 1);
    EXPECT_EQ(out[0], 127);
    // A full literal is header 127 plus 128 bytes, so the second header sits at 1 + 128 = 129.
    EXPECT_EQ(out[129], 127);
    // Decoding gives the input back.
    std::vector<std::uint8_t> decoded;
    // Follows headers until the closing 128. A literal advances past its header and length + 1
    // bytes, and a run advances 2.
    for (std::size_t i = 0; out[i] != 128;) {
        const int length = out[i];
        if (length < 128) {
            decoded.insert(decoded.end(), out.begin() + static_cast<long>(i) + 1, out.begin() + static_cast<long>(i) + 2 + length);
            i += static_cast<std::size_t>(length) + 2;
        } else {
            decoded.insert(decoded.end(), static_cast<std::size_t>(257 - length), out[i + 1]);
            i += 2;
        }
    }
    EXPECT_EQ(decoded, input);
}


TEST(RunLength, RunsCrossTheEndsOfPiecesAsInOneSequence) {
    // Runs and literals of every length around 128, cut into pieces of every size around it.
    std::mt19937 random(12);
    std::vector<std::uint8_t> input;
    while (input.size() < 5000) {
        const std::size_t length = 1 + random() % 300;
        if (random() % 2 == 0) {
            // Only the values 0 to 3 are used, so adjacent runs can share a value and merge into
            // runs of any length.
            input.insert(input.end(), length, static_cast<std::uint8_t>(random() % 4));
        } else {
            for (std::size_t i = 0; i < length; ++i) input.push_back(static_cast<std::uint8_t>(random()));
        }
    }
    const std::vector<std::uint8_t> whole = encode(input, input.size());
    // Pieces of 1 and 2 bytes, and pieces on either side of 128, put the cuts inside runs, inside
    // literals and at the 128-byte split.
    for (std::size_t piece : {1u, 2u, 127u, 128u, 129u, 300u}) EXPECT_EQ(encode(input, piece), whole) << "piece " << piece;
}

}  // namespace
}  // namespace pagimo::codec
