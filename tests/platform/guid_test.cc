/*
 * These tests check GUIDs, hex formatting and bounded random numbers. toHexString writes a Guid's
 * fields in declaration order as 32 lowercase digits. newGuid sets the version 4 and variant bits
 * of random UUIDs unless a ScopedFixedGuid is alive, in which case it answers the fixed value each
 * time. toHex keeps only the lowest digits that fit the width. randomBelow stays below its bound.
 */
#include "platform/guid.h"
#include "platform/hex.h"
#include "platform/random.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace pagimo::platform {
namespace {

TEST(Guid, WrittenFormIsFieldsInOrderLowercase) {
    const Guid guid{0x0123ABCD, 0x4E5F, 0x0A0B, {0x00, 0x11, 0xFE, 0x33, 0x44, 0x55, 0x66, 0x7F}};
    EXPECT_EQ(toHexString(guid), "0123abcd4e5f0a0b0011fe334455667f");
    EXPECT_EQ(toHexString(Guid{}), std::string(32, '0'));
}

TEST(Guid, FreshOnesDifferAndCarryTheRandomVersion) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const Guid guid = newGuid();
        // The top four bits of data3 hold version 4, and the top two bits of data4[0] hold the
        // variant 10 in binary.
        EXPECT_EQ(guid.data3 >> 12, 4);
        EXPECT_EQ(guid.data4[0] >> 6, 2);
        const std::string text = toHexString(guid);
        EXPECT_TRUE(std::regex_match(text, std::regex("[0-9a-f]{32}"))) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Guid, CanBeFixedForTests) {
    const Guid fixedGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    {
        ScopedFixedGuid fixed(fixedGuid);
        EXPECT_EQ(newGuid(), fixedGuid);
        EXPECT_EQ(newGuid(), fixedGuid);
    }
    EXPECT_NE(newGuid(), fixedGuid);
}

TEST(Hex, FixedWidthInEitherCase) {
    EXPECT_EQ(toHex(0xABC, 8, HexCase::Upper), "00000ABC");
    EXPECT_EQ(toHex(0x7FFFFFFE, 8, HexCase::Lower), "7ffffffe");
    // Width 4 keeps the low four digits of 0x12345, which are 2345.
    EXPECT_EQ(toHex(0x12345, 4, HexCase::Upper), "2345");  // lowest digits only
    EXPECT_EQ(toHex(0, 0, HexCase::Upper), "");
}

TEST(Random, BelowStaysInRangeAndCoversIt) {
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const std::uint32_t value = randomBelow(5);
        EXPECT_LT(value, 5u);
        seen.insert(value);
    }
    // With 200 draws, all five values should appear; the chance of one never appearing is about 5
    // x 0.8^200, near 2e-19.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(randomBelow(1), 0u);
}

}  // namespace
}  // namespace pagimo::platform
