// NextChange skips whole words and uses bit scans; its answers must be those of the plain
// pixel-by-pixel definition for every start, colour and width.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "codec/ccitt.h"

namespace pagimo::codec {
namespace {

bool pixelIsBlack(const std::uint8_t* row, std::uint32_t x) { return (row[x / 8] & (0x80 >> (x % 8))) != 0; }

std::uint32_t referenceNextChange(const std::uint8_t* row, std::uint32_t start, std::uint32_t width, bool black) {
    if (start >= width) return start;
    for (std::uint32_t x = start; x < width; ++x) {
        if (pixelIsBlack(row, x) == black) return x;
    }
    return width;
}

// Every start from 0 to width + 2 and both colours against the reference. The row lives in
// its own allocation of exactly (width + 7) / 8 bytes, so a read past the pixels' bytes is
// caught by the address sanitizer.
void expectSameAnswers(const std::vector<std::uint8_t>& bytes, std::uint32_t width) {
    const std::size_t used = (width + 7) / 8;
    auto row = std::make_unique<std::uint8_t[]>(used);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used), row.get());
    for (std::uint32_t start = 0; start <= width + 2; ++start) {
        for (bool black : {false, true}) {
            ASSERT_EQ(NextChange(row.get(), start, width, black), referenceNextChange(row.get(), start, width, black))
                << "width " << width << " start " << start << " black " << black;
        }
    }
}

std::vector<std::uint8_t> randomBytes(std::size_t count, std::mt19937& random, int kind) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        switch (kind) {
        case 0: bytes[i] = static_cast<std::uint8_t>(random()); break;
        case 1: bytes[i] = random() % 16 == 0 ? static_cast<std::uint8_t>(random()) : 0x00; break;  // sparse black
        default: bytes[i] = random() % 16 == 0 ? static_cast<std::uint8_t>(random()) : 0xFF; break;  // sparse white
        }
    }
    return bytes;
}

TEST(NextChangeTest, MatchesThePixelByPixelDefinitionOnRandomRows) {
    std::mt19937 random(2024);
    for (std::uint32_t width = 1; width <= 200; ++width) {
        for (int kind = 0; kind < 3; ++kind) {
            expectSameAnswers(randomBytes((width + 7) / 8, random, kind), width);
        }
    }
    for (std::uint32_t width : {255u, 256u, 257u, 511u, 513u, 1000u, 2550u}) {
        for (int kind = 0; kind < 3; ++kind) expectSameAnswers(randomBytes((width + 7) / 8, random, kind), width);
    }
}

TEST(NextChangeTest, SingleChangeAtEveryPositionAcrossWordBorders) {
    for (std::uint32_t width : {63u, 64u, 65u, 127u, 128u, 130u, 191u, 200u}) {
        for (std::uint32_t change = 0; change < width; ++change) {
            std::vector<std::uint8_t> row((width + 7) / 8, 0x00);
            for (std::uint32_t x = change; x < width; ++x) row[x / 8] |= 0x80 >> (x % 8);  // white then black
            expectSameAnswers(row, width);
            for (auto& byte : row) byte = static_cast<std::uint8_t>(~byte);  // black then white
            expectSameAnswers(row, width);
        }
    }
}

TEST(NextChangeTest, BitsBeyondTheWidthAreNeverAnswers) {
    // The padding bits of the last byte are set opposite to the row's colour.
    for (std::uint32_t width : {1u, 3u, 9u, 60u, 65u, 71u}) {
        std::vector<std::uint8_t> white((width + 7) / 8, 0x00), black((width + 7) / 8, 0xFF);
        for (std::uint32_t x = width; x < white.size() * 8; ++x) {
            white[x / 8] |= 0x80 >> (x % 8);
            black[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
        }
        EXPECT_EQ(NextChange(white.data(), 0, width, true), width);
        EXPECT_EQ(NextChange(black.data(), 0, width, false), width);
        expectSameAnswers(white, width);
        expectSameAnswers(black, width);
    }
}

TEST(NextChangeTest, StartAtOrPastTheWidthIsReturned) {
    const std::uint8_t row[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(NextChange(row, 16, 16, true), 16u);
    EXPECT_EQ(NextChange(row, 40, 16, false), 40u);
    EXPECT_EQ(NextChange(row, 0, 0, true), 0u);
}

}  // namespace
}  // namespace pagimo::codec
