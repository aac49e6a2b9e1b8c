// Page images of every pixel format the writer takes, read back by libtiff.

#include "platform/stream.h"
#include "support/temp_dir.h"
#include "tiff/tiff_page_writer.h"
#include "tiff/tiff_test_pages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pagimo::tiff {
namespace {

using namespace imaging;

// A page of the format with varied content: every pixel derived from its position.
TPageBitmap pageOf(TPixelFormat format, std::int32_t width, std::int32_t height) {
    TPageBitmap page(width, height, format);
    for (int i = 0; i < 256; ++i)
        page.Palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>((i * 7) & 0xFF), 0};
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = page.Scanline(y);
        for (std::int32_t i = 0; i < page.RowLength(); ++i) row[i] = static_cast<std::uint8_t>((i * 13 + y * 29) ^ (i >> 3));
    }
    return page;
}

struct FormatCase {
    const char* name;
    TPixelFormat format;
    std::int32_t bps, spp;
    std::uint8_t photometric, mode;
    std::uint16_t photometricTag, samplesTag, bitsTag;
    // Against the page converted to pf24RGB (16-bit samples are rounded by libtiff, the page
    // conversion keeps their high byte); -1: libtiff's RGBA reader is not asked.
    int tolerance;
    bool alpha = false;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, LibTiffReadsThePage) {
    const FormatCase c = GetParam();
    TPageBitmap page = pageOf(c.format, 37, 11);
    if (c.alpha) {
        TPageBitmap& alpha = page.AlphaChannel();
        for (std::int32_t y = 0; y < alpha.Height(); ++y) std::memset(alpha.Scanline(y), 40 + 10 * y, alpha.RowLength());
    }
    TImageParams params;
    params.BitsPerSample = c.bps;
    params.SamplesPerPixel = c.spp;
    params.TiffPhotometric = c.photometric;
    params.TiffCompressionMode = c.mode;
    platform::MemoryStream out;
    bool abort = false;
    ProgressRecord record;
    record.Aborting = &abort;
    ASSERT_EQ(WriteTiffPage(out, false, page, record, params), 1);
    ASSERT_FALSE(abort);
    pagimo::testing::TempDir dir;
    pagimo::testing::writeFile(dir.file("f.tif"), std::string(out.data().begin(), out.data().end()));

    const auto file = test_pages::ReadWithLibTiff(dir.file("f.tif"));
    ASSERT_EQ(file.Pages.size(), 1u);
    const auto& read = file.Pages[0];
    EXPECT_EQ(read.Photometric, c.photometricTag);
    EXPECT_EQ(read.SamplesPerPixel, c.samplesTag);
    EXPECT_EQ(read.BitsPerSample, c.bitsTag);
    if (c.tolerance < 0) return;
    EXPECT_EQ(file.Messages, "");
    TPageBitmap reference(page);
    reference.RemoveAlphaChannel();
    if (reference.PixelFormat() != pf24RGB) reference.ConvertTo(pf24RGB);
    EXPECT_LE(test_pages::MaxChannelDifference(reference, read), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatTest,
    ::testing::Values(FormatCase{"PaletteKeepsIndexes", pf8p, 8, 1, TiffPhotoPalette, TiffCompressLzw, 3, 1, 8, 0},
                      FormatCase{"Grey16", pf16g, 16, 1, TiffPhotoBlackIsZero, TiffCompressNone, 1, 1, 16, 0},
                      FormatCase{"Rgb32AsRgb", pf32RGB, 8, 3, TiffPhotoRGB, TiffCompressPackBits, 2, 3, 8, 0},
                      FormatCase{"Rgb48", pfRGB48, 8, 3, TiffPhotoRGB, TiffCompressDeflate, 2, 3, 16, 1},
                      FormatCase{"Cmyk", pfCMYK, 8, 3, TiffPhotoRGB, TiffCompressNone, 5, 4, 8, 1},
                      FormatCase{"RgbAsCmyk", pf24RGB, 8, 3, TiffPhotoCMYK, TiffCompressNone, 5, 4, 8, 2},
                      FormatCase{"RgbAsLab", pf24RGB, 8, 3, TiffPhotoCIELab, TiffCompressLzw, 8, 3, 8, -1},
                      FormatCase{"RgbWithAlpha", pf24RGB, 8, 3, TiffPhotoRGB, TiffCompressLzw, 2, 4, 8, 0, true},
                      FormatCase{"Float", pf32f, 32, 1, TiffPhotoBlackIsZero, TiffCompressNone, 1, 1, 32, -1}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// A page of many colours asked for one 8-bit sample: a median-cut palette of 256 entries, the
// same for the same page, close to every pixel.
TEST(FormatPaletteTest, ManyColoursAreQuantisedDeterministically) {
    const TPageBitmap page = test_pages::ColourPage(200, 90);
    std::vector<std::uint8_t> files[2];
    for (auto& bytes : files) {
        TImageParams params;
        params.SamplesPerPixel = 1;
        params.TiffCompressionMode = TiffCompressPackBits;
        platform::MemoryStream out;
        ProgressRecord record;
        ASSERT_EQ(WriteTiffPage(out, false, page, record, params), 1);
        EXPECT_EQ(params.TiffPhotometric, TiffPhotoPalette);
        bytes = out.data();
    }
    EXPECT_EQ(files[0], files[1]);
    pagimo::testing::TempDir dir;
    pagimo::testing::writeFile(dir.file("q.tif"), std::string(files[0].begin(), files[0].end()));
    const auto file = test_pages::ReadWithLibTiff(dir.file("q.tif"));
    EXPECT_EQ(file.Messages, "");
    ASSERT_EQ(file.Pages.size(), 1u);
    EXPECT_EQ(file.Pages[0].Photometric, 3);
    EXPECT_LE(test_pages::MaxChannelDifference(page, file.Pages[0]), 24);
}

// libtiff's RGBA reader renders CIE L*a*b* for a display of its own (even L* 100 comes out
// off-white), so the samples themselves are checked: white, black and sRGB red against D50.
TEST(FormatLabTest, SamplesAreCieLabOfTheColours) {
    TPageBitmap page(3, 1, pf24RGB);
    const std::uint8_t bgr[] = {255, 255, 255, 0, 0, 0, 0, 0, 255};
    std::memcpy(page.Scanline(0), bgr, sizeof bgr);
    TImageParams params;
    params.TiffPhotometric = TiffPhotoCIELab;
    platform::MemoryStream out;
    ProgressRecord record;
    ASSERT_EQ(WriteTiffPage(out, false, page, record, params), 1);
    pagimo::testing::TempDir dir;
    pagimo::testing::writeFile(dir.file("lab.tif"), std::string(out.data().begin(), out.data().end()));
    const std::vector<std::uint8_t> row = test_pages::FirstScanline(dir.file("lab.tif"));
    ASSERT_EQ(row.size(), 9u);
    EXPECT_EQ(row[0], 255);  // L* 100
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 0);
    EXPECT_EQ(row[3], 0);  // L* 0
    EXPECT_NEAR(row[6], 54.29 * 255 / 100, 1);  // red: L* 54.3, a* 80.8, b* 69.9
    EXPECT_NEAR(static_cast<std::int8_t>(row[7]), 81, 1);
    EXPECT_NEAR(static_cast<std::int8_t>(row[8]), 70, 1);
}

}  // namespace
}  // namespace pagimo::tiff
