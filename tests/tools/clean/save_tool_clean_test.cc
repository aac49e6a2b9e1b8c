// pagimo-save's cleaning options on drawn Letter pages at 300 dpi, the results read back by
// poppler, qpdf and libtiff: a slanted page comes back straight, a page on a black backing is
// cut to its paper, blank pages are left out or binned in order, and colour pages without colour
// are written as Group 4 or grey JPEG.

#include "clean/deskew.h"
#include "clean/drawn_layers.h"
#include "clean/drawn_pages.h"
#include "drawn/text_page.h"
#include "imaging/image_reader.h"
#include "tiff/tiff_test_pages.h"
#include "tools/save_tool_run.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

namespace pagimo::clean::testing {
namespace {

using imaging::TPageBitmap;
using pagimo::testing::Quoted;
using pagimo::testing::RunSaveTool;
using pagimo::testing::TempDir;
using pagimo::testing::TToolRun;

// Each test gets its own TempDir. Inputs are written there as PNM files and outputs go next to
// them, so file names repeat freely across tests.
class SaveToolCleanTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return m_dir.file(name); }
    // The page written as NAME.pnm; the quoted path.
    std::string page(const std::string& name, const TPageBitmap& bitmap) const {
        // The bitmap is written before the path is returned, so the file exists by the time the
        // tool runs.
        WritePnm(bitmap, file(name + ".pnm"));
        return Quoted(file(name + ".pnm"));
    }
    TempDir m_dir;
};

// The images of a PDF as poppler extracts them, read back as grey pages.
std::vector<TPageBitmap> greyImages(const std::string& pdf, const std::string& folder) {
    std::string output;
    // pdfimages must succeed. A failure is recorded but does not stop the test, and the reading
    // below then finds no images.
    EXPECT_EQ(pagimo::testing::runCommand("pdfimages -png " + Quoted(pdf) + " " + Quoted(folder + "/image"), &output), 0)
        << output;
    std::vector<TPageBitmap> pages;
    // pdfimages numbers its images image-000.png, image-001.png, and so on. Reading stops at the
    // first number that is missing.
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/image-%03d.png", i);
        if (!std::filesystem::exists(folder + name)) return pages;
        imaging::ReadImageFile(folder + name, [&](imaging::TLoadedPage&& loaded) {
            // Every image is converted to pf8g, so callers compare grey with grey whatever format
            // poppler wrote.
            loaded.Bitmap.ConvertTo(imaging::pf8g);
            pages.push_back(std::move(loaded.Bitmap));
        });
        // Each image is deleted once read, so a later call using the same folder cannot pick up
        // images from an earlier document.
        std::filesystem::remove(folder + name);
    }
}

// A page turned 4 degrees comes back with 4 degrees of skew without --deskew, and within 0.2 of
// level with it.
TEST_F(SaveToolCleanTest, DeskewStraightensASlantedPage) {
    constexpr double kSlant = 4.0;
    const std::string input = page("slanted", Turned(ocr::testing::DrawProsePage(3, imaging::pf1g).Bitmap, kSlant));
    struct Case {
        const char* options;
        double slantLeft;
    };
    for (const Case& c : {Case{"", kSlant}, Case{"--deskew", 0.0}}) {
        const TToolRun run = RunSaveTool(std::string(c.options) + " " + Quoted(file("o.pdf")) + " " + input);
        ASSERT_EQ(run.Status, 0) << c.options << ": " << run.Output;
        const std::vector<TPageBitmap> saved = greyImages(file("o.pdf"), m_dir.path());
        ASSERT_EQ(saved.size(), 1u) << c.options;
        // A missing measurement fails the case outright, since there would be no skew to compare.
        const std::optional<double> skew = MeasureSkew(saved[0]);
        ASSERT_TRUE(skew.has_value()) << c.options;
        EXPECT_NEAR(*skew, c.slantLeft, 0.2) << c.options;
    }
}

TEST_F(SaveToolCleanTest, CropBordersCutsThePageToThePaper) {
    // A 2200 x 3050 sheet at (150, 100) on a Letter canvas; with --crop-borders the saved image
    // must be within 4 pixels of this size.
    const QRect paper(150, 100, 2200, 3050);
    const TLayer onBlackBacking = [&](QImage& image) {
        QPainter painter(&image);
        // Near-black backing around near-white paper gives the crop a sharp edge to find.
        painter.fillRect(image.rect(), QColor(20, 20, 20));
        painter.fillRect(paper, QColor(248, 248, 248));
        const QImage prose = ToImage(ocr::testing::DrawProsePage(4, imaging::pf8g).Bitmap);
        // Darken keeps the darker of paper and prose at each pixel, so the prose's white does not
        // lighten the paper while its ink still shows.
        painter.setCompositionMode(QPainter::CompositionMode_Darken);
        // The prose is drawn 100 pixels inside the paper on every side, so no ink touches the
        // paper's edge.
        painter.drawImage(paper.adjusted(100, 100, -100, -100), prose, prose.rect().adjusted(0, 0, -500, -500));
    };
    const std::string input = page("backed", Painted({onBlackBacking}, imaging::pf8g));
    struct Case {
        const char* options;
        int width, height;
    };
    // Without the option the image keeps the full Letter canvas size.
    for (const Case& c :
         {Case{"", kLetterWidth, kLetterHeight}, Case{"--crop-borders", paper.width(), paper.height()}}) {
        const TToolRun run = RunSaveTool(std::string(c.options) + " " + Quoted(file("o.pdf")) + " " + input);
        ASSERT_EQ(run.Status, 0) << c.options << ": " << run.Output;
        const auto images = pagimo::testing::ListPdfImages(file("o.pdf"));
        ASSERT_EQ(images.size(), 1u) << c.options;
        EXPECT_NEAR(images[0].Width, c.width, 4) << c.options;
        EXPECT_NEAR(images[0].Height, c.height, 4) << c.options;
    }
}

// The text is read from the page as cleaned: read before the crop, it would not fit the picture
// and the document would carry none.
TEST_F(SaveToolCleanTest, TextIsReadAfterCleaning) {
    const ocr::testing::TTextPage prose = ocr::testing::DrawProsePage(2, imaging::pf8g);
    const TLayer onBlackBacking = [&](QImage& image) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(20, 20, 20));
        const QImage paper = ToImage(prose.Bitmap);
        painter.drawImage(QRect(100, 100, kLetterWidth - 200, kLetterHeight - 200), paper,
                          QRect(100, 100, kLetterWidth - 200, kLetterHeight - 200));
    };
    const std::string input = page("backed", Painted({onBlackBacking}, imaging::pf8g));
    // Cropping and text recognition run together in a single call, so the recognised words must
    // line up with the cropped image.
    const TToolRun run = RunSaveTool("--crop-borders --ocr=eng " + Quoted(file("o.pdf")) + " " + input);
    ASSERT_EQ(run.Status, 0) << run.Output;
    const auto images = pagimo::testing::ListPdfImages(file("o.pdf"));
    ASSERT_EQ(images.size(), 1u);
    // An image narrower than Letter by more than 150 pixels shows that the crop took place before
    // the text was laid over the image.
    EXPECT_LT(images[0].Width, kLetterWidth - 150);
    const std::vector<std::string> read =
        ocr::testing::WordsOf(pagimo::testing::ReaderOutput("pdftotext " + Quoted(file("o.pdf")) + " -"));
    const std::vector<std::string> drawn = ocr::testing::WordsOf(prose.Words);
    // More than half the drawn words must come back, and fewer than a fifth may be wrong; for 100
    // drawn words that means over 50 read and under 20 errors.
    ASSERT_GT(read.size(), drawn.size() / 2) << run.Output;
    EXPECT_LT(ocr::testing::WordErrors(drawn, read), drawn.size() / 5);
}

// Compares Width() bytes per row, which covers whole rows only for one-byte-per-pixel pages such
// as the pf8g images compared here.
bool samePixels(const TPageBitmap& a, const TPageBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    // Only Width() bytes are compared, so any padding at the end of a row is ignored.
    for (int y = 0; y < a.Height(); ++y)
        if (!std::equal(a.Scanline(y), a.Scanline(y) + a.Width(), b.Scanline(y))) return false;
    return true;
}

// Pages fed sideways and upside down come back as they were written, to the bit.
TEST_F(SaveToolCleanTest, UprightTurnsPagesBack) {
    const TPageBitmap upright = ocr::testing::DrawProsePage(8, imaging::pf1g).Bitmap;
    std::string inputs;
    // Inputs are turned by 0, 1, 2 and 3 quarter turns clockwise and passed in that order.
    for (int quarterTurns = 0; quarterTurns < 4; ++quarterTurns) {
        TPageBitmap fed = upright;
        for (int i = 0; i < quarterTurns; ++i) fed.Rotate90Clockwise();
        inputs += " " + page("fed" + std::to_string(quarterTurns), fed);
    }
    const TToolRun run = RunSaveTool("--upright " + Quoted(file("o.pdf")) + inputs);
    ASSERT_EQ(run.Status, 0) << run.Output;
    // pdfimages output is read back as grey, so the pf1g original is converted to pf8g before the
    // bit-exact comparison.
    TPageBitmap expected = upright;
    expected.ConvertTo(imaging::pf8g);
    const std::vector<TPageBitmap> saved = greyImages(file("o.pdf"), m_dir.path());
    // All four pages must match the same upright page, so a page left sideways or turned the wrong
    // way fails on its index.
    ASSERT_EQ(saved.size(), 4u);
    for (std::size_t i = 0; i < saved.size(); ++i) EXPECT_TRUE(samePixels(saved[i], expected)) << "fed turned " << i;
}

// Pages in a document, by the reader of its format; -1 when it cannot be read.
int pageCount(const std::string& path) {
    // Every output not ending in ".pdf" is read as TIFF, including upper-case names such as
    // "o.TIF".
    if (path.ends_with(".pdf")) {
        std::string output;
        // A PDF that qpdf rejects counts as unreadable. Otherwise the page count is the number of
        // images, one per page in these tests.
        if (pagimo::testing::runCommand("qpdf --check " + Quoted(path), &output) != 0) return -1;
        return static_cast<int>(pagimo::testing::ListPdfImages(path).size());
    }
    const auto file = tiff::test_pages::ReadWithLibTiff(path);
    // Any libtiff message other than the fax-options notice counts the file as unreadable, as does
    // a file that fails to open.
    return file.Opened && file.Messages.empty() ? static_cast<int>(file.Pages.size()) : -1;
}

// A scanned blank: white paper with dust.
TPageBitmap blankPage() {
    return Painted({[](QImage& image) {
                       // The fixed seed gives the same dust on every run, so the blank detection
                       // sees identical pages each time.
                       std::mt19937 random(8);
                       // Ranges end 3 short of the page size, so each 2 x 2 dot lies fully on the
                       // page.
                       std::uniform_int_distribution<int> x(0, kLetterWidth - 3), y(0, kLetterHeight - 3);
                       QPainter painter(&image);
                       for (int i = 0; i < 40; ++i) painter.fillRect(x(random), y(random), 2, 2, Qt::black);
                   }},
                   imaging::pf8g);
}

// Each case feeds text, blank, text, blank. The output must hold the 2 text pages and the bin must
// hold the 2 blanks, reported in the order fed.
TEST_F(SaveToolCleanTest, BlankPagesAreLeftOutOrBinnedInOrder) {
    const TPageBitmap blank = blankPage();
    const std::string text = page("text", ocr::testing::DrawProsePage(6, imaging::pf8g).Bitmap);
    const std::string blankA = page("blankA", blank), blankB = page("blankB", blank);
    // The same text file appears twice, so the output can only have 2 pages if both copies are
    // kept.
    const std::string mixed = " " + text + " " + blankA + " " + text + " " + blankB;
    struct Case {
        const char* options;
        const char* output;
        const char* bin;
        std::vector<std::string> said;
    };
    // The TIFF case uses an upper-case extension, and its bin name carries that extension through
    // unchanged.
    const Case cases[] = {
        {"--blank=drop", "o.pdf", "o-blank.pdf", {"pagimo-save: 2 blank pages left out\n"}},
        {"--blank=bin",
         "o.pdf",
         "o-blank.pdf",
         {"blank page \"" + file("blankA.pnm") + ", page 1\" put in \"" + file("o-blank.pdf") + "\"\n",
          "blank page \"" + file("blankB.pnm") + ", page 1\" put in \"" + file("o-blank.pdf") + "\"\n"}},
        {"--blank=bin", "o.TIF", "o-blank.TIF", {"blankA.pnm, page 1", "blankB.pnm, page 1"}},
    };
    for (const Case& c : cases) {
        // The bin is removed first, so the exists check reflects this run and not an earlier case.
        std::filesystem::remove(file(c.bin));
        const TToolRun run = RunSaveTool(std::string(c.options) + " " + Quoted(file(c.output)) + mixed);
        ASSERT_EQ(run.Status, 0) << c.options << ": " << run.Output;
        EXPECT_EQ(pageCount(file(c.output)), 2) << c.options;
        // Each search starts where the previous message was found, so the messages must appear in
        // the listed order.
        std::size_t at = 0;
        for (const std::string& said : c.said) {
            at = run.Output.find(said, at);
            EXPECT_NE(at, std::string::npos) << c.options << ": " << said << " in\n" << run.Output;
        }
        // Only the bin mode may create a bin file. The drop mode must leave none.
        const bool binned = std::string(c.options) == "--blank=bin";
        EXPECT_EQ(std::filesystem::exists(file(c.bin)), binned) << c.options;
        if (binned) {
            EXPECT_EQ(pageCount(file(c.bin)), 2) << c.options;
        }
    }
}

// When every page is blank the run fails with the save error, writes no document and reports that.
// Only the bin mode keeps the pages.
TEST_F(SaveToolCleanTest, ABatchOfBlankPagesWritesNoDocument) {
    const std::string blank = page("blank", blankPage());
    for (const char* mode : {"drop", "bin"}) {
        // Cleared so that the bin mode's 2-page file cannot be seen by the drop run, where
        // pageCount must give -1.
        std::filesystem::remove(file("o-blank.pdf"));
        const TToolRun run =
            RunSaveTool("--blank=" + std::string(mode) + " " + Quoted(file("o.pdf")) + " " + blank + " " + blank);
        EXPECT_EQ(run.Status, pagimo::testing::kSaveToolSaveError) << mode << ": " << run.Output;
        EXPECT_NE(run.Output.find("every page is blank: \"" + file("o.pdf") + "\" was not written"), std::string::npos)
            << mode << ": " << run.Output;
        EXPECT_FALSE(std::filesystem::exists(file("o.pdf"))) << mode;
        // A missing bin reads as -1, because qpdf --check fails on it.
        EXPECT_EQ(pageCount(file("o-blank.pdf")), std::string(mode) == "bin" ? 2 : -1) << mode;
    }
    // A threshold above the text's share of ink takes a page of text for blank too.
    const std::string text = page("text", ocr::testing::DrawProsePage(6, imaging::pf8g).Bitmap);
    // At the default threshold the text page is kept, which shows that the failure below comes
    // only from the raised threshold.
    EXPECT_EQ(RunSaveTool("--blank=drop " + Quoted(file("o.pdf")) + " " + text).Status, 0);
    // A separate output name keeps this run from being judged by the file the run above wrote.
    EXPECT_EQ(RunSaveTool("--blank=drop --blank-threshold=60 " + Quoted(file("t.pdf")) + " " + text).Status,
              pagimo::testing::kSaveToolSaveError);
}

// Three RGB pages: plain text, text with a grey picture, and text with a coloured logo. All three
// carry tint and noise, so none is exactly grey.
TEST_F(SaveToolCleanTest, ColourAutoSavesPagesWithoutColourAsGroup4OrGreyJpeg) {
    const std::string inputs = " " + page("text", Painted({BlackText, TintAndNoise}, imaging::pf24RGB)) + " " +
                               page("picture", Painted({BlackText, GreyPicture, TintAndNoise}, imaging::pf24RGB)) +
                               " " + page("logo", Painted({BlackText, Logo, TintAndNoise}, imaging::pf24RGB));
    struct Case {
        const char* options;
        std::vector<std::string> colours, encodings;
        std::vector<std::uint16_t> tiffCompressions, tiffPhotometrics;
    };
    // TIFF Compression 7 is JPEG and 4 is CCITT Group 4. Photometric 6 is YCbCr, 0 is WhiteIsZero
    // and 1 is BlackIsZero. With --colour-auto only the logo page stays in colour.
    const Case cases[] = {
        {"", {"rgb", "rgb", "rgb"}, {"jpeg", "jpeg", "jpeg"}, {7, 7, 7}, {6, 6, 6}},
        {"--colour-auto", {"gray", "gray", "rgb"}, {"ccitt", "jpeg", "jpeg"}, {4, 7, 7}, {0, 1, 6}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RunSaveTool(std::string(c.options) + " " + Quoted(file("o.pdf")) + inputs).Status, 0) << c.options;
        std::string check;
        EXPECT_EQ(pagimo::testing::runCommand("qpdf --check " + Quoted(file("o.pdf")), &check), 0) << check;
        const auto images = pagimo::testing::ListPdfImages(file("o.pdf"));
        ASSERT_EQ(images.size(), 3u) << c.options;
        ASSERT_EQ(RunSaveTool(std::string(c.options) + " " + Quoted(file("o.tif")) + inputs).Status, 0) << c.options;
        const auto tiff = tiff::test_pages::ReadWithLibTiff(file("o.tif"));
        // Any libtiff message except the fax-options notice fails the case, including on the Group
        // 4 page.
        EXPECT_EQ(tiff.Messages, "");
        ASSERT_EQ(tiff.Pages.size(), 3u) << c.options;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(images[i].Colour, c.colours[i]) << c.options << " page " << i;
            EXPECT_EQ(images[i].Encoding, c.encodings[i]) << c.options << " page " << i;
            EXPECT_EQ(tiff.Pages[i].Compression, c.tiffCompressions[i]) << c.options << " page " << i;
            EXPECT_EQ(tiff.Pages[i].Photometric, c.tiffPhotometrics[i]) << c.options << " page " << i;
        }
    }
}

}  // namespace
}  // namespace pagimo::clean::testing
