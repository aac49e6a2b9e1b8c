/*
 * Tests TTIFFIFDWriter, which collects TIFF directory entries, together with WordAlign and
 * ToRational. The inline Add calls keep the value in the entry's 4-byte field. The Add calls that
 * take a stream write their data at the word-aligned current position and store that offset as
 * Value, or keep it inline when it fits. An entry given a Permitted list is dropped unless its tag
 * is listed. WriteDirectory emits the entries sorted by tag between a count and a next-directory
 * link. The abort flag goes up when a write comes up short.
 */
#include "tiff/ifd_writer.h"

#include "platform/stream.h"
#include "tiff/tiff_tags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pagimo::tiff {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(IfdWriterTest, InlineEntriesHoldTheirValuesInTheField) {
    TTIFFIFDWriter ifd;
    ifd.AddShort(tag::Compression, 4);
    ifd.AddLong(tag::ImageWidth, 0x12345678);
    ifd.AddByte(700, 0xAB);
    ifd.AddUndefined(37724, 7);
    ifd.AddAsciiInline(tag::PageName, "abcd");
    ifd.AddBytesInline(701, "xy");
    ASSERT_EQ(ifd.EntryCount(), 6u);
    EXPECT_EQ(ifd.Entry(0).Type, FieldShort);
    EXPECT_EQ(ifd.Entry(0).Value, 4u);
    EXPECT_EQ(ifd.Entry(1).Value, 0x12345678u);
    EXPECT_EQ(ifd.Entry(2).Type, FieldByte);
    EXPECT_EQ(ifd.Entry(3).Type, FieldUndefined);
    // Four characters fill the field with no terminating zero counted.
    EXPECT_EQ(ifd.Entry(4).Type, FieldAscii);
    EXPECT_EQ(ifd.Entry(4).Count, 4u);
    // The characters are packed little-endian, 'a' in the low byte, so "abcd" reads as 0x64636261.
    EXPECT_EQ(ifd.Entry(4).Value, 0x64636261u);
    EXPECT_EQ(ifd.Entry(5).Type, FieldByte);
    EXPECT_EQ(ifd.Entry(5).Count, 2u);
    // "xy" is packed the same way: 'x' (0x78) low, 'y' (0x79) next.
    EXPECT_EQ(ifd.Entry(5).Value, 0x7978u);
}

TEST(IfdWriterTest, PermittedListFiltersShortsUndefinedsAndRationals) {
    platform::MemoryStream out;
    bool abort = false;
    const std::uint16_t list[] = {tag::Compression};
    const TTIFFIFDWriter::Permitted permitted(list);
    TTIFFIFDWriter ifd;
    ifd.AddShort(tag::Compression, 1, &permitted);
    ifd.AddShort(tag::FillOrder, 1, &permitted);
    ifd.AddUndefined(37724, 1, &permitted);
    ifd.AddRational(out, tag::XResolution, &abort, 300, &permitted);
    ASSERT_EQ(ifd.EntryCount(), 1u);
    EXPECT_EQ(ifd.Entry(0).Tag, tag::Compression);
    // The filtered rational writes nothing to the stream, so filtering happens before any
    // out-of-line data is written.
    EXPECT_TRUE(out.data().empty());
}

TEST(IfdWriterTest, StringsInlineUpToFourCharactersElseWithTerminatingZero) {
    platform::MemoryStream out;
    out.write("x", 1);  // odd position: the block is word-aligned
    bool abort = false;
    TTIFFIFDWriter ifd;
    // The empty string adds no entry, which is why three calls give only two entries.
    ifd.AddString(out, tag::DocumentName, &abort, "");
    ifd.AddString(out, tag::PageName, &abort, "p1");
    ifd.AddString(out, tag::ImageDescription, &abort, "hello");
    ASSERT_EQ(ifd.EntryCount(), 2u);
    // "p1" is inline with Count 2, with no terminating zero counted.
    EXPECT_EQ(ifd.Entry(0).Count, 2u);
    EXPECT_EQ(ifd.Entry(1).Type, FieldAscii);
    EXPECT_EQ(ifd.Entry(1).Count, 6u);
    EXPECT_EQ(ifd.Entry(1).Value, 2u);
    // 'x' sits at offset 0 and WordAlign pads offset 1, so "hello" plus its zero starts at offset
    // 2, which is Entry(1).Value, with Count 6.
    EXPECT_EQ(out.data(), (Bytes{'x', 0, 'h', 'e', 'l', 'l', 'o', 0}));
    EXPECT_FALSE(abort);
}

TEST(IfdWriterTest, WideStringsAreLittleEndianBytes) {
    platform::MemoryStream out;
    bool abort = false;
    TTIFFIFDWriter ifd;
    ifd.AddWideString(out, 40091, &abort, u"");
    ifd.AddWideString(out, 40091, &abort, u"A");
    ifd.AddWideString(out, 40092, &abort, u"\u00e9t");
    ASSERT_EQ(ifd.EntryCount(), 2u);
    EXPECT_EQ(ifd.Entry(0).Count, 4u);
    EXPECT_EQ(ifd.Entry(0).Value, 0x41u);
    EXPECT_EQ(ifd.Entry(1).Count, 6u);
    EXPECT_EQ(out.data(), (Bytes{0xE9, 0, 't', 0, 0, 0}));
}

TEST(IfdWriterTest, ArraysGoOutOfLineExceptOneOrTwoShorts) {
    platform::MemoryStream out;
    bool abort = false;
    TTIFFIFDWriter ifd;
    const std::uint16_t two[] = {3, 9};
    const std::uint16_t three[] = {8, 8, 8};
    const std::uint32_t one[] = {0x01020304};
    ifd.AddShortArray(out, tag::PageNumber, &abort, two);
    ifd.AddShortArray(out, tag::BitsPerSample, &abort, three);
    ifd.AddLongArray(out, tag::StripOffsets, &abort, one);
    ASSERT_EQ(ifd.EntryCount(), 3u);
    // Two shorts fit inline, the first in the low half: 3 and 9 give 0x00090003.
    EXPECT_EQ(ifd.Entry(0).Value, 0x00090003u);
    EXPECT_EQ(ifd.Entry(1).Value, 0u);
    EXPECT_EQ(ifd.Entry(1).Count, 3u);
    EXPECT_EQ(ifd.Entry(2).Value, 6u);
    EXPECT_EQ(ifd.Entry(2).Type, FieldLong);
    // Three shorts take 6 bytes at offset 0, so their Value is 0. The single long goes out of line
    // at offset 6 anyway, written little-endian as 4, 3, 2, 1.
    EXPECT_EQ(out.data(), (Bytes{8, 0, 8, 0, 8, 0, 4, 3, 2, 1}));
}

TEST(IfdWriterTest, BlobsAndRationals) {
    platform::MemoryStream out;
    bool abort = false;
    TTIFFIFDWriter ifd;
    ifd.AddBlob(out, tag::IccProfile, &abort, Bytes{}, FieldUndefined);
    ifd.AddBlob(out, tag::IccProfile, &abort, Bytes{1, 2, 3}, FieldUndefined);
    ifd.AddRational(out, tag::XResolution, &abort, 0);
    const double pair[] = {0.5, 300};
    ifd.AddRationals(out, 50000, &abort, pair);
    ASSERT_EQ(ifd.EntryCount(), 3u);
    EXPECT_EQ(ifd.Entry(0).Count, 3u);
    EXPECT_EQ(ifd.Entry(1).Value, 4u);  // after one padding byte
    EXPECT_EQ(ifd.Entry(2).Count, 2u);
    // The empty blob adds nothing, and the 3 bytes land at offset 0. The rational 0 is written as
    // 0/1 at offset 4, after one padding byte. The pair follows at offset 12 as 1/2 and 300/1,
    // with 300 written as 0x2C, 1.
    EXPECT_EQ(out.data(), (Bytes{1, 2, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x2C, 1, 0, 0, 1, 0, 0, 0}));
}

TEST(IfdWriterTest, DirectoryIsSortedWithCountAndNextLink) {
    TTIFFIFDWriter ifd;
    ifd.AddShort(tag::ResolutionUnit, 2);
    ifd.AddLong(tag::NewSubfileType, 0);
    ifd.AddLong(tag::ImageWidth, 16);
    platform::MemoryStream out;
    bool abort = false;
    ifd.WriteDirectory(out, &abort, 0x11223344);
    // Added in the order 296, 254, 256 but written ascending. Each entry is 12 bytes: tag, type,
    // count and value, all little-endian.
    const Bytes expected{3, 0,                                          //
                         0xFE, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0,          // 254
                         0, 1, 4, 0, 1, 0, 0, 0, 16, 0, 0, 0,            // 256
                         0x28, 1, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,          // 296
                         0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(out.data(), expected);
}

TEST(IfdWriterTest, ShortWriteRaisesTheAbortFlag) {
    platform::MemoryStream inner;
    platform::LimitedStream out(inner, 3);
    bool abort = false;
    TTIFFIFDWriter ifd;
    // "longer text" plus its zero is 12 bytes, and the limit allows 3.
    ifd.AddString(out, tag::ImageDescription, &abort, "longer text");
    EXPECT_TRUE(abort);
}

TEST(IfdWriterTest, WordAlignPadsOddPositionsOnly) {
    platform::MemoryStream out;
    bool abort = false;
    // WordAlign returns the position after any padding. An even position is returned unchanged and
    // nothing is written.
    EXPECT_EQ(WordAlign(out, &abort), 0);
    out.write("abc", 3);
    EXPECT_EQ(WordAlign(out, &abort), 4);
    EXPECT_EQ(WordAlign(out, &abort), 4);
    EXPECT_EQ(out.data(), (Bytes{'a', 'b', 'c', 0}));
}

struct RationalCase {
    double value;
    std::uint32_t numerator, denominator;
};

class ToRationalTest : public ::testing::TestWithParam<RationalCase> {};

TEST_P(ToRationalTest, ContinuedFractionGivesTheExpectedPair) {
    const auto [n, d] = ToRational(GetParam().value);
    EXPECT_EQ(n, GetParam().numerator);
    EXPECT_EQ(d, GetParam().denominator);
}

// Values too small or too large are limited to 999999999 as denominator or numerator, and a
// negative value gives 0/1. For π the pair is a continued-fraction convergent.
INSTANTIATE_TEST_SUITE_P(Values, ToRationalTest,
                         ::testing::Values(RationalCase{300, 300, 1}, RationalCase{0, 0, 1},
                                           RationalCase{0.5, 1, 2}, RationalCase{1.0 / 3, 1, 3},
                                           RationalCase{2.75, 11, 4}, RationalCase{M_PI, 103993, 33102},
                                           RationalCase{1e-20, 1, 999999999}, RationalCase{1e20, 999999999, 1},
                                           RationalCase{-4, 0, 1}));

TEST(ToRationalTest, StaysWithinTheLongRangeAndCloseToTheValue) {
    for (double x : {0.1, 72.27, 1234.5678, 2.0 / 7, 1e-7, 123456.789}) {
        const auto [n, d] = ToRational(x);
        ASSERT_GT(d, 0u);
        EXPECT_LE(n, 2147483647u);
        // The tolerance is relative (1e-8 of x) for large values and absolute (1e-8) for small
        // ones such as 1e-7. The numerator must stay at or below 2147483647.
        EXPECT_NEAR(static_cast<double>(n) / d, x, std::max(1e-8, x * 1e-8)) << x;
    }
}

}  // namespace
}  // namespace pagimo::tiff
