/*
 * Checks that the TWAIN structures have the byte layout the standard's 2-byte packing gives, that
 * TW_ONEVALUE lies in memory as item type followed by a little-endian item, and that the TW_FIX32
 * conversions behave as expected. doubleToFix32 splits a value into a signed whole part and an
 * unsigned fraction of 1/65536 steps, rounds half away from zero, and gives zero for values out of
 * range or not a number. fix32ToDouble adds the two parts back, and fix32ToSlot and slotToFix32
 * pack the pair into a TW_UINT32 in the same order it has in memory. itemTypeSize gives the byte
 * size of each item type, and 0 for an unknown one.
 */
#include "twain/twain_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace pagimo::twain {
namespace {

// Names the field in the failure message, since the table is checked in one loop.
struct FieldOffset {
    const char* field;
    std::size_t actual;
    std::size_t expected;
};

// Offsets a source manager built from the standard's header expects (Linux, 2-byte packing).
TEST(TwainTypesTest, FieldOffsetsFollowTheStandardsPacking) {
    // Only offsets that follow a pointer or handle depend on the build; TW_EVENT.TWMessage comes
    // right after one and so sits at p.
    constexpr std::size_t p = sizeof(void*);
    const FieldOffset offsets[] = {
        {"TW_IDENTITY.Version", offsetof(TW_IDENTITY, Version), 4},
        {"TW_IDENTITY.Version.Info", offsetof(TW_IDENTITY, Version) + offsetof(TW_VERSION, Info), 12},
        {"TW_IDENTITY.ProtocolMajor", offsetof(TW_IDENTITY, ProtocolMajor), 46},
        {"TW_IDENTITY.ProtocolMinor", offsetof(TW_IDENTITY, ProtocolMinor), 48},
        {"TW_IDENTITY.SupportedGroups", offsetof(TW_IDENTITY, SupportedGroups), 50},
        {"TW_IDENTITY.Manufacturer", offsetof(TW_IDENTITY, Manufacturer), 54},
        {"TW_IDENTITY.ProductFamily", offsetof(TW_IDENTITY, ProductFamily), 88},
        {"TW_IDENTITY.ProductName", offsetof(TW_IDENTITY, ProductName), 122},
        {"TW_CAPABILITY.hContainer", offsetof(TW_CAPABILITY, hContainer), 4},
        {"TW_ONEVALUE.Item", offsetof(TW_ONEVALUE, Item), 2},
        {"TW_ENUMERATION.CurrentIndex", offsetof(TW_ENUMERATION, CurrentIndex), 6},
        {"TW_ENUMERATION.DefaultIndex", offsetof(TW_ENUMERATION, DefaultIndex), 10},
        {"TW_ENUMERATION.ItemList", offsetof(TW_ENUMERATION, ItemList), 14},
        {"TW_ARRAY.ItemList", offsetof(TW_ARRAY, ItemList), 6},
        {"TW_RANGE.MinValue", offsetof(TW_RANGE, MinValue), 2},
        {"TW_RANGE.StepSize", offsetof(TW_RANGE, StepSize), 10},
        {"TW_RANGE.DefaultValue", offsetof(TW_RANGE, DefaultValue), 14},
        {"TW_RANGE.CurrentValue", offsetof(TW_RANGE, CurrentValue), 18},
        {"TW_USERINTERFACE.hParent", offsetof(TW_USERINTERFACE, hParent), 4},
        {"TW_EVENT.TWMessage", offsetof(TW_EVENT, TWMessage), p},
        {"TW_PENDINGXFERS.EOJ", offsetof(TW_PENDINGXFERS, EOJ), 2},
        {"TW_CUSTOMDSDATA.hData", offsetof(TW_CUSTOMDSDATA, hData), 4},
        {"TW_IMAGELAYOUT.DocumentNumber", offsetof(TW_IMAGELAYOUT, DocumentNumber), 16},
        {"TW_IMAGELAYOUT.FrameNumber", offsetof(TW_IMAGELAYOUT, FrameNumber), 24},
        {"TW_IMAGEINFO.ImageWidth", offsetof(TW_IMAGEINFO, ImageWidth), 8},
        {"TW_IMAGEINFO.ImageLength", offsetof(TW_IMAGEINFO, ImageLength), 12},
        {"TW_IMAGEINFO.SamplesPerPixel", offsetof(TW_IMAGEINFO, SamplesPerPixel), 16},
        {"TW_IMAGEINFO.BitsPerSample", offsetof(TW_IMAGEINFO, BitsPerSample), 18},
        {"TW_IMAGEINFO.BitsPerPixel", offsetof(TW_IMAGEINFO, BitsPerPixel), 34},
        {"TW_IMAGEINFO.Planar", offsetof(TW_IMAGEINFO, Planar), 36},
        {"TW_IMAGEINFO.PixelType", offsetof(TW_IMAGEINFO, PixelType), 38},
        {"TW_IMAGEINFO.Compression", offsetof(TW_IMAGEINFO, Compression), 40},
        {"TW_IMAGEMEMXFER.BytesPerRow", offsetof(TW_IMAGEMEMXFER, BytesPerRow), 2},
        {"TW_IMAGEMEMXFER.BytesWritten", offsetof(TW_IMAGEMEMXFER, BytesWritten), 22},
        {"TW_IMAGEMEMXFER.Memory", offsetof(TW_IMAGEMEMXFER, Memory), 26},
        {"TW_MEMORY.TheMem", offsetof(TW_MEMORY, TheMem), 8},
        {"TW_SETUPFILEXFER.Format", offsetof(TW_SETUPFILEXFER, Format), 256},
        {"TW_SETUPFILEXFER.VRefNum", offsetof(TW_SETUPFILEXFER, VRefNum), 258},
    };
    for (const FieldOffset& offset : offsets) EXPECT_EQ(offset.actual, offset.expected) << offset.field;
    // ProductName starts at 122 and takes 34 bytes, which ends the structure at 156.
    EXPECT_EQ(sizeof(TW_IDENTITY), 156u);
    // Memory at 26 is a TW_MEMORY: Flags and Length take 8 bytes, then TheMem takes p, so the
    // total is 26 + 8 + p.
    EXPECT_EQ(sizeof(TW_IMAGEMEMXFER), 34u + p);
}

TEST(TwainTypesTest, OneValueBytesAreItemTypeThenLittleEndianItem) {
    TW_ONEVALUE value{};
    value.ItemType = TWTY_UINT16;
    value.Item = 0x0102;
    unsigned char bytes[sizeof(value)];
    std::memcpy(bytes, &value, sizeof(value));
    // ItemType fills the first two bytes, then Item 0x0102 appears as 02 01 followed by its two
    // zero high bytes.
    const unsigned char expected[] = {0x04, 0x00, 0x02, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(expected)), 0);
}

struct Fix32Case {
    double value;
    TW_INT16 whole;
    TW_UINT16 frac;
};

class Fix32WriteTest : public testing::TestWithParam<Fix32Case> {};

// The fraction is always added to Whole, so negative values take the floor: −1.25 becomes −2 +
// 49152/65536.
TEST_P(Fix32WriteTest, RoundsHalfAwayFromZero) {
    const Fix32Case& c = GetParam();
    const TW_FIX32 fix = doubleToFix32(c.value);
    EXPECT_EQ(fix.Whole, c.whole) << c.value;
    EXPECT_EQ(fix.Frac, c.frac) << c.value;
}

// 2.2 leaves 0.2 · 65536 = 13107.2 and so 13107; 32767.99999 leaves about 65535.3 and so 65535;
// 32768 overflows the whole part while −32768 still fits.
INSTANTIATE_TEST_SUITE_P(
    Values, Fix32WriteTest,
    testing::Values(Fix32Case{300.0, 300, 0}, Fix32Case{-0.5, -1, 32768}, Fix32Case{1.5, 1, 32768},
                    Fix32Case{-1.0, -1, 0}, Fix32Case{-1.25, -2, 49152}, Fix32Case{2.2, 2, 13107},
                    // Half a step below 1/65536 rounds up to one step.
                    Fix32Case{0.5 / 65536.0, 0, 1}, Fix32Case{32767.99999, 32767, 65535},
                    // Out of range and not a number give zero.
                    Fix32Case{40000.0, 0, 0}, Fix32Case{32768.0, 0, 0}, Fix32Case{-32768.0, -32768, 0},
                    Fix32Case{-70000.0, 0, 0},
                    Fix32Case{std::numeric_limits<double>::quiet_NaN(), 0, 0},
                    Fix32Case{std::numeric_limits<double>::infinity(), 0, 0}));

TEST(TwainTypesTest, Fix32ReadsWholePlusFraction) {
    // −1 + 32768/65536 gives −0.5, the same pair doubleToFix32 writes for −0.5.
    EXPECT_DOUBLE_EQ(fix32ToDouble(TW_FIX32{-1, 32768}), -0.5);
    EXPECT_DOUBLE_EQ(fix32ToDouble(TW_FIX32{300, 0}), 300.0);
    EXPECT_DOUBLE_EQ(fix32ToDouble(TW_FIX32{-2, 49152}), -1.25);
    // Each value is an exact multiple of 1/65536, so both round trips must return it exactly.
    for (double value : {0.0, 1.0, -0.5, 72.25, -1000.0, 600.0}) {
        EXPECT_DOUBLE_EQ(fix32ToDouble(doubleToFix32(value)), value);
        EXPECT_DOUBLE_EQ(fix32ToDouble(slotToFix32(fix32ToSlot(doubleToFix32(value)))), value);
    }
}

TEST(TwainTypesTest, Fix32SlotKeepsWholeInTheLowHalfAsInMemory) {
    const TW_FIX32 fix{-1, 32768};
    TW_UINT32 fromMemory = 0;
    std::memcpy(&fromMemory, &fix, sizeof(fix));
    EXPECT_EQ(fix32ToSlot(fix), fromMemory);
    // Whole sits in the low 16 bits and Frac in the high 16: −1 becomes 0xffff and 32768 becomes
    // 0x8000, which matches the struct's bytes read as a TW_UINT32 on a little-endian machine.
    EXPECT_EQ(fix32ToSlot(fix), 0x8000ffffu);
}

TEST(TwainTypesTest, ItemTypeSizes) {
    EXPECT_EQ(itemTypeSize(TWTY_UINT16), 2u);
    EXPECT_EQ(itemTypeSize(TWTY_BOOL), 2u);
    EXPECT_EQ(itemTypeSize(TWTY_FIX32), 4u);
    EXPECT_EQ(itemTypeSize(TWTY_INT32), 4u);
    EXPECT_EQ(itemTypeSize(TWTY_UINT8), 1u);
    // A frame takes 16 bytes, four TW_FIX32 values of 4 bytes each.
    EXPECT_EQ(itemTypeSize(TWTY_FRAME), 16u);
    EXPECT_EQ(itemTypeSize(TWTY_STR32), 34u);
    // An unknown item type gives size 0 rather than a guess.
    EXPECT_EQ(itemTypeSize(0x00ee), 0u);
}

}  // namespace
}  // namespace pagimo::twain
