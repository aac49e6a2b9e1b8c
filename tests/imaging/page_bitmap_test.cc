/*
 * Checks TPageBitmap's row padding to four bytes, Allocate's refusals, deep copies, comparison
 * that ignores padding, clipped rectangle copies, quarter turns, cropping, format conversion and
 * the alpha plane. positionBitmap writes each pixel's own coordinates into its bytes, and bilevel
 * draws a pf1g bitmap from text rows, so each test can compute the expected byte at any position.
 * Bilevel bits are read and written most significant bit first, and a set bit means white.
 */
#include "imaging/page_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <tuple>

namespace pagimo::imaging {
namespace {

// A pf24RGB bitmap whose every pixel tells its position: blue = x, green = y, red = x ^ y.
TPageBitmap positionBitmap(std::int32_t width, std::int32_t height)
{
    // Fill(0) clears the row-end padding that the loop never writes. Byte values wrap at 256, so
    // coordinates are exact only below that.
    TPageBitmap bitmap(width, height, pf24RGB);
    bitmap.Fill(0);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.Scanline(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x ^ y);
        }
    return bitmap;
}

bool bit(const TPageBitmap& bitmap, int x, int y)
{
    // Pixel x sits in byte x / 8, most significant bit first: x = 10 reads byte 1 with mask 0x20.
    return (bitmap.Scanline(y)[x / 8] & (0x80 >> (x % 8))) != 0;
}

void setBit(TPageBitmap& bitmap, int x, int y, bool on)
{
    std::uint8_t& byte = bitmap.Scanline(y)[x / 8];
    byte = on ? (byte | (0x80 >> (x % 8))) : (byte & ~(0x80 >> (x % 8)));
}

// Bits from a picture: '#' black, anything else white.
TPageBitmap bilevel(std::initializer_list<const char*> rows)
{
    // The width comes from the first row, and every later row must be at least that long. Fill(0)
    // leaves the bits past the width at zero.
    const int width = static_cast<int>(std::strlen(*rows.begin()));
    TPageBitmap bitmap(width, static_cast<int>(rows.size()), pf1g);
    bitmap.Fill(0);
    int y = 0;
    for (const char* row : rows) {
        // '#' clears its bit and any other character sets it, so "#.#" starts its row with bits
        // 010.
        for (int x = 0; x < width; ++x) setBit(bitmap, x, y, row[x] != '#');
        ++y;
    }
    return bitmap;
}

struct RowLengthCase {
    std::int32_t width;
    TPixelFormat format;
    std::int32_t rowLength;
};

class RowLength : public ::testing::TestWithParam<RowLengthCase> {};

TEST_P(RowLength, IsPaddedToFourBytes)
{
    const RowLengthCase& c = GetParam();
    EXPECT_EQ(RowLengthFor(c.width, c.format), c.rowLength);
    TPageBitmap bitmap(c.width, 2, c.format);
    EXPECT_EQ(bitmap.RowLength(), c.rowLength);
    EXPECT_EQ(bitmap.ByteSize(), static_cast<std::size_t>(c.rowLength) * 2);
    EXPECT_EQ(bitmap.Scanline(1) - bitmap.Scanline(0), c.rowLength);
}

// Worked lengths: 2550 pf1g pixels need 318.75 bytes, rounded up to 319 and padded to 320. 2550
// pf24RGB pixels need 7650 bytes, padded to 7652. 33 pf1g pixels need 5 bytes, padded to 8. 3
// pfRGB48 pixels need 18 bytes, padded to 20.
INSTANTIATE_TEST_SUITE_P(Formats, RowLength,
                         ::testing::Values(RowLengthCase{2550, pf1g, 320}, RowLengthCase{2550, pf24RGB, 7652},
                                           RowLengthCase{1, pf1g, 4}, RowLengthCase{32, pf1g, 4},
                                           RowLengthCase{33, pf1g, 8}, RowLengthCase{5, pf8p, 8},
                                           RowLengthCase{5, pf8g, 8}, RowLengthCase{3, pf16g, 8},
                                           RowLengthCase{5, pf24RGB, 16}, RowLengthCase{3, pf32f, 12},
                                           RowLengthCase{3, pfCMYK, 12}, RowLengthCase{3, pfRGB48, 20},
                                           RowLengthCase{3, pfCIELab, 12}, RowLengthCase{3, pf32RGB, 12}));

TEST(PageBitmap, BitsPerPixelMasksTheHighBit)
{
    // A set 0x80 bit in the format is ignored. An unknown value such as 11, and pfNone, both give
    // 0 bits.
    EXPECT_EQ(BitsPerPixel(pf24RGB | 0x80), 24);
    EXPECT_EQ(BitsPerPixel(pf1g | 0x80), 1);
    EXPECT_EQ(BitsPerPixel(11), 0);
    EXPECT_EQ(BitsPerPixel(pfNone), 0);
}

TEST(PageBitmap, AllocateRejectsBadSizesBeforeAllocating)
{
    TPageBitmap bitmap;
    EXPECT_THROW(bitmap.Allocate(-1, 10, pf24RGB), std::invalid_argument);
    EXPECT_THROW(bitmap.Allocate(10, -1, pf1g), std::invalid_argument);
    // A 100000 by 100000 pf24RGB bitmap would need 30,000,000,000 bytes. 0x7FFFFFFF pfRGB48 pixels
    // at six bytes each give a row length past std::int32_t.
    EXPECT_THROW(bitmap.Allocate(100000, 100000, pf24RGB), std::invalid_argument);
    EXPECT_THROW(bitmap.Allocate(0x7FFFFFFF, 1, pfRGB48), std::invalid_argument);
    EXPECT_THROW(bitmap.Allocate(10, 10, static_cast<TPixelFormat>(42)), std::invalid_argument);
    // Each refusal leaves the bitmap empty. A zero width is accepted as an empty bitmap that still
    // records its format.
    EXPECT_TRUE(bitmap.IsEmpty());
    bitmap.Allocate(0, 5, pf24RGB);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.PixelFormat(), pf24RGB);
    EXPECT_EQ(bitmap.ByteSize(), 0u);
}

TEST(PageBitmap, AssignCopiesPixelsPaletteAndAlpha)
{
    TPageBitmap source = positionBitmap(7, 5);
    source.AlphaChannel().Scanline(2)[3] = 17;
    source.Palette[4] = {1, 2, 3, 0};
    TPageBitmap copy;
    copy.Assign(source);
    EXPECT_TRUE(copy.SameContent(source));
    ASSERT_TRUE(copy.HasAlphaChannel());
    EXPECT_EQ(copy.AlphaChannel().Scanline(2)[3], 17);
    // Alpha pixels the source never set hold 255, the value AlphaChannel gives a new plane.
    EXPECT_EQ(copy.AlphaChannel().Scanline(0)[0], 255);
    EXPECT_EQ(copy.Palette[4].green, 2);
    source.Scanline(0)[0] = 99;  // a deep copy
    EXPECT_FALSE(copy.SameContent(source));
}

TEST(PageBitmap, SameContentIgnoresPadding)
{
    TPageBitmap a = bilevel({"#.#", ".#."});
    TPageBitmap b(a);
    // A three-pixel pf1g row uses bits 0 to 2 of a four-byte row, so bits 3 to 7 of byte 0 and all
    // of byte 3 are padding. Only the change to pixel (2, 1) counts.
    b.Scanline(0)[0] |= 0x1F;  // bits beyond the third pixel
    b.Scanline(1)[3] = 0xAA;
    EXPECT_TRUE(a.SameContent(b));
    setBit(b, 2, 1, false);
    EXPECT_FALSE(a.SameContent(b));
}

TEST(PageBitmap, InvertBitsFlipsEveryStoredByte)
{
    TPageBitmap bitmap(20, 3, pf1g);
    // 20 pixels take 3 bytes padded to 4, so 12 bytes in all, each made different by i * 37.
    // Padding bytes are checked too.
    for (std::size_t i = 0; i < bitmap.ByteSize(); ++i) bitmap.Bits()[i] = static_cast<std::uint8_t>(i * 37);
    TPageBitmap before(bitmap);
    bitmap.InvertBits();
    for (std::size_t i = 0; i < bitmap.ByteSize(); ++i)
        ASSERT_EQ(bitmap.Bits()[i], static_cast<std::uint8_t>(~before.Bits()[i])) << "byte " << i;
}

// Copy arguments, then the area expected to be written in destination coordinates: left and top
// included, right and bottom excluded.
struct CopyCase {
    const char* name;
    int sourceX, sourceY, destinationX, destinationY, width, height;
    // The rectangle actually written in the destination.
    int left, top, right, bottom;
};

class CopyRectangleClip : public ::testing::TestWithParam<CopyCase> {};

// Source 10 x 8, destination 6 x 5 filled with 0xEE; every destination pixel is either the
// source pixel at the matching place or untouched.
TEST_P(CopyRectangleClip, WritesOnlyTheOverlap)
{
    const CopyCase& c = GetParam();
    const TPageBitmap source = positionBitmap(10, 8);
    TPageBitmap destination(6, 5, pf24RGB);
    destination.Fill(0xEE);
    // Worked case "negative source": a 5 by 5 copy from (-2, -3) keeps source columns 0 to 2 and
    // rows 0 to 1. These land at destination x 2 to 4 and y 3 to 4, so left 2, top 3, right 5 and
    // bottom 5.
    source.CopyRectangle(destination, c.sourceX, c.sourceY, c.destinationX, c.destinationY, c.width, c.height);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const std::uint8_t* p = destination.Scanline(y) + 3 * x;
            const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            if (inside) {
                // The source position comes from undoing the offset between the two corners.
                // Clipping moves both sides alike, so this still holds after clipping.
                const int sx = x - c.destinationX + c.sourceX;
                const int sy = y - c.destinationY + c.sourceY;
                ASSERT_EQ(p[0], sx) << c.name << " at " << x << "," << y;
                ASSERT_EQ(p[1], sy) << c.name << " at " << x << "," << y;
            } else {
                ASSERT_EQ(p[0], 0xEE) << c.name << " at " << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyRectangleClip,
    ::testing::Values(CopyCase{"inside", 1, 1, 2, 1, 3, 2, 2, 1, 5, 3},
                      CopyCase{"past destination", 0, 0, 3, 2, 10, 10, 3, 2, 6, 5},
                      CopyCase{"negative destination", 2, 2, -1, -1, 4, 4, 0, 0, 3, 3},
                      CopyCase{"negative source", -2, -3, 0, 0, 5, 5, 2, 3, 5, 5},
                      CopyCase{"past source", 8, 6, 0, 0, 5, 5, 0, 0, 2, 2},
                      CopyCase{"nothing", 20, 0, 0, 0, 5, 5, 0, 0, 0, 0},
                      CopyCase{"negative size", 0, 0, 0, 0, -3, 4, 0, 0, 0, 0}),
    [](const auto& info) {
        // gtest parameter names allow only letters, digits and underscores, so spaces become
        // underscores.
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(PageBitmap, CopyRectangleFromBilevelToColourIsPureBlackOrWhite)
{
    const TPageBitmap source = bilevel({"#..#.#", ".##..#"});
    TPageBitmap destination(8, 3, pf24RGB);
    destination.Fill(0x40);
    // Five columns from source x 1 land at destination x 2 to 6. The height of 5 is clipped to the
    // source's two rows, written at y 1 and 2.
    source.CopyRectangle(destination, 1, 0, 2, 1, 5, 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t* p = destination.Scanline(y) + 3 * x;
            int expected = 0x40;
            if (y >= 1 && x >= 2 && x < 7) expected = bit(source, x - 1, y - 1) ? 255 : 0;
            EXPECT_EQ(p[0], expected) << x << "," << y;
            EXPECT_EQ(p[1], expected) << x << "," << y;
            EXPECT_EQ(p[2], expected) << x << "," << y;
        }
}

TEST(PageBitmap, CopyRectangleBetweenBilevelBitmapsAtAnyBitOffset)
{
    const TPageBitmap source = bilevel({"#.##..#.#.###..#.#", "..#.####.#..#.##.."});
    // Offsets 0, 3 and 8 cover an aligned start, a mid-byte shift and a whole-byte shift of the 17
    // copied bits. The destination starts all white, so untouched bits must still read set.
    for (int destinationX : {0, 3, 8}) {
        TPageBitmap destination(24, 2, pf1g);
        destination.Fill(0xFF);
        source.CopyRectangle(destination, 1, 0, destinationX, 0, 17, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 24; ++x) {
                const bool inside = x >= destinationX && x < destinationX + 17;
                EXPECT_EQ(bit(destination, x, y), inside ? bit(source, x - destinationX + 1, y) : true)
                    << destinationX << ": " << x << "," << y;
            }
    }
}

TEST(PageBitmap, CopyRectangleDoesNotCopyAlpha)
{
    TPageBitmap source = positionBitmap(4, 4);
    source.AlphaChannel().Fill(0);
    TPageBitmap destination(4, 4, pf24RGB);
    source.CopyRectangle(destination, 0, 0, 0, 0, 4, 4);
    EXPECT_FALSE(destination.HasAlphaChannel());
}

TEST(PageBitmap, CopyRectangleWithinOneBitmapOverlapping)
{
    TPageBitmap bitmap = positionBitmap(6, 6);
    const TPageBitmap before(bitmap);
    // Source and destination overlap, shifted one pixel right and down. The result must match a
    // copy of the unchanged pixels in before, so no pixel may be read after it has been
    // overwritten.
    bitmap.CopyRectangle(bitmap, 0, 0, 1, 1, 4, 4);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) EXPECT_EQ(bitmap.Scanline(y)[3 * x], before.Scanline(y - 1)[3 * (x - 1)]);
}

TEST(PageBitmap, FourQuarterTurnsGiveThePageBack)
{
    for (TPixelFormat format : {pf1g, pf8g, pf24RGB, pfRGB48}) {
        // At 37 by 13 the rows of none of these formats end on a four-byte boundary. The patterned
        // padding bytes do not count, since SameContent ignores them.
        TPageBitmap page(37, 13, format);
        for (std::size_t i = 0; i < page.ByteSize(); ++i) page.Bits()[i] = static_cast<std::uint8_t>(i * 101 + 7);
        const TPageBitmap original(page);
        for (int turn = 0; turn < 4; ++turn) page.Rotate90CounterClockwise();
        EXPECT_TRUE(page.SameContent(original)) << "format " << static_cast<int>(format);
    }
}

TEST(PageBitmap, QuarterTurnPutsTheTopRightCornerTopLeft)
{
    TPageBitmap page = positionBitmap(5, 3);
    page.AlphaChannel().Scanline(0)[4] = 9;
    page.Rotate90CounterClockwise();
    ASSERT_EQ(page.Width(), 3);
    ASSERT_EQ(page.Height(), 5);
    // New (x, y) shows old (width - 1 - y, x).
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) {
            // New (x, y) shows old (4 - y, x), so blue, the old x, is 4 - y, and green, the old y,
            // is x. The alpha value set at old (4, 0) turns up at new (0, 0), where the black bit
            // also lands.
            EXPECT_EQ(page.Scanline(y)[3 * x], 4 - y);
            EXPECT_EQ(page.Scanline(y)[3 * x + 1], x);
        }
    EXPECT_EQ(page.AlphaChannel().Width(), 3);
    EXPECT_EQ(page.AlphaChannel().Scanline(0)[0], 9);

    TPageBitmap bits = bilevel({"....#", ".....", "....."});
    bits.Rotate90CounterClockwise();
    EXPECT_FALSE(bit(bits, 0, 0));
    EXPECT_TRUE(bit(bits, 1, 0));
    EXPECT_TRUE(bit(bits, 0, 4));
}

TEST(PageBitmap, ATurnEachWayGivesThePageBack)
{
    for (TPixelFormat format : {pf1g, pf8g, pf24RGB, pfRGB48}) {
        TPageBitmap page(37, 13, format);
        for (std::size_t i = 0; i < page.ByteSize(); ++i) page.Bits()[i] = static_cast<std::uint8_t>(i * 101 + 7);
        const TPageBitmap original(page);
        page.Rotate90Clockwise();
        page.Rotate90CounterClockwise();
        EXPECT_TRUE(page.SameContent(original)) << "format " << static_cast<int>(format);
    }
}

TEST(PageBitmap, ClockwiseTurnPutsTheBottomLeftCornerTopLeft)
{
    TPageBitmap page = positionBitmap(5, 3);
    page.Rotate90Clockwise();
    ASSERT_EQ(page.Width(), 3);
    ASSERT_EQ(page.Height(), 5);
    // New (x, y) shows old (y, height - 1 - x).
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) {
            // Blue shows old x = y and green old y = 2 - x. The black corner at old (0, 0)
            // therefore moves to new (2, 0).
            EXPECT_EQ(page.Scanline(y)[3 * x], y);
            EXPECT_EQ(page.Scanline(y)[3 * x + 1], 2 - x);
        }
    TPageBitmap bits = bilevel({"#....", ".....", "....."});
    bits.Rotate90Clockwise();
    EXPECT_FALSE(bit(bits, 2, 0));  // the black corner
    EXPECT_TRUE(bit(bits, 0, 0));
}

TEST(PageBitmap, CropKeepsTheRectangleClippedToThePage)
{
    TPageBitmap page = positionBitmap(10, 8);
    page.AlphaChannel();
    // Crop takes left, top, right and bottom. The bottom of 20 is clipped to 8, giving 5 by 5 from
    // old (2, 3), so blue and green start at 2 and 3. The last pixel of row 4 holds old x 6.
    page.Crop(2, 3, 7, 20);
    ASSERT_EQ(page.Width(), 5);
    ASSERT_EQ(page.Height(), 5);
    EXPECT_EQ(page.Scanline(0)[0], 2);
    EXPECT_EQ(page.Scanline(0)[1], 3);
    EXPECT_EQ(page.Scanline(4)[3 * 4], 6);
    EXPECT_EQ(page.AlphaChannel().Height(), 5);

    TPageBitmap bits = bilevel({"#.#.#.#.#.", "##########"});
    // Left -4 is clipped to 0, keeping columns 0 to 2 of row 1, all black. The next crop, with
    // right left of left, keeps nothing.
    bits.Crop(-4, 1, 3, 2);
    EXPECT_TRUE(bits.SameContent(bilevel({"###"})));

    bits.Crop(2, 0, 1, 1);
    EXPECT_TRUE(bits.IsEmpty());
}

TEST(PageBitmap, ConvertBilevelToColourAndBack)
{
    const TPageBitmap bits = bilevel({"#..#.##", "..###.#"});
    TPageBitmap page(bits);
    page.ConvertTo(pf24RGB);
    ASSERT_EQ(page.PixelFormat(), pf24RGB);
    // Black bits become 0 in every channel and white bits 255. Since only these two values occur,
    // both bilevel methods must give back the original bits.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(page.Scanline(y)[3 * x + c], bit(bits, x, y) ? 255 : 0);
    for (TBilevelMethod method : {bmThreshold, bmFloydSteinberg}) {
        TPageBitmap back(page);
        back.ConvertTo(pf1g, method);
        EXPECT_TRUE(back.SameContent(bits)) << "method " << static_cast<int>(method);
    }
}

// Mean of the bits of a uniform grey area tells whether the method keeps the grey level.
double whiteShare(std::uint8_t grey, TBilevelMethod method)
{
    // 64 by 64 pixels give 4096 bits, and the share of set bits measures how white the result is.
    TPageBitmap page(64, 64, pf8g);
    page.Fill(grey);
    page.ConvertTo(pf1g, method);
    int white = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) white += bit(page, x, y) ? 1 : 0;
    return white / 4096.0;
}

TEST(PageBitmap, ErrorDiffusionKeepsGreyLevelsThresholdDoesNot)
{
    for (std::uint8_t grey : {32, 96, 160, 224}) {
        // Error diffusion must come within 0.03 of grey / 255, while threshold makes the whole
        // area one colour. The greys tested lie on either side of 128, so 160 and 224 must turn
        // all white and 32 and 96 all black.
        EXPECT_NEAR(whiteShare(grey, bmFloydSteinberg), grey / 255.0, 0.03) << "grey " << int(grey);
        EXPECT_EQ(whiteShare(grey, bmThreshold), grey >= 128 ? 1.0 : 0.0) << "grey " << int(grey);
    }
}

TEST(PageBitmap, ConvertOtherFormatsToColour)
{
    TPageBitmap palette(2, 1, pf8p);
    palette.Palette[7] = {10, 20, 30, 0};
    palette.Scanline(0)[0] = 7;
    palette.Scanline(0)[1] = 0;
    palette.ConvertTo(pf24RGB);
    // Palette entry 7's fields land in byte order: 10 at byte 0 and 30 at byte 2.
    EXPECT_EQ(palette.Scanline(0)[0], 10);
    EXPECT_EQ(palette.Scanline(0)[2], 30);
    EXPECT_EQ(palette.Scanline(0)[3], 0);

    TPageBitmap cmyk(1, 1, pfCMYK);
    const std::uint8_t ink[4] = {255, 0, 0, 0};  // pure cyan
    std::memcpy(cmyk.Scanline(0), ink, 4);
    cmyk.ConvertTo(pf24RGB);
    // Full cyan ink must give 255, 255, 0 in blue, green, red order: no red.
    EXPECT_EQ(cmyk.Scanline(0)[0], 255);
    EXPECT_EQ(cmyk.Scanline(0)[1], 255);
    EXPECT_EQ(cmyk.Scanline(0)[2], 0);

    TPageBitmap colour = positionBitmap(3, 3);
    colour.ConvertTo(pf8g);
    EXPECT_EQ(colour.PixelFormat(), pf8g);
    TPageBitmap lab(2, 2, pfCIELab);
    EXPECT_THROW(lab.ConvertTo(pf24RGB), std::invalid_argument);
    EXPECT_THROW(colour.ConvertTo(pfCMYK), std::invalid_argument);
}

TEST(PageBitmap, AlphaPlaneIsOpaqueGreyOfTheSameSize)
{
    TPageBitmap page(9, 4, pf24RGB);
    EXPECT_FALSE(page.HasAlphaChannel());
    EXPECT_EQ(page.AlphaChannelOrNull(), nullptr);
    TPageBitmap& alpha = page.AlphaChannel();
    EXPECT_TRUE(page.HasAlphaChannel());
    EXPECT_EQ(alpha.PixelFormat(), pf8g);
    EXPECT_EQ(alpha.Width(), 9);
    EXPECT_EQ(alpha.Height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(alpha.Scanline(y)[x], 255);
    page.RemoveAlphaChannel();
    EXPECT_FALSE(page.HasAlphaChannel());
}

}  // namespace
}  // namespace pagimo::imaging
