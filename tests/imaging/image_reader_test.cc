/*
 * Tests ReadImageFile and ReadImageStream on files made by libtiff, libpng, libjpeg, the tiffcp
 * tool and by hand, checking pixels, page order and resolution, and that damaged, oversized,
 * hostile or non-regular files raise a platform::Error that names the file and the reason.
 * readPages collects the pages that the reader hands to its callback, and expectReadError requires
 * both the path and a reason fragment in the message. The pixel expectations follow the bitmap's
 * conventions: colour bytes run blue, green, red, and in 1-bit pages a set bit is white. A file
 * without a resolution reads as 300 dpi.
 */
#include "imaging/image_reader.h"

#include "hostile/hostile_images.h"

#include "image_fixtures.h"
#include "platform/error.h"
#include "platform/stream.h"
#include "support/temp_dir.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace pagimo::imaging {
namespace {

using pagimo::testing::TempDir;
using pagimo::testing::writeFile;
using namespace pagimo::imaging::testing;

std::vector<TLoadedPage> readPages(const std::string& path)
{
    std::vector<TLoadedPage> pages;
    // The reader delivers each page through the callback; moving it in avoids copying the bitmap.
    ReadImageFile(path, [&](TLoadedPage&& page) { pages.push_back(std::move(page)); });
    return pages;
}

std::string bytesOf(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The error names the file and says why.
void expectReadError(const std::string& path, const std::string& reasonPart)
{
    try {
        // An exception of any other type escapes and fails the test.
        readPages(path);
        ADD_FAILURE() << "no error for " << path;
    } catch (const platform::Error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(reasonPart), std::string::npos) << message;
    }
}

TEST(ReadImageFile, MultiPageTiffEveryPageInOrder)
{
    TempDir dir;
    const std::string path = dir.file("pages.tif");
    // Five pages go in; the thumbnail is skipped, so four come out and the last two move down one
    // index.
    std::vector<TiffPage> pages(5);
    pages[0].bitmap = bilevelPattern(77, 40, 1);
    pages[0].compression = 4;  // CCITT Group 4
    pages[0].resolutionX = pages[0].resolutionY = 200;
    pages[1].bitmap = colourPattern(50, 33, 2);
    pages[1].compression = 5;  // LZW
    pages[1].resolutionX = 118.11f;  // dots per centimetre
    pages[1].resolutionY = 59.06f;
    // Unit 3 is centimetres: 118.11 × 2.54 = 300.0 and 59.06 × 2.54 = 150.0 dpi, as checked below.
    pages[1].resolutionUnit = 3;
    pages[2].bitmap = bilevelPattern(16, 9, 3);
    pages[2].reducedImage = true;  // a thumbnail, not a page
    pages[3].bitmap = bilevelPattern(31, 12, 4);
    pages[3].minIsWhite = false;
    pages[3].compression = 32773;  // PackBits
    pages[4].bitmap = colourPattern(20, 10, 5);
    // A grey page, which reads back as pf24RGB with three equal samples.
    pages[4].bitmap.ConvertTo(pf8g);
    writeTiff(path, pages);

    const std::vector<TLoadedPage> read = readPages(path);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_TRUE(read[0].Bitmap.SameContent(pages[0].bitmap));
    EXPECT_EQ(read[0].DpiX, 200);
    EXPECT_EQ(read[0].DpiY, 200);
    EXPECT_TRUE(read[1].Bitmap.SameContent(pages[1].bitmap));
    EXPECT_EQ(read[1].DpiX, 300);
    EXPECT_EQ(read[1].DpiY, 150);
    EXPECT_TRUE(read[2].Bitmap.SameContent(pages[3].bitmap));  // 1 = white whatever the photometric
    EXPECT_EQ(read[2].DpiX, 300);                               // none in the file
    TPageBitmap grey(pages[4].bitmap);
    grey.ConvertTo(pf24RGB);
    EXPECT_TRUE(read[3].Bitmap.SameContent(grey));
}

TEST(ReadImageFile, TiffWrittenByTiffcpTiledAndCompressed)
{
    TempDir dir;
    writeTiff(dir.file("plain.tif"), {TiffPage{colourPattern(70, 45, 9)}, TiffPage{bilevelPattern(70, 45, 9)}});
    // tiffcp rewrites both pages as 32 × 32 tiles with zip compression; the tool must be on the
    // PATH.
    const std::string command = "tiffcp -t -w 32 -l 32 -c zip " + dir.file("plain.tif") + " " + dir.file("tiled.tif");
    ASSERT_EQ(pagimo::testing::runCommand(command), 0);
    const std::vector<TLoadedPage> read = readPages(dir.file("tiled.tif"));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(read[0].Bitmap.SameContent(colourPattern(70, 45, 9)));
    EXPECT_TRUE(read[1].Bitmap.SameContent(bilevelPattern(70, 45, 9)));
}

TEST(ReadImageFile, Png)
{
    TempDir dir;
    writePng(dir.file("colour.png"), colourPattern(41, 17, 3), 11811);  // 300 dpi
    writePng(dir.file("bits.png"), bilevelPattern(41, 17, 3), 3937);    // 100 dpi
    // No pHYs chunk, so the reader falls back to 300 dpi.
    writePng(dir.file("bare.png"), colourPattern(3, 2, 1), 0);
    const auto colour = readPages(dir.file("colour.png"));
    ASSERT_EQ(colour.size(), 1u);
    EXPECT_TRUE(colour[0].Bitmap.SameContent(colourPattern(41, 17, 3)));
    EXPECT_EQ(colour[0].DpiX, 300);
    const auto bits = readPages(dir.file("bits.png"));
    EXPECT_TRUE(bits[0].Bitmap.SameContent(bilevelPattern(41, 17, 3)));
    EXPECT_EQ(bits[0].DpiY, 100);
    EXPECT_EQ(readPages(dir.file("bare.png"))[0].DpiX, 300);
}

// JPEG is lossy: a smooth pattern comes back close, not exact.
void expectClose(const TPageBitmap& actual, const TPageBitmap& expected, int tolerance)
{
    // The ASSERTs stop this helper, not the test; only the 3 × width pixel bytes of each row are
    // compared, never the padding.
    ASSERT_EQ(actual.PixelFormat(), pf24RGB);
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    for (std::int32_t y = 0; y < actual.Height(); ++y)
        for (std::int32_t x = 0; x < 3 * actual.Width(); ++x)
            ASSERT_NEAR(actual.Scanline(y)[x], expected.Scanline(y)[x], tolerance) << x / 3 << "," << y;
}

TPageBitmap smooth(std::int32_t width, std::int32_t height)
{
    TPageBitmap bitmap(width, height, pf24RGB);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.Scanline(y) + 3 * x;
            // The channels change by at most 2 per pixel and never wrap (they peak at 166, 129 and
            // 200), so JPEG's error stays within the tolerances used.
            p[0] = static_cast<std::uint8_t>(40 + x * 2);
            p[1] = static_cast<std::uint8_t>(90 + y);
            p[2] = static_cast<std::uint8_t>(200 - x);
        }
    return bitmap;
}

TEST(ReadImageFile, JpegColourAndGreyWithDensity)
{
    TempDir dir;
    const TPageBitmap picture = smooth(64, 40);
    writeFile(dir.file("colour.jpg"), bytesOf(encodeJpeg(picture, false, 1, 150)));
    writeFile(dir.file("grey.jpg"), bytesOf(encodeJpeg(picture, true, 2, 80)));
    // Unit 0 gives only an aspect ratio, so the reader uses 300 dpi.
    writeFile(dir.file("aspect.jpg"), bytesOf(encodeJpeg(picture, false, 0, 1)));
    const auto colour = readPages(dir.file("colour.jpg"));
    ASSERT_EQ(colour.size(), 1u);
    expectClose(colour[0].Bitmap, picture, 12);
    EXPECT_EQ(colour[0].DpiX, 150);
    const auto grey = readPages(dir.file("grey.jpg"));
    TPageBitmap expectedGrey(picture);
    for (std::int32_t y = 0; y < 40; ++y)
        for (std::int32_t x = 0; x < 64; ++x) {
            std::uint8_t* p = expectedGrey.Scanline(y) + 3 * x;
            // The grey file keeps the green sample, so green is copied into blue and red.
            p[0] = p[2] = p[1];
        }
    expectClose(grey[0].Bitmap, expectedGrey, 6);
    EXPECT_EQ(grey[0].DpiX, 203);  // 80 dots per centimetre
    EXPECT_EQ(readPages(dir.file("aspect.jpg"))[0].DpiX, 300);
}

// Little-endian helpers to build BMP files byte by byte.
void put16(std::string& s, int v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// v is 64-bit so sizes and negative heights fit: -2 is written as FE FF FF FF.
void put32(std::string& s, std::int64_t v)
{
    put16(s, static_cast<int>(v & 0xFFFF));
    put16(s, static_cast<int>((v >> 16) & 0xFFFF));
}

std::string bmp(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression, const std::string& extra,
                const std::string& pixels, std::int32_t pixelsPerMetre = 0)
{
    // A 14-byte file header and a 40-byte info header, then extra (a palette or masks) and the
    // pixels, so the pixels start at 54 + extra.size().
    std::string header = "BM";
    put32(header, 14 + 40 + extra.size() + pixels.size());
    put32(header, 0);
    put32(header, 14 + 40 + extra.size());
    put32(header, 40);
    put32(header, width);
    put32(header, height);
    put16(header, 1);
    put16(header, bits);
    put32(header, compression);
    put32(header, pixels.size());
    // The same pixels per metre across and down, 0 meaning none; both colour counts are 0.
    put32(header, pixelsPerMetre);
    put32(header, pixelsPerMetre);
    put32(header, 0);
    put32(header, 0);
    return header + extra + pixels;
}

TEST(ReadImageFile, BmpDepthsAndOrientation)
{
    TempDir dir;
    // 1 bit, bottom-up, palette black then white: rows "#.#." and "..##".
    const std::string blackWhite = std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
    // 3937 pixels per metre reads back as 100 dpi.
    writeFile(dir.file("bits.bmp"), bmp(4, 2, 1, 0, blackWhite, std::string("\x30\0\0\0\x50\0\0\0", 8), 3937));
    // The same with the palette the other way round: bit 1 is black.
    const std::string whiteBlack = std::string("\xFF\xFF\xFF\0\0\0\0\0", 8);
    // 0xC0 and 0xA0 are 0x30 and 0x50 with the four used bits inverted, so with the swapped
    // palette the pixels are the same.
    writeFile(dir.file("inverted.bmp"), bmp(4, 2, 1, 0, whiteBlack, std::string("\xC0\0\0\0\xA0\0\0\0", 8)));
    // 24 bit, top-down (negative height), 2 x 2: stride 8.
    writeFile(dir.file("colour.bmp"),
              bmp(2, -2, 24, 0, "", std::string("\x01\x02\x03\x04\x05\x06\0\0\x07\x08\x09\x0A\x0B\x0C\0\0", 16)));
    // 16 bit with 5-6-5 masks: one pure red pixel, one pure blue.
    std::string masks;
    put32(masks, 0xF800);
    put32(masks, 0x07E0);
    put32(masks, 0x001F);
    // Little-endian 0xF800 (bytes 00 F8) sets every red bit and 0x001F every blue bit; full 5-bit
    // fields come out as 255.
    writeFile(dir.file("fields.bmp"), bmp(2, 1, 16, 3, masks, std::string("\x00\xF8\x1F\x00", 4)));
    // 8 bit palette.
    std::string palette(256 * 4, '\0');
    // Palette entries take 4 bytes each; entry 7 holds 10, 20, 30 in file order, which the bitmap
    // keeps.
    palette[4 * 7 + 0] = 10, palette[4 * 7 + 1] = 20, palette[4 * 7 + 2] = 30;
    writeFile(dir.file("palette.bmp"), bmp(1, 1, 8, 0, palette, std::string("\x07\0\0\0", 4)));

    const auto bits = readPages(dir.file("bits.bmp"));
    ASSERT_EQ(bits[0].Bitmap.PixelFormat(), pf1g);
    EXPECT_EQ(bits[0].Bitmap.Scanline(0)[0], 0x50);  // top row is the last in the file
    EXPECT_EQ(bits[0].Bitmap.Scanline(1)[0], 0x30);
    EXPECT_EQ(bits[0].DpiX, 100);
    const auto inverted = readPages(dir.file("inverted.bmp"));
    EXPECT_TRUE(inverted[0].Bitmap.SameContent(bits[0].Bitmap));
    EXPECT_EQ(inverted[0].DpiX, 300);
    const auto colour = readPages(dir.file("colour.bmp"));
    ASSERT_EQ(colour[0].Bitmap.PixelFormat(), pf24RGB);
    // BMP rows are padded to a multiple of 4 bytes, so each 6-byte row takes 8; BMP also stores
    // blue first, so the bytes pass through and Scanline(1)[5] is the file's 0x0C.
    EXPECT_EQ(colour[0].Bitmap.Scanline(0)[0], 1);
    EXPECT_EQ(colour[0].Bitmap.Scanline(1)[5], 0x0C);
    const auto fields = readPages(dir.file("fields.bmp"));
    const std::uint8_t* p = fields[0].Bitmap.Scanline(0);
    // Red, then blue, each in blue, green, red order.
    EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{0, 0, 255, 255, 0, 0}));
    const auto indexed = readPages(dir.file("palette.bmp"));
    p = indexed[0].Bitmap.Scanline(0);
    EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{10, 20, 30}));
}

TEST(ReadImageFile, PnmFamily)
{
    TempDir dir;
    const TPageBitmap expectedBits = bilevelPattern(3, 2, 0);  // compared below bit by bit
    writeFile(dir.file("plain.pbm"), "P1\n# comment\n3 2\n1 0 1\n0 0 1\n");
    // The first three bits of 0xA0 are 101 and of 0x20 are 001, the same rows as the plain file.
    writeFile(dir.file("raw.pbm"), std::string("P4 3 2\n\xA0\x20", 9));
    // With a largest value of 100, 0 maps to 0 and 100 to 255.
    writeFile(dir.file("plain.pgm"), "P2 2 1 100 0 100");
    // A largest value of 65535 means two big-endian bytes per sample: 0x8000 scales to 128 and
    // 0xFFFF to 255.
    writeFile(dir.file("raw.pgm"), std::string("P5 2 1 65535\n\x80\x00\xFF\xFF", 17));
    writeFile(dir.file("plain.ppm"), "P3 1 1 255 10 20 30\n");
    writeFile(dir.file("raw.ppm"), std::string("P6\n1 1\n255\n\x0A\x14\x1E", 14));
    writeFile(dir.file("byte.pgm"), std::string("P5 2 1 255\n\x05\xFA", 13));
    writeFile(dir.file("two.ppm"), std::string("P6 2 1 255\n\x01\x02\x03\xFD\xFE\xFF", 17));
    for (const char* name : {"plain.pbm", "raw.pbm"}) {
        const auto pages = readPages(dir.file(name));
        ASSERT_EQ(pages[0].Bitmap.PixelFormat(), pf1g) << name;
        EXPECT_EQ(pages[0].Bitmap.Scanline(0)[0], 0x40) << name;  // 1 0 1: only the middle is white
        EXPECT_EQ(pages[0].Bitmap.Scanline(1)[0], 0xC0) << name;
        EXPECT_EQ(pages[0].DpiX, 300);
    }
    const auto plainGrey = readPages(dir.file("plain.pgm"));
    EXPECT_EQ(plainGrey[0].Bitmap.Scanline(0)[0], 0);
    // Grey pages come back with three bytes per pixel, so byte 5 is the last sample of the second
    // pixel.
    EXPECT_EQ(plainGrey[0].Bitmap.Scanline(0)[5], 255);
    const auto rawGrey = readPages(dir.file("raw.pgm"));
    EXPECT_EQ(rawGrey[0].Bitmap.Scanline(0)[0], 128);
    EXPECT_EQ(rawGrey[0].Bitmap.Scanline(0)[3], 255);
    for (const char* name : {"plain.ppm", "raw.ppm"}) {
        const auto pages = readPages(dir.file(name));
        const std::uint8_t* p = pages[0].Bitmap.Scanline(0);
        // 10, 20, 30 are read as red, green, blue and stored reversed.
        EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{30, 20, 10})) << name;
    }
    // Samples of 0..255, read as they stand: grey to all three, colour to blue, green, red.
    const auto bytesGrey = readPages(dir.file("byte.pgm"));
    const std::uint8_t* grey = bytesGrey[0].Bitmap.Scanline(0);
    EXPECT_EQ(std::vector<int>(grey, grey + 6), (std::vector<int>{5, 5, 5, 250, 250, 250}));
    const auto bytesColour = readPages(dir.file("two.ppm"));
    const std::uint8_t* colour = bytesColour[0].Bitmap.Scanline(0);
    EXPECT_EQ(std::vector<int>(colour, colour + 6), (std::vector<int>{3, 2, 1, 255, 254, 253}));
}

// Raw colour rows of every width around the sixteen-byte steps of the quick swap, padding and all.
TEST(ReadImageFile, RawPixelMapsOfAnyWidthComeInBlueGreenRed)
{
    TempDir dir;
    // Widths below, at and past multiples of 16 bytes and with odd remainders, so every path of a
    // block-wise swap and its tail is met.
    for (const std::int32_t width : {1, 4, 5, 6, 7, 11, 16, 21, 33, 101}) {
        SCOPED_TRACE("width " + std::to_string(width));
        constexpr std::int32_t kRows = 3;
        std::string file = "P6 " + std::to_string(width) + " " + std::to_string(kRows) + " 255\n";
        // raster is where the pixel bytes start, right after the header line.
        const std::size_t raster = file.size();
        // (i × 37 + width) & 0xFF makes neighbouring samples differ and each width's data
        // different, so a swapped or shifted sample shows.
        for (std::int32_t i = 0; i < 3 * width * kRows; ++i) file += static_cast<char>((i * 37 + width) & 0xFF);
        writeFile(dir.file("row.ppm"), file);
        const auto pages = readPages(dir.file("row.ppm"));
        const TPageBitmap& page = pages[0].Bitmap;
        for (std::int32_t y = 0; y < kRows; ++y) {
            const std::uint8_t* row = page.Scanline(y);
            for (std::int32_t x = 0; x < width; ++x) {
                const auto at = [&](int sample) { return static_cast<std::uint8_t>(file[raster + 3 * (y * width + x) + sample]); };
                ASSERT_EQ(row[3 * x], at(2)) << x << ", " << y;
                ASSERT_EQ(row[3 * x + 1], at(1)) << x << ", " << y;
                ASSERT_EQ(row[3 * x + 2], at(0)) << x << ", " << y;
            }
            // Every byte after the last pixel, up to the row length, must be zero.
            for (std::int32_t b = 3 * width; b < page.RowLength(); ++b) ASSERT_EQ(row[b], 0) << "padding of row " << y;
        }
    }
}

TEST(ReadImageFile, ReadsFromMemory)
{
    platform::MemoryStream stream;
    const std::string text = "P3 1 1 255 1 2 3";
    stream.write(text.data(), text.size());
    // Writing leaves the position at the end, so it is moved back to the start before reading.
    stream.seek(0, platform::SeekOrigin::Begin);
    int pages = 0;
    ReadImageStream(stream, "clipboard", [&](TLoadedPage&& page) {
        ++pages;
        // The pixel 1, 2, 3 is red, green, blue, so the first byte is the blue 3.
        EXPECT_EQ(page.Bitmap.Scanline(0)[0], 3);
    });
    EXPECT_EQ(pages, 1);
}

struct BadFile {
    const char* name;
    std::string bytes;
    const char* reason;
};

std::string cut(const std::string& bytes, std::size_t keep) { return bytes.substr(0, std::min(keep, bytes.size())); }

TEST(ReadImageFile, BadFilesRaiseErrorsNamingTheFile)
{
    TempDir dir;
    writeTiff(dir.file("good.tif"), {TiffPage{colourPattern(60, 60, 1)}, TiffPage{colourPattern(60, 60, 2)}});
    writePng(dir.file("good.png"), colourPattern(60, 60, 1), 0);
    const std::string tiff = pagimo::testing::readFile(dir.file("good.tif"));
    const std::string png = pagimo::testing::readFile(dir.file("good.png"));
    // Density unit 0 with a density of 1; the 256 × 256 pattern makes scan data long enough to cut
    // in half.
    const std::string jpeg = bytesOf(encodeJpeg(colourPattern(256, 256, 1), false, 0, 1));
    const std::string pixels24(8 * 2, '\x10');
    // cut.tif keeps 2000 of more than 21600 bytes; the header cuts stop inside each format's
    // header; huge.bmp and huge.ppm claim 100000 × 100000 pixels over a few bytes; overflow.pgm
    // has a width beyond what the size computation accepts.
    const std::vector<BadFile> cases = {
        {"empty.png", "", "empty"},
        {"text.png", "hello, world", "not a TIFF, PNG, JPEG, BMP or PNM image"},
        {"cut.tif", cut(tiff, 2000), "Cannot read image file"},
        {"cut-header.tif", cut(tiff, 6), "Cannot read image file"},
        {"cut.png", cut(png, png.size() / 2), "PNG"},
        {"cut-header.png", cut(png, 20), "Cannot read image file"},
        {"cut.jpg", cut(jpeg, jpeg.size() / 2), "damaged JPEG data"},
        {"cut-header.jpg", cut(jpeg, 30), "JPEG"},
        {"cut.bmp", cut(bmp(2, 2, 24, 0, "", pixels24), 60), "truncated"},
        {"huge.bmp", bmp(100000, 100000, 24, 0, "", pixels24), "truncated"},
        {"rle.bmp", bmp(2, 2, 8, 1, std::string(1024, '\0'), pixels24), "not supported"},
        {"depth.bmp", bmp(2, 2, 7, 0, "", pixels24), "depth"},
        {"zero.bmp", bmp(0, 2, 24, 0, "", pixels24), "no pixels"},
        {"huge.ppm", "P6 100000 100000 255\n\x01\x02\x03", "truncated"},
        {"overflow.pgm", "P5 99999999999 1 255\n", "too large"},
        {"maxval.pgm", "P5 1 1 0\n\x01", "largest sample value"},
        {"letters.pbm", "P1 2 1\n0 x", "neither 0 nor 1"},
        {"cut.ppm", "P3 2 1 255 1 2 3 4", "Cannot read image file"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file(c.name), c.bytes);
        expectReadError(dir.file(c.name), c.reason);
    }
    // Never written, so opening it fails with the system's own message.
    expectReadError(dir.file("missing.png"), "No such file");
}

// Only regular files are images: a named pipe must not hold the reader until somebody writes
// to it, and a folder is not an empty file.
TEST(ReadImageFile, WhatIsNotARegularFileIsRefusedAtOnce)
{
    TempDir dir;
    // Opening a pipe for reading would wait for a writer, so the reader has to check the kind of
    // file before it opens it.
    ASSERT_EQ(::mkfifo(dir.file("pipe.pnm").c_str(), 0600), 0);
    // A folder whose name looks like a PNG file.
    std::filesystem::create_directory(dir.file("folder.png"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir.file("pipe.pnm"), "a named pipe"},
        {dir.file("folder.png"), "a folder"},
        {"/dev/null", "a device"},
    };
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        // The message reads, for example, "it is a named pipe, not an image file".
        expectReadError(path, "it is " + kind + ", not an image file");
    }
}

// Found by fuzzing: fax data that end long before the 65319 x 65300 page they claim to fill.
TEST(ReadImageFile, FaxDataEndingEarlyIsAnErrorNotBlankRows)
{
    // A stored file from the source tree, whose data hold 304 bytes.
    expectReadError(sourceTreeFile("fuzz/corpus/image_reader/g4_huge_premature_end.tif"), "more than its 304 bytes");
}

TEST(ReadImageFile, HugeTiffIsRefusedBeforeDecoding)
{
    TempDir dir;
    // A strip header claiming 200000 x 200000 colour pixels with almost no data.
    TIFF* tiff = TIFFOpen(dir.file("huge.tif").c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    // 200000 × 200000 × 3 bytes is 120 GB of pixels, while only the first of the 200000 rows is
    // written.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 200000u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 200000u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, 8);
    // One row of 200000 × 3 = 600000 bytes.
    std::vector<std::uint8_t> row(600000, 0xFF);
    TIFFWriteScanline(tiff, row.data(), 0, 0);
    TIFFClose(tiff);
    expectReadError(dir.file("huge.tif"), "more than its");
}

// Each is refused before its pixels are allocated (the memory benchmark measures that).
TEST(ReadImageFile, HostileFilesAreRefusedNamingTheFileAndReason)
{
    TempDir dir;
    for (const hostile::HostileImage& image : hostile::HostileImages()) {
        SCOPED_TRACE(image.name);
        // Each file is written to disk, so the path-based reader is what gets tested, including
        // the name in its message.
        pagimo::testing::writeFile(dir.file(image.name), image.bytes);
        expectReadError(dir.file(image.name), image.reason);
    }
}

}  // namespace
}  // namespace pagimo::imaging
