// Pages fed sideways or upside down come back upright through the cleaning steps, by Tesseract's
// orientation detection; pages it cannot read, pictures and blank paper, are left as they are.

#include "clean/clean_page.h"
#include "clean/drawn_pages.h"
#include "clean/upright.h"
#include "drawn/text_page.h"
#include "ocr/ocr_error.h"
#include "ocr/recognizer.h"
#include "ocr/orientation.h"
#include "support/temp_dir.h"

#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace pagimo::clean::testing {
namespace {

using imaging::TPageBitmap;

constexpr int kDpi = 300;

TCleanSteps uprightOnly() {
    TCleanSteps steps;
    steps.Upright = true;
    return steps;
}

// Turned by Qt, whose positive turn is clockwise on the page, as a sheet fed `quarterTurns`
// quarters clockwise lies.
TPageBitmap fedTurned(const TPageBitmap& page, int quarterTurns) {
    return ToPage(ToImage(page).transformed(QTransform().rotate(90.0 * quarterTurns)), page.PixelFormat());
}

// The engine's view, printed so the confidence threshold can be weighed against the set.
void printDetection(const char* what, const std::optional<ocr::TOrientation>& found) {
    if (found)
        std::printf("orientation %-28s turns %d confidence %6.2f\n", what, found->ClockwiseTurns, found->Confidence);
    else
        std::printf("orientation %-28s no text found\n", what);
}

TPageBitmap prose(std::uint32_t seed, imaging::TPixelFormat format) {
    return ocr::testing::DrawProsePage(seed, format).Bitmap;
}

TPageBitmap text(const std::vector<ocr::testing::TParagraph>& paragraphs, imaging::TPixelFormat format) {
    return ocr::testing::DrawText(paragraphs, kLetterWidth, kLetterHeight, format).Bitmap;
}

// Two lines, where the engine has the least text it is sure of.
TPageBitmap note(imaging::TPixelFormat format) {
    return text({{10, "Monsieur, nous avons bien reçu votre courrier du douze mars et vous en remercions "
                      "vivement. Nous revenons vers vous au plus vite."}},
                format);
}

// Lines that read the same turned half round: the engine is unsure, and sometimes wrong.
TPageBitmap symmetric(imaging::TPixelFormat format) {
    return text({{14, "NOON SOS OHIO XOX HIH OXO NOON SOS OHIO XOX HIH OXO SOS NOON"},
                 {14, "101 808 1881 80 08 1001 8118 181 818 1008001 11 88 0 8 1"}},
                format);
}

TPageBitmap picture(imaging::TPixelFormat format) {
    const auto shapes = [](QImage& image) {
        QPainter painter(&image);
        QLinearGradient ramp(0, 0, kLetterWidth, kLetterHeight);
        ramp.setColorAt(0, QColor(30, 60, 120));
        ramp.setColorAt(1, QColor(230, 200, 90));
        painter.fillRect(200, 300, 2150, 1400, ramp);
        painter.setBrush(QColor(180, 40, 40));
        painter.drawEllipse(400, 1900, 900, 900);
        painter.setBrush(QColor(20, 20, 20));
        painter.drawRect(1500, 2000, 700, 1000);
    };
    return Painted({shapes}, format);
}

TPageBitmap blank(imaging::TPixelFormat format) { return Painted({}, format); }

struct TFedCase {
    std::string name;
    std::function<TPageBitmap(imaging::TPixelFormat)> draw;
    imaging::TPixelFormat format;
    bool readable;  // else it is to be left as it lies
};

void PrintTo(const TFedCase& c, std::ostream* out) { *out << c.name; }

class UprightFed : public ::testing::TestWithParam<TFedCase> {};

// Each page fed all four ways, through the cleaning steps as a worker runs them.
TEST_P(UprightFed, ReadablePagesComeBackUprightTheOthersAreLeft) {
    const TFedCase& c = GetParam();
    const TUprightFinder finder = MakeUprightFinder();
    ocr::TOrientationFinder engine;
    const TPageBitmap upright = c.draw(c.format);
    for (int fed = 0; fed < 4; ++fed) {
        const std::string name = c.name + " fed " + std::to_string(fed * 90);
        SCOPED_TRACE(name);
        TPageBitmap page = fedTurned(upright, fed);
        const TPageBitmap before = page;
        printDetection(name.c_str(), engine.Detect(page, kDpi));
        const TCleanReport report = CleanPage(page, kDpi, uprightOnly(), finder);
        EXPECT_EQ(report.QuarterTurns, c.readable ? (4 - fed) % 4 : 0);
        EXPECT_EQ(page.PixelFormat(), c.format);
        EXPECT_TRUE(page.SameContent(c.readable ? upright : before));
    }
}

const auto proseSeed = [](std::uint32_t seed) { return [seed](imaging::TPixelFormat format) { return prose(seed, format); }; };

INSTANTIATE_TEST_SUITE_P(Pages, UprightFed,
                         ::testing::Values(TFedCase{"prose_1_bit", proseSeed(1), imaging::pf1g, true},
                                           TFedCase{"prose_grey", proseSeed(2), imaging::pf8g, true},
                                           TFedCase{"prose_colour", proseSeed(3), imaging::pf24RGB, true},
                                           TFedCase{"other_prose_1_bit", proseSeed(4), imaging::pf1g, true},
                                           TFedCase{"other_prose_grey", proseSeed(5), imaging::pf8g, true},
                                           TFedCase{"other_prose_colour", proseSeed(6), imaging::pf24RGB, true},
                                           TFedCase{"note_1_bit", note, imaging::pf1g, true},
                                           TFedCase{"note_colour", note, imaging::pf24RGB, true},
                                           TFedCase{"symmetric_lines", symmetric, imaging::pf1g, false},
                                           TFedCase{"picture_colour", picture, imaging::pf24RGB, false},
                                           TFedCase{"picture_1_bit", picture, imaging::pf1g, false},
                                           TFedCase{"blank_grey", blank, imaging::pf8g, false},
                                           TFedCase{"blank_1_bit", blank, imaging::pf1g, false}),
                         [](const ::testing::TestParamInfo<TFedCase>& info) { return info.param.name; });

TEST(Upright, PagesOfAnyResolutionAndSizeAreRead) {
    ocr::TOrientationFinder engine;
    const TPageBitmap upright = prose(8, imaging::pf1g);
    // Scanners that say nothing of their resolution give 0; the page is taken as 300 dpi.
    EXPECT_EQ(engine.ClockwiseTurns(fedTurned(upright, 1), 0), 3);
    // A finer scan is halved first, a colour one made grey.
    for (const imaging::TPixelFormat format : {imaging::pf1g, imaging::pf24RGB}) {
        const QImage fine = ToImage(fedTurned(prose(8, format), 3)).scaled(2 * upright.Height(), 2 * upright.Width());
        EXPECT_EQ(engine.ClockwiseTurns(ToPage(fine, format), 2 * kDpi), 1) << format;
    }
    for (const int side : {1, 2, 3, 15, 16, 17, 40}) {
        TPageBitmap tiny = upright;
        tiny.Crop(0, 0, side, side);
        EXPECT_EQ(engine.ClockwiseTurns(tiny, kDpi), std::nullopt) << side;
    }
    EXPECT_THROW(engine.Detect(TPageBitmap(), kDpi), ocr::TRecognitionError);
}

// The engine takes its data from TESSDATA_PREFIX; a folder without osd.traineddata stands for a
// machine where tesseract-ocr-osd is not installed.
TEST(Upright, MissingOrientationDataNamesItsPackage) {
    pagimo::testing::TempDir data;
    const std::filesystem::path installed = ocr::TRecognizer("fra").DataFolder();
    std::filesystem::create_symlink(installed / "fra.traineddata", std::filesystem::path(data.path()) / "fra.traineddata");
    std::optional<std::string> previous;
    if (const char* old = std::getenv("TESSDATA_PREFIX")) previous = old;
    setenv("TESSDATA_PREFIX", data.path().c_str(), 1);
    try {
        MakeUprightFinder();
        ADD_FAILURE() << "an engine started without orientation data";
    } catch (const ocr::TMissingLanguage& missing) {
        EXPECT_EQ(missing.Language(), "osd");
        EXPECT_EQ(missing.Package(), "tesseract-ocr-osd");
    }
    if (previous)
        setenv("TESSDATA_PREFIX", previous->c_str(), 1);
    else
        unsetenv("TESSDATA_PREFIX");
}

}  // namespace
}  // namespace pagimo::clean::testing
