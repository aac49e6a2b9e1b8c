/*
 * Checks how pages are prepared for saving: compress sets each page's parameters for the TIFF or
 * PDF format, CompressPage does this for a single page's parameters and format, and
 * PdfPaperSizeFor picks the paper from height and vertical resolution. Pages are built white by
 * addPage, with a set pixel format and DpiY. The checks cover bits per sample, samples per pixel,
 * codec and JPEG colour space, and PDF paper size. They also check that fields belonging to the
 * other format stay untouched.
 */
#include "app/compress.h"

#include "imaging/page_list.h"

#include <gtest/gtest.h>

namespace pagimo::app {
namespace {

using namespace imaging;

// The page is filled with 0xFF and only DpiY is changed, so the inputs that matter for the paper
// size are height and DpiY. The index is returned for later lookup.
int addPage(TPageList& pages, std::int32_t width, std::int32_t height, TPixelFormat format, std::int32_t dpiY) {
    const int i = pages.AppendPage();
    TPageBitmap bitmap(width, height, format);
    bitmap.Fill(0xFF);
    pages.SetPageBitmap(i, std::move(bitmap));
    pages.PageParams(i).DpiY = dpiY;
    return i;
}

TEST(CompressTest, TiffGivesGroup4ToBlackAndWhiteAndJpegToColourPages) {
    TPageList pages;
    // A 1-bit page, a 24-bit colour page at 100 dpi and a small 8-bit grey page, so one TIFF pass
    // covers all three kinds.
    addPage(pages, 2550, 3300, pf1g, 300);
    addPage(pages, 850, 1100, pf24RGB, 100);
    addPage(pages, 64, 64, pf8g, 300);
    // Bits per sample are set to 8 beforehand, and the check below shows colour keeps 8 bits.
    pages.PageParams(1).BitsPerSample = 8;
    compress(pages, TSaveFormat::Tiff);

    const TImageParams& bw = pages.PageParams(0);
    EXPECT_EQ(bw.BitsPerSample, 1);
    EXPECT_EQ(bw.SamplesPerPixel, 1);
    EXPECT_EQ(bw.TiffCompressionMode, TiffCompressG4);
    const TImageParams& colour = pages.PageParams(1);
    EXPECT_EQ(colour.TiffCompressionMode, TiffCompressJpeg);
    EXPECT_EQ(colour.BitsPerSample, 8);
    EXPECT_EQ(colour.SamplesPerPixel, 3);
    EXPECT_EQ(colour.TiffJpegQuality, 80);
    // Grey pages also get JPEG in TIFF; only 1-bit pages get Group 4.
    EXPECT_EQ(pages.PageParams(2).TiffCompressionMode, TiffCompressJpeg);
    for (int i = 0; i < 3; ++i) {
        // The PDF fields stay as they were.
        EXPECT_EQ(pages.PageParams(i).PdfCompressionMode, PdfCompressG4);
        EXPECT_EQ(pages.PageParams(i).PdfPaperWidth, 595);
        EXPECT_EQ(pages.PageParams(i).PdfPaperHeight, 842);
    }
    // When compress is done, the selection is left on the last page.
    EXPECT_EQ(pages.SelectedIndex(), 2);
}

TEST(CompressTest, PdfGivesCompressionAndPaperSizeAndLeavesTiffFields) {
    TPageList pages;
    // 3300 / 300 = 11 inches, letter: 8.5 × 72 = 612 points wide and 11 × 72 = 792 high.
    addPage(pages, 2550, 3300, pf1g, 300);   // Letter at 300 dpi
    // 4200 / 300 = 14 inches, legal: 14 × 72 = 1008 points high.
    addPage(pages, 2550, 4200, pf24RGB, 300);  // Legal at 300 dpi
    compress(pages, TSaveFormat::Pdf);

    const TImageParams& bw = pages.PageParams(0);
    EXPECT_EQ(bw.BitsPerSample, 1);
    EXPECT_EQ(bw.SamplesPerPixel, 1);
    EXPECT_EQ(bw.PdfCompressionMode, PdfCompressG4);
    EXPECT_EQ(bw.PdfPaperWidth, 612);
    EXPECT_EQ(bw.PdfPaperHeight, 792);
    // A PDF compress leaves the TIFF codec field at TiffCompressNone.
    EXPECT_EQ(bw.TiffCompressionMode, TiffCompressNone);
    const TImageParams& colour = pages.PageParams(1);
    EXPECT_EQ(colour.PdfCompressionMode, PdfCompressJpeg);
    EXPECT_EQ(colour.PdfPaperWidth, 612);
    EXPECT_EQ(colour.PdfPaperHeight, 1008);
    EXPECT_EQ(colour.TiffCompressionMode, TiffCompressNone);
}

// A grey page keeps nothing of the colour scan it came from: one sample, grey JPEG in both
// formats; a 1-bit page one bit. The JPEG quality stays.
TEST(CompressTest, GreyAndBilevelPagesLoseTheColourScansLayout) {
    for (const TSaveFormat format : {TSaveFormat::Tiff, TSaveFormat::Pdf}) {
        TImageParams colourScan;
        // Both qualities are set to 60, unlike the default, so the checks can show CompressPage
        // keeps them.
        colourScan.JpegQuality = colourScan.TiffJpegQuality = 60;
        TImageParams grey = colourScan, bilevel = colourScan, colour = colourScan;
        // The same parameters go through each pixel format, so only the format decides how the
        // layout changes.
        CompressPage(grey, pf8g, 3300, format);
        CompressPage(bilevel, pf1g, 3300, format);
        CompressPage(colour, pf24RGB, 3300, format);
        EXPECT_EQ(grey.BitsPerSample, 8);
        EXPECT_EQ(grey.SamplesPerPixel, 1);
        EXPECT_EQ(grey.TiffPhotometric, TiffPhotoBlackIsZero);
        EXPECT_EQ(grey.TiffJpegColorSpace, JpegGrey);
        EXPECT_EQ(grey.JpegColorSpace, JpegGrey);
        EXPECT_EQ(grey.JpegQuality, 60);
        EXPECT_EQ(grey.TiffJpegQuality, 60);
        EXPECT_EQ(bilevel.BitsPerSample, 1);
        EXPECT_EQ(bilevel.SamplesPerPixel, 1);
        EXPECT_EQ(colour.SamplesPerPixel, 3);
        EXPECT_EQ(colour.TiffJpegColorSpace, JpegYCbCr);
        EXPECT_EQ(colour.JpegColorSpace, JpegYCbCr);
        if (format == TSaveFormat::Tiff) {
            EXPECT_EQ(grey.TiffCompressionMode, TiffCompressJpeg);
            EXPECT_EQ(bilevel.TiffCompressionMode, TiffCompressG4);
        } else {
            EXPECT_EQ(grey.PdfCompressionMode, PdfCompressJpeg);
            EXPECT_EQ(bilevel.PdfCompressionMode, PdfCompressG4);
        }
    }
}

struct SizeCase {
    std::int32_t height, dpiY;
    TPdfPaperSize expected;
};

class PdfPaperSizeTest : public ::testing::TestWithParam<SizeCase> {};

// Inches are height / dpiY rounded to a whole number; 13 or more gives legal, less gives letter.
TEST_P(PdfPaperSizeTest, ThirteenInchesOrMoreIsLegal) {
    EXPECT_EQ(PdfPaperSizeFor(GetParam().height, GetParam().dpiY), GetParam().expected);
}

// 12.5 rounding down and 13.5 rounding up show halves go to the even number. Zero dpi or zero
// height both give letter.
INSTANTIATE_TEST_SUITE_P(Heights, PdfPaperSizeTest,
                         ::testing::Values(SizeCase{3300, 300, PdfPaperUSLetter}, SizeCase{4200, 300, PdfPaperUSLegal},
                                           SizeCase{3750, 300, PdfPaperUSLetter},  // 12.5 rounds to 12
                                           SizeCase{3900, 300, PdfPaperUSLegal},   // 13
                                           SizeCase{405, 30, PdfPaperUSLegal},     // 13.5 rounds to 14
                                           SizeCase{4200, 0, PdfPaperUSLetter}, SizeCase{0, 300, PdfPaperUSLetter}));

}  // namespace
}  // namespace pagimo::app
