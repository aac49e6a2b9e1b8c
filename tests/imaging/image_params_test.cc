/*
 * Checks TImageParams: the defaults a new record takes, that those defaults are read from the
 * shared ImageDefaults record when the record is built, and the PDF paper size table with its
 * setter. The table test runs once for each row, including the last row, which has no size, and
 * values outside the table must leave the size as it was.
 */
#include "imaging/image_params.h"

#include <gtest/gtest.h>

namespace pagimo::imaging {
namespace {

TEST(ImageParams, NewRecordCarriesTheDefaults)
{
    const TImageParams p;
    EXPECT_EQ(p.BitsPerSample, 8);
    EXPECT_EQ(p.SamplesPerPixel, 3);
    EXPECT_EQ(p.DpiX, 300);
    EXPECT_EQ(p.DpiY, 300);
    EXPECT_EQ(p.ColorMapCount, 0);
    EXPECT_TRUE(p.ColorMap.empty());
    EXPECT_EQ(p.TiffCompressionMode, 0);
    EXPECT_EQ(p.TiffPhotometric, 2);
    EXPECT_EQ(p.TiffJpegQuality, 80);
    EXPECT_EQ(p.TiffJpegColorSpace, 2);
    EXPECT_EQ(p.TiffDeflateLevel, 1);
    EXPECT_EQ(p.TiffStripCount, 0);
    EXPECT_EQ(p.TiffFillOrder, 1);
    EXPECT_EQ(p.TiffSubfileType, 0);
    EXPECT_EQ(p.TiffXPosition, 0);
    EXPECT_EQ(p.TiffYPosition, 0);
    EXPECT_TRUE(p.TiffDocumentName.empty());
    EXPECT_TRUE(p.TiffImageDescription.empty());
    EXPECT_TRUE(p.TiffPageName.empty());
    EXPECT_EQ(p.TiffPageNumber, -1);
    EXPECT_EQ(p.TiffPageCount, -1);
    EXPECT_EQ(p.TiffInsertIndex, 0);
    EXPECT_EQ(p.PdfPaperWidth, 595);
    EXPECT_EQ(p.PdfPaperHeight, 842);
    EXPECT_EQ(p.PdfMargin, 0);
    EXPECT_EQ(p.PdfCompressionMode, 2);
    EXPECT_TRUE(p.PdfTitle.empty() && p.PdfAuthor.empty() && p.PdfSubject.empty() && p.PdfKeywords.empty() &&
                p.PdfCreator.empty() && p.PdfProducer.empty());
    EXPECT_EQ(p.JpegQuality, 80);
    EXPECT_EQ(p.JpegColorSpace, 2);
    EXPECT_EQ(p.JpegDctMethod, 0);
    EXPECT_EQ(p.JpegChromaSubsampling, 1);
    EXPECT_FALSE(p.JpegOptimalHuffman);
    EXPECT_FALSE(p.JpegProgressive);
    EXPECT_EQ(p.JpegSmoothing, 0);
    EXPECT_TRUE(p.JpegMarkers.empty());
}

TEST(ImageParams, TakesTheLibraryWideDefaults)
{
    // The global is restored before any expectation runs, so later tests see the usual defaults
    // even when this one fails.
    TImageDefaults saved = ImageDefaults();
    ImageDefaults().DpiX = 200;
    ImageDefaults().DpiY = 150;
    ImageDefaults().JpegQuality = 55;
    // The values are read when p is built; restoring the global afterwards leaves p as it is.
    const TImageParams p;
    ImageDefaults() = saved;
    EXPECT_EQ(p.DpiX, 200);
    EXPECT_EQ(p.DpiY, 150);
    EXPECT_EQ(p.JpegQuality, 55);
}

struct PaperRow {
    int value;
    const char* name;
    int width, height;
};

class PaperSize : public ::testing::TestWithParam<PaperRow> {};

TEST_P(PaperSize, RowOfTheTable)
{
    const PaperRow& row = GetParam();
    // Indexing by value checks that each row sits at the position equal to its own value.
    EXPECT_EQ(PdfPaperSizes[row.value].Value, row.value);
    EXPECT_STREQ(PdfPaperSizes[row.value].Name, row.name);
    TImageParams p;
    // 1 and 2 are marks: if the setter leaves the size alone they remain, which is what the row
    // with zero width and height requires.
    p.PdfPaperWidth = 1;
    p.PdfPaperHeight = 2;
    p.SetPdfPaperSize(static_cast<std::uint8_t>(row.value));
    const bool applies = row.width != 0 && row.height != 0;
    EXPECT_EQ(p.PdfPaperWidth, applies ? row.width : 1);
    EXPECT_EQ(p.PdfPaperHeight, applies ? row.height : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PaperSize,
    ::testing::Values(PaperRow{0, "A0", 2380, 3368}, PaperRow{1, "A1", 1684, 2380}, PaperRow{2, "A2", 1190, 1684},
                      PaperRow{3, "A3", 842, 1190}, PaperRow{4, "A4", 595, 842}, PaperRow{5, "A5", 421, 595},
                      PaperRow{6, "A6", 297, 421}, PaperRow{7, "B5", 501, 709},
                      PaperRow{8, "US Letter", 612, 792}, PaperRow{9, "US Legal", 612, 1008},
                      PaperRow{10, "US Ledger", 1224, 792}, PaperRow{11, "US Tabloid", 792, 1224},
                      PaperRow{12, "Auto", 0, 0}));

TEST(ImageParams, UnknownPaperSizeChangesNothing)
{
    TImageParams p;
    p.SetPdfPaperSize(PdfPaperUSLegal);
    // 13 is one past the last row and 255 the largest byte; both leave the Legal size, 612 × 1008,
    // in place.
    p.SetPdfPaperSize(13);
    p.SetPdfPaperSize(255);
    EXPECT_EQ(p.PdfPaperWidth, 612);
    EXPECT_EQ(p.PdfPaperHeight, 1008);
}

}  // namespace
}  // namespace pagimo::imaging
