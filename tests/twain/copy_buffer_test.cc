// The strip copy for every depth, the crop to the received area and the DIB import, without a
// source.

#include "imaging/page_bitmap.h"
#include "twain/global_settings.h"
#include "twain/transfer.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagimo::twain {
namespace {

using imaging::TPageBitmap;

// Every field except the depth stays zero, so each test varies only the bit depth.
TW_IMAGEINFO infoWithDepth(int bitsPerPixel)
{
    TW_IMAGEINFO info{};
    info.BitsPerPixel = static_cast<TW_INT16>(bitsPerPixel);
    return info;
}

// BytesWritten is set to bytesPerRow × rows, so the strip always claims a full buffer: stripAt(1,
// 1, 8, 5, 24) gives 120.
TW_IMAGEMEMXFER stripAt(TW_UINT32 x, TW_UINT32 y, TW_UINT32 columns, TW_UINT32 rows, TW_UINT32 bytesPerRow)
{
    TW_IMAGEMEMXFER strip{};
    strip.XOffset = x;
    strip.YOffset = y;
    strip.Columns = columns;
    strip.Rows = rows;
    strip.BytesPerRow = bytesPerRow;
    strip.BytesWritten = bytesPerRow * rows;
    return strip;
}

// The depth and the native flag select the page's format through PagePixelFormat. sourcePixel is
// repeated across the strip, and storedPixel is what each covered pixel of the page must then
// hold.
struct DepthCase {
    int bitsPerPixel;
    bool native;
    imaging::TPixelFormat format;
    std::vector<std::uint8_t> sourcePixel;  // one pixel as the source sends it
    std::vector<std::uint8_t> storedPixel;  // the same in the page
};

class CopyBufferDepthTest : public ::testing::TestWithParam<DepthCase> {};

// A strip of two rows and three pixels goes into a zeroed 6 × 4 page at column 2, row 1. Only
// those six pixels may change. The received area is inclusive: Right is 2 + 3 - 1 = 4 and Bottom
// is 1 + 2 - 1 = 2.
TEST_P(CopyBufferDepthTest, PixelsLandAtTheirOffsetInThePagesLayout)
{
    const DepthCase& c = GetParam();
    ASSERT_EQ(PagePixelFormat(c.bitsPerPixel, c.native), c.format);
    TPageBitmap page(6, 4, c.format);
    page.Fill(0);
    const std::size_t pixelBytes = c.sourcePixel.size();
    // Two rows of three pixels placed at column 2, row 1, rows padded to a multiple of four.
    const TW_UINT32 bytesPerRow = static_cast<TW_UINT32>((3 * pixelBytes + 3) / 4 * 4);
    std::vector<std::uint8_t> data(bytesPerRow * 2, 0);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 3; ++x)
            std::copy(c.sourcePixel.begin(), c.sourcePixel.end(), data.begin() + r * bytesPerRow + x * pixelBytes);
    TReceivedArea area;
    ASSERT_TRUE(CopyBuffer(page, infoWithDepth(c.bitsPerPixel), stripAt(2, 1, 3, 2, bytesPerRow), data.data(),
                           data.size(), c.native, area));
    const std::size_t stored = c.storedPixel.size();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = y >= 1 && y <= 2 && x >= 2 && x <= 4;
            // Reads one pixel's bytes from the page row, using the stored pixel size rather than
            // the source size.
            const std::vector<std::uint8_t> pixel(page.Scanline(y) + x * stored, page.Scanline(y) + (x + 1) * stored);
            EXPECT_EQ(pixel, inside ? c.storedPixel : std::vector<std::uint8_t>(stored, 0)) << y << "," << x;
        }
    }
    EXPECT_EQ(area.Left, 2);
    EXPECT_EQ(area.Top, 1);
    EXPECT_EQ(area.Right, 4);
    EXPECT_EQ(area.Bottom, 2);
}

// Without native, every depth lands in 24-bit RGB. An 8-bit grey value is repeated three times. A
// 16-bit grey value 0x1234 keeps its high byte 0x12. 24-bit samples are reversed. 48-bit keeps
// each sample's high byte (0x10, 0x20, 0x30) and reverses them. With native, 8, 16 and 48 bits are
// stored byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Depths, CopyBufferDepthTest,
    ::testing::Values(DepthCase{8, false, imaging::pf24RGB, {0x40}, {0x40, 0x40, 0x40}},
                      DepthCase{8, true, imaging::pf8g, {0x40}, {0x40}},
                      DepthCase{16, false, imaging::pf24RGB, {0x34, 0x12}, {0x12, 0x12, 0x12}},
                      DepthCase{16, true, imaging::pf16g, {0x34, 0x12}, {0x34, 0x12}},
                      DepthCase{24, false, imaging::pf24RGB, {0x10, 0x20, 0x30}, {0x30, 0x20, 0x10}},
                      DepthCase{48, false, imaging::pf24RGB, {1, 0x10, 2, 0x20, 3, 0x30}, {0x30, 0x20, 0x10}},
                      DepthCase{48, true, imaging::pfRGB48, {1, 0x10, 2, 0x20, 3, 0x30}, {1, 0x10, 2, 0x20, 3, 0x30}}));

// Colour rows go several pixels at a time; every width and offset must swap each pixel and
// leave the pixels around the strip alone, including a strip that ends at the page's last byte.
TEST(CopyBufferTest, ColourRowsOfEveryWidthSwapEachPixel)
{
    // 144 is a multiple of four, so a strip reaching the last column ends exactly at the row's
    // last byte.
    constexpr std::int32_t kPageWidth = 48;  // 144 bytes a row: no padding after the last pixel
    // Offsets 0, 1 and 7 are each tried with every width that still fits, for example widths 1 to
    // 41 at offset 7.
    for (TW_UINT32 x : {0u, 1u, 7u}) {
        for (TW_UINT32 columns = 1; x + columns <= kPageWidth; ++columns) {
            SCOPED_TRACE(testing::Message() << "x " << x << ", columns " << columns);
            TPageBitmap page(kPageWidth, 1, imaging::pf24RGB);
            page.Fill(0xEE);
            // The bytes count up from 0, so pixel p of the page must hold 3(p - x) + 2, 3(p - x) +
            // 1, 3(p - x). Any byte still 0xEE was not touched.
            std::vector<std::uint8_t> data(3 * columns);
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<std::uint8_t>(i);
            TReceivedArea area;
            ASSERT_TRUE(CopyBuffer(page, infoWithDepth(24), stripAt(x, 0, columns, 1, 3 * columns), data.data(),
                                   data.size(), false, area));
            const std::uint8_t* row = page.Scanline(0);
            for (TW_UINT32 p = 0; p < kPageWidth; ++p) {
                const bool inside = p >= x && p < x + columns;
                const auto first = static_cast<std::uint8_t>(3 * (p - x));
                const std::vector<std::uint8_t> expected =
                    inside ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(first + 2),
                                                       static_cast<std::uint8_t>(first + 1), first}
                           : std::vector<std::uint8_t>{0xEE, 0xEE, 0xEE};
                ASSERT_EQ(std::vector<std::uint8_t>(row + 3 * p, row + 3 * p + 3), expected) << "pixel " << p;
            }
        }
    }
}

// Ten bits sent most significant first go in at bit offsets 0, 3, 8 and 13: the start of a byte,
// inside a byte, a byte boundary, and a run crossing into a third byte. Page bit i must equal bit
// 15 - (i - x) of 0xB5C0 inside the run and stay clear outside it.
TEST(CopyBufferTest, BitsLandAtAnyBitOffset)
{
    for (TW_UINT32 x : {0u, 3u, 8u, 13u}) {
        SCOPED_TRACE(x);
        TPageBitmap page(40, 1, imaging::pf1g);
        page.Fill(0);
        const std::vector<std::uint8_t> data = {0xB5, 0xC0, 0, 0};  // 10110101 11
        TReceivedArea area;
        ASSERT_TRUE(CopyBuffer(page, infoWithDepth(1), stripAt(x, 0, 10, 1, 4), data.data(), data.size(), false, area));
        const std::uint16_t sent = 0xB5C0;
        for (TW_UINT32 i = 0; i < 40; ++i) {
            const bool on = (page.Scanline(0)[i / 8] & (0x80u >> (i % 8))) != 0;
            const bool expected = i >= x && i < x + 10 && ((sent >> (15 - (i - x))) & 1) != 0;
            EXPECT_EQ(on, expected) << "bit " << i;
        }
    }
}

// An 8 × 5 strip at (1, 1) on a 4 × 3 page is cut to columns 1–3 and rows 1–2. The data is exactly
// 24 bytes a row for 5 rows, and the rows read past the page are skipped.
TEST(CopyBufferTest, StripsAreClippedToThePage)
{
    TPageBitmap page(4, 3, imaging::pf24RGB);
    page.Fill(0);
    std::vector<std::uint8_t> data(8 * 3 * 5, 0x77);
    TReceivedArea area;
    ASSERT_TRUE(CopyBuffer(page, infoWithDepth(24), stripAt(1, 1, 8, 5, 24), data.data(), data.size(), false, area));
    EXPECT_EQ(area.Right, 3);
    EXPECT_EQ(area.Bottom, 2);
    EXPECT_EQ(page.Scanline(2)[3 * 3], 0x77);
    EXPECT_EQ(page.Scanline(0)[3 * 3], 0);
    // Entirely outside: nothing copied, nothing received.
    TReceivedArea outside;
    // Row 3 lies below the last row and column 4 lies past the last column. Both calls succeed but
    // add nothing to the received area.
    EXPECT_TRUE(CopyBuffer(page, infoWithDepth(24), stripAt(0, 3, 4, 1, 12), data.data(), data.size(), false, outside));
    EXPECT_TRUE(CopyBuffer(page, infoWithDepth(24), stripAt(4, 0, 4, 1, 12), data.data(), data.size(), false, outside));
    EXPECT_FALSE(outside.complete());
}

// Refused: three rows of 12 bytes need 36 of the 24 given, 11 bytes a row cannot hold four RGB
// pixels, the column count is far beyond both page and row, and an 8-bit native strip targets a
// grey format, not this colour page. None of these refusals marks anything received.
TEST(CopyBufferTest, StripsThatDoNotFitTheirBytesAreRefused)
{
    TPageBitmap page(4, 3, imaging::pf24RGB);
    std::vector<std::uint8_t> data(24, 0);
    TReceivedArea area;
    EXPECT_FALSE(CopyBuffer(page, infoWithDepth(24), stripAt(0, 0, 4, 3, 12), data.data(), data.size(), false, area));
    EXPECT_FALSE(CopyBuffer(page, infoWithDepth(24), stripAt(0, 0, 4, 1, 11), data.data(), data.size(), false, area));
    EXPECT_FALSE(CopyBuffer(page, infoWithDepth(24), stripAt(0, 0, 0xFFFFFFFFu, 1, 12), data.data(), data.size(), false, area));
    EXPECT_FALSE(CopyBuffer(page, infoWithDepth(8), stripAt(0, 0, 4, 1, 4), data.data(), data.size(), true, area))
        << "an 8-bit strip cannot go into a colour page";
    EXPECT_FALSE(area.complete());
    // Other depths copy nothing and are no failure.
    EXPECT_TRUE(CopyBuffer(page, infoWithDepth(32), stripAt(0, 0, 4, 1, 16), data.data(), data.size(), false, area));
}

// A default area leaves the page alone. A complete area of 2–6 × 1–4 crops only while
// CropToReceivedArea is on, giving 6 - 2 + 1 = 5 by 4 - 1 + 1 = 4.
TEST(FixBitmapSizeTest, CropsToTheReceivedAreaWhenItIsComplete)
{
    TPageBitmap page(10, 8, imaging::pf24RGB);
    page.Fill(0x11);
    TReceivedArea area;
    FixBitmapSize(page, area);
    EXPECT_EQ(page.Width(), 10);
    area.Left = 2;
    area.Top = 1;
    area.Right = 6;
    area.Bottom = 4;
    GlobalSettings().CropToReceivedArea = false;
    FixBitmapSize(page, area);
    EXPECT_EQ(page.Width(), 10);
    GlobalSettings().CropToReceivedArea = true;
    FixBitmapSize(page, area);
    EXPECT_EQ(page.Width(), 5);
    EXPECT_EQ(page.Height(), 4);
}

// Builds a 40-byte bitmap info header with size, width, height (negative for top-down rows), one
// plane, the bit count and the colours used; everything else, compression included, stays zero.
std::vector<std::uint8_t> dibHeader(std::int32_t width, std::int32_t height, int bitCount, std::uint32_t colours)
{
    std::vector<std::uint8_t> dib(40, 0);
    // Writes value little-endian, low byte first.
    auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(0, 40);
    put(4, static_cast<std::uint32_t>(width));
    put(8, static_cast<std::uint32_t>(height));
    dib[12] = 1;
    dib[14] = static_cast<std::uint8_t>(bitCount);
    put(32, colours);
    return dib;
}

// A 4-bit, 2-colour image with rows padded to four bytes and stored bottom row first. The page
// holds blue, green, red per pixel, so byte 1 is green and byte 2 is red.
TEST(DibImportTest, PaletteAndDirectColourDepths)
{
    // 2 x 2, 4 bits: palette 0 red, 1 green; bottom row first.
    std::vector<std::uint8_t> dib = dibHeader(2, 2, 4, 2);
    dib.insert(dib.end(), {0, 0, 255, 0, 0, 255, 0, 0});  // blue, green, red, unused
    dib.insert(dib.end(), {0x01, 0, 0, 0});               // bottom row: red, green
    dib.insert(dib.end(), {0x10, 0, 0, 0});               // top row: green, red
    TPageBitmap page;
    ASSERT_TRUE(ImportPackedDib(dib.data(), dib.size(), page));
    ASSERT_EQ(page.PixelFormat(), imaging::pf24RGB);
    EXPECT_EQ(page.Scanline(0)[1], 255);  // top left green
    EXPECT_EQ(page.Scanline(0)[3 + 2], 255);  // top right red
    EXPECT_EQ(page.Scanline(1)[2], 255);  // bottom left red

    // Top-down 32-bit rows.
    std::vector<std::uint8_t> direct = dibHeader(1, -2, 32, 0);
    direct.insert(direct.end(), {1, 2, 3, 0, 4, 5, 6, 0});
    ASSERT_TRUE(ImportPackedDib(direct.data(), direct.size(), page));
    EXPECT_EQ(page.Scanline(0)[0], 1);
    EXPECT_EQ(page.Scanline(1)[2], 6);
}

// The page's bits equal the file's bits when palette entry 0 is black, and are inverted when it is
// white: 0xF0 becomes 0x0F.
TEST(DibImportTest, BilevelFollowsItsPalette)
{
    for (bool zeroIsBlack : {true, false}) {
        std::vector<std::uint8_t> dib = dibHeader(8, 1, 1, 2);
        const std::vector<std::uint8_t> black = {0, 0, 0, 0}, white = {255, 255, 255, 0};
        dib.insert(dib.end(), (zeroIsBlack ? black : white).begin(), (zeroIsBlack ? black : white).end());
        dib.insert(dib.end(), (zeroIsBlack ? white : black).begin(), (zeroIsBlack ? white : black).end());
        dib.insert(dib.end(), {0xF0, 0, 0, 0});
        TPageBitmap page;
        ASSERT_TRUE(ImportPackedDib(dib.data(), dib.size(), page));
        ASSERT_EQ(page.PixelFormat(), imaging::pf1g);
        EXPECT_EQ(page.Scanline(0)[0], zeroIsBlack ? 0xF0 : 0x0F);
    }
}

// Four rows of 12 bytes need 40 + 48 = 88 bytes, and one fewer is refused. So are a block shorter
// than its header, a null block, and dimensions of 0x7FFFFFFF. After all of these the page is
// still empty.
TEST(DibImportTest, BlocksTooSmallForTheirHeaderAreRefused)
{
    std::vector<std::uint8_t> dib = dibHeader(4, 4, 24, 0);
    dib.resize(40 + 4 * 12 - 1);
    TPageBitmap page;
    EXPECT_FALSE(ImportPackedDib(dib.data(), dib.size(), page));
    EXPECT_FALSE(ImportPackedDib(dib.data(), 39, page));
    EXPECT_FALSE(ImportPackedDib(nullptr, 0, page));
    std::vector<std::uint8_t> huge = dibHeader(0x7FFFFFFF, 0x7FFFFFFF, 24, 0);
    EXPECT_FALSE(ImportPackedDib(huge.data(), huge.size(), page));
    EXPECT_TRUE(page.IsEmpty());
}

}  // namespace
}  // namespace pagimo::twain
