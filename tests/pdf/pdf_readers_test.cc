// Documents written by the builder, read back by independent readers: qpdf checks the
// structure and the streams it can decode, poppler tells the page sizes; poppler and mupdf
// each extract and decode every image and render every page.

#include "imaging/image_params.h"
#include "imaging/image_reader.h"
#include "pdf/pdf_builder.h"
#include "pdf_pages.h"
#include "pdf_reader_checks.h"
#include "platform/stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

namespace pagimo::pdf {
namespace {

using imaging::TImageParams;
using imaging::TPageBitmap;
using pagimo::testing::readFile;
using pagimo::testing::runCommand;
using pagimo::testing::TempDir;
using testing::ExpectQpdfFindsNoProblem;
using testing::WithoutMupdfBuildNotice;

// Mean absolute difference per sample a JPEG page at quality 80 may show against its source
// (gradients and flat boxes; measured 0.75 to 1.6), and the largest single difference at a
// sharp edge, where 2 x 2 chroma sampling blurs colour (measured 38 to 51).
constexpr double kJpegMeanTolerance = 2.0;
constexpr int kJpegMaxTolerance = 64;

// A page picture and the compression mode it is written with.
struct Page {
    TPageBitmap bitmap;
    std::uint8_t compression;
};

// Adds each page as an image page on US Letter paper with its own compression mode. It then saves
// with a few information strings and a zero date, which means the current time, and finishes the
// file before outside tools read it.
std::string WriteDocument(const TempDir& dir, const std::string& name, std::vector<Page>& pages) {
    TPDFBuilder builder;
    for (Page& page : pages) {
        TImageParams params;
        params.SetPdfPaperSize(imaging::PdfPaperUSLetter);
        params.PdfCompressionMode = page.compression;
        builder.AddImagePage(page.bitmap, params, {});
    }
    const std::string path = dir.file(name);
    platform::FileStream out(path, platform::FileMode::Create);
    builder.SaveToStream(out, {"Title", "", "", "", "Pagimo tests", ""}, {});
    out.finish();
    return path;
}

// A binary PBM (P4) or PPM (P6) as pdfimages writes them, as a page bitmap.
TPageBitmap ReadNetpbm(const std::string& path) {
    const std::string bytes = readFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height;
    // P6 has a maximum-value field after the size; P4 does not.
    if (magic == "P6") in >> maxValue;
    in.get();  // the single white space before the data
    // tellg now points at the first data byte.
    const std::string data = bytes.substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_TRUE(magic == "P4" || magic == "P6") << path;
    const bool bilevel = magic == "P4";
    TPageBitmap bitmap(width, height, bilevel ? imaging::pf1g : imaging::pf24RGB);
    const std::size_t rowBytes = bilevel ? (static_cast<std::size_t>(width) + 7) / 8 : 3 * static_cast<std::size_t>(width);
    EXPECT_EQ(data.size(), rowBytes * static_cast<std::size_t>(height)) << path;
    // A size mismatch returns an empty bitmap after the failed check, so the copy below never
    // reads past the data.
    if (data.size() != rowBytes * static_cast<std::size_t>(height)) return {};
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint8_t*>(data.data()) + static_cast<std::size_t>(y) * rowBytes;
        std::uint8_t* out = bitmap.Scanline(y);
        // PBM bits are inverted because pf1g uses 1 for white. PPM triples are reversed into
        // pf24RGB's blue, green, red memory order: i - i % 3 + 2 - i % 3 maps a pixel's offsets 0,
        // 1, 2 to 2, 1, 0, so i = 3 reads 5 and i = 5 reads 3.
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[i] = bilevel ? static_cast<std::uint8_t>(~row[i]) : row[i - i % 3 + 2 - i % 3];  // PBM: 1 is black
    }
    return bitmap;
}

// The images of the document as each reader decodes them, in document order.
struct Decoded {
    std::vector<TPageBitmap> poppler, mupdf;
};

// Sorting by name keeps the readers' numbered files in numeric order as long as the numbers have
// equal width.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

Decoded DecodeImages(const TempDir& dir, const std::string& pdf) {
    Decoded decoded;
    std::string output;
    // With no format option, pdfimages writes PBM and PPM files, which ReadNetpbm reads; any
    // output counts as a reader complaint.
    EXPECT_EQ(runCommand("pdfimages '" + pdf + "' '" + dir.file("poppler") + "'", &output), 0) << output;
    EXPECT_EQ(output, "");
    for (const std::string& file : FilesStartingWith(dir.path(), "poppler-")) decoded.poppler.push_back(ReadNetpbm(file));
    // mutool extract writes into the current folder, hence the cd. Its files are loaded with the
    // program's own image reader.
    EXPECT_EQ(runCommand("cd '" + dir.path() + "' && mutool extract '" + pdf + "'", &output), 0) << output;
    for (const std::string& file : FilesStartingWith(dir.path(), "image-"))
        imaging::ReadImageFile(file, [&](imaging::TLoadedPage&& page) { decoded.mupdf.push_back(std::move(page.Bitmap)); });
    return decoded;
}

// Colour pixels are judged by their middle sample, which is green in both layouts, and gray and
// colour both split at 128. A reader that decodes a bilevel image to gray or colour is therefore
// still compared pixel by pixel.
bool IsBlack(const TPageBitmap& bitmap, std::int32_t x, std::int32_t y) {
    const std::uint8_t* row = bitmap.Scanline(y);
    switch (bitmap.PixelFormat()) {
    case imaging::pf1g: return (row[x >> 3] & (0x80 >> (x & 7))) == 0;
    case imaging::pf8g: return row[x] < 128;
    default: return row[3 * x + 1] < 128;
    }
}

// Counts rows with at least one differing pixel, leaving each row at its first difference, so a
// failure shows how many rows are wrong.
void ExpectSameBits(const TPageBitmap& decoded, const TPageBitmap& page) {
    ASSERT_EQ(decoded.Width(), page.Width());
    ASSERT_EQ(decoded.Height(), page.Height());
    int wrongRows = 0;
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        for (std::int32_t x = 0; x < page.Width(); ++x) {
            if (IsBlack(decoded, x, y) != IsBlack(page, x, y)) {
                ++wrongRows;
                break;
            }
        }
    }
    EXPECT_EQ(wrongRows, 0);
}

// The mean runs over width times height times 3 samples, and the largest single difference is
// checked separately. Lossless cases pass 0 and 0, which demands identical samples.
void ExpectColourWithin(const TPageBitmap& decoded, const TPageBitmap& page, double meanTolerance, int maxTolerance) {
    ASSERT_EQ(decoded.PixelFormat(), imaging::pf24RGB);
    ASSERT_EQ(decoded.Width(), page.Width());
    ASSERT_EQ(decoded.Height(), page.Height());
    double total = 0;
    int largest = 0;
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        for (std::int32_t i = 0; i < 3 * page.Width(); ++i) {
            const int difference = std::abs(decoded.Scanline(y)[i] - page.Scanline(y)[i]);
            total += difference;
            largest = std::max(largest, difference);
        }
    }
    EXPECT_LE(total / (3.0 * page.Width() * page.Height()), meanTolerance);
    EXPECT_LE(largest, maxTolerance);
}

// Rendering at 20 dpi keeps the runs short while still drawing every page. Both renderers must
// stay silent, apart from mupdf's build notice.
void ExpectRenderersQuiet(const TempDir& dir, const std::string& pdf) {
    std::string output;
    EXPECT_EQ(runCommand("pdftoppm -r 20 '" + pdf + "' '" + dir.file("render") + "'", &output), 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_EQ(runCommand("mutool draw -q -r 20 -o '" + dir.file("mupdf-%d.png") + "' '" + pdf + "'", &output), 0)
        << output;
    EXPECT_EQ(WithoutMupdfBuildNotice(output), "");
}

// Writes the pages as one document, lets every reader check it, and compares each reader's
// decoded images with the pages.
void ExpectReadersAgree(std::vector<Page>& pages,
                        const std::function<void(const TPageBitmap& decoded, const TPageBitmap& page)>& expectSame) {
    TempDir dir;
    const std::string pdf = WriteDocument(dir, "pages.pdf", pages);
    ExpectQpdfFindsNoProblem(pdf);
    ExpectRenderersQuiet(dir, pdf);
    const Decoded decoded = DecodeImages(dir, pdf);
    // Each page holds one image, so each reader must return exactly one bitmap per page, in page
    // order.
    ASSERT_EQ(decoded.poppler.size(), pages.size());
    ASSERT_EQ(decoded.mupdf.size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        expectSame(decoded.poppler[i], pages[i].bitmap);
        expectSame(decoded.mupdf[i], pages[i].bitmap);
    }
}

class BilevelReaders : public ::testing::TestWithParam<std::uint8_t> {};

// Runs for every compression mode. With JPEG too, each decoded page must split into the same black
// and white pixels.
TEST_P(BilevelReaders, DecodeToThePageBits) {
    std::vector<Page> pages;
    pages.push_back({testing::BilevelPage(1275, 1650), GetParam()});  // Letter at 150 dpi
    pages.push_back({testing::BilevelPage(301, 157, 3), GetParam()}); // odd width: padding bits
    ExpectReadersAgree(pages, ExpectSameBits);
}

INSTANTIATE_TEST_SUITE_P(EveryCompression, BilevelReaders,
                         ::testing::Values(imaging::PdfCompressNone, imaging::PdfCompressRunLength,
                                           imaging::PdfCompressG4, imaging::PdfCompressG3TwoD,
                                           imaging::PdfCompressJpeg, imaging::PdfCompressLzw));

// A compression mode, with the mean and the largest per-sample difference a decoded page may show.
struct ColourCase {
    std::uint8_t compression;
    double meanTolerance;
    int maxTolerance;
};

class ColourReaders : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourReaders, DecodeToThePageColours) {
    std::vector<Page> pages;
    pages.push_back({testing::ColourPage(425, 550), GetParam().compression});
    // A second page with odd dimensions and another seed.
    pages.push_back({testing::ColourPage(121, 77, 2), GetParam().compression});
    const ColourCase tolerance = GetParam();
    ExpectReadersAgree(pages, [&](const TPageBitmap& decoded, const TPageBitmap& page) {
        ExpectColourWithin(decoded, page, tolerance.meanTolerance, tolerance.maxTolerance);
    });
}

// Lossless modes must give back every sample exactly; only JPEG gets tolerances.
INSTANTIATE_TEST_SUITE_P(EveryCompression, ColourReaders,
                         ::testing::Values(ColourCase{imaging::PdfCompressNone, 0, 0},
                                           ColourCase{imaging::PdfCompressRunLength, 0, 0},
                                           ColourCase{imaging::PdfCompressLzw, 0, 0},
                                           ColourCase{imaging::PdfCompressJpeg, kJpegMeanTolerance, kJpegMaxTolerance}));

// Covers three named paper sizes and a page sized to its own image. PdfPaperWidth 0 with margin 5
// turns the 300 by 200 image into 310 by 210 points, as the test expects, with 5 points on each
// side.
TEST(PdfReaders, PdfinfoShowsEveryPageSize) {
    TempDir dir;
    TPDFBuilder builder;
    // No paper name follows the Legal size, so its expected text ends at the line break.
    const std::pair<std::uint8_t, const char*> papers[] = {{imaging::PdfPaperUSLetter, "612 x 792 pts (letter)"},
                                                           {imaging::PdfPaperUSLegal, "612 x 1008 pts\n"},
                                                           {imaging::PdfPaperA4, "595 x 842 pts (A4)"}};
    for (const auto& [paper, text] : papers) {
        TImageParams params;
        params.SetPdfPaperSize(paper);
        builder.AddImagePage(testing::BilevelPage(200, 300), params, {});
    }
    TImageParams ownSize;
    ownSize.PdfPaperWidth = 0;
    ownSize.PdfMargin = 5;
    builder.AddImagePage(testing::ColourPage(300, 200), ownSize, {});
    const std::string pdf = dir.file("sizes.pdf");
    {
        platform::FileStream out(pdf, platform::FileMode::Create);
        builder.SaveToStream(out, {}, {});
        out.finish();
    }
    std::string output;
    // -f 1 -l 4 makes pdfinfo print a size line for each of the four pages, and tr squeezes its
    // padded spaces so the lines match as single-spaced text.
    ASSERT_EQ(runCommand("pdfinfo -f 1 -l 4 '" + pdf + "' | tr -s ' '", &output), 0) << output;
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(output.find("Page " + std::to_string(i + 1) + " size: " + papers[i].second), std::string::npos)
            << output;
    EXPECT_NE(output.find("Page 4 size: 310 x 210 pts"), std::string::npos) << output;
    EXPECT_NE(output.find("Pages: 4"), std::string::npos) << output;
    EXPECT_NE(output.find("PDF version: 1.4"), std::string::npos) << output;
    ExpectQpdfFindsNoProblem(pdf);
    ExpectRenderersQuiet(dir, pdf);
}

}  // namespace
}  // namespace pagimo::pdf
