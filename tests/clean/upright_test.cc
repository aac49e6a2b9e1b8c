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
#include <optional>
#include <string>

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

const char* formatName(imaging::TPixelFormat format) {
    return format == imaging::pf1g ? "1-bit" : format == imaging::pf8g ? "grey" : "colour";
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

// A note of two lines, where the engine has the least text it is sure of.
TPageBitmap note(std::uint32_t, imaging::TPixelFormat format) {
    return ocr::testing::DrawText({{10, "Monsieur, nous avons bien reçu votre courrier du douze mars et vous en "
                                        "remercions vivement. Nous revenons vers vous au plus vite."}},
                                  kLetterWidth, kLetterHeight, format)
        .Bitmap;
}

struct TFedCase {
    const char* name;
    TPageBitmap (*draw)(std::uint32_t seed, imaging::TPixelFormat format);
    std::uint32_t seed;
    imaging::TPixelFormat format;
};

TEST(Upright, TextPagesFedAnyWayComeBackUpright) {
    const TUprightFinder finder = MakeUprightFinder();
    ocr::TOrientationFinder engine;
    const TFedCase cases[] = {{"prose", prose, 1, imaging::pf1g},   {"prose", prose, 2, imaging::pf8g},
                              {"prose", prose, 3, imaging::pf24RGB}, {"prose", prose, 4, imaging::pf1g},
                              {"prose", prose, 5, imaging::pf8g},    {"prose", prose, 6, imaging::pf24RGB},
                              {"note", note, 0, imaging::pf1g},      {"note", note, 0, imaging::pf24RGB}};
    for (const TFedCase& c : cases) {
        const TPageBitmap upright = c.draw(c.seed, c.format);
        for (int fed = 0; fed < 4; ++fed) {
            const std::string name = std::string(c.name) + " " + formatName(c.format) + " " + std::to_string(c.seed) +
                                     " fed " + std::to_string(fed * 90);
            SCOPED_TRACE(name);
            TPageBitmap page = fedTurned(upright, fed);
            printDetection(name.c_str(), engine.Detect(page, kDpi));
            const TCleanReport report = CleanPage(page, kDpi, uprightOnly(), finder);
            EXPECT_EQ(report.QuarterTurns, (4 - fed) % 4);
            EXPECT_EQ(page.PixelFormat(), c.format);
            EXPECT_TRUE(page.SameContent(upright));
        }
    }
}

TEST(Upright, PagesItCannotTellAreLeftAlone) {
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
    // Lines that read the same turned half round: the engine is unsure, and sometimes wrong.
    const auto symmetric = [](QImage& image) {
        const ocr::testing::TTextPage text = ocr::testing::DrawText(
            {{14, "NOON SOS OHIO XOX HIH OXO NOON SOS OHIO XOX HIH OXO SOS NOON"},
             {14, "101 808 1881 80 08 1001 8118 181 818 1008001 11 88 0 8 1"}},
            kLetterWidth, kLetterHeight, imaging::pf8g);
        QPainter(&image).drawImage(0, 0, ToImage(text.Bitmap));
    };
    struct TCase {
        const char* name;
        TLayers layers;
        imaging::TPixelFormat format;
    };
    const TCase cases[] = {
        {"picture colour", {shapes}, imaging::pf24RGB},
        {"picture 1-bit", {shapes}, imaging::pf1g},
        {"symmetric lines", {symmetric}, imaging::pf1g},
        {"blank grey", {}, imaging::pf8g},
        {"blank 1-bit", {}, imaging::pf1g},
    };
    const TUprightFinder finder = MakeUprightFinder();
    ocr::TOrientationFinder engine;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int fed = 0; fed < 4; ++fed) {
            TPageBitmap page = fedTurned(Painted(c.layers, c.format), fed);
            const TPageBitmap before = page;
            printDetection((std::string(c.name) + " fed " + std::to_string(fed * 90)).c_str(), engine.Detect(page, kDpi));
            const TCleanReport report = CleanPage(page, kDpi, uprightOnly(), finder);
            EXPECT_EQ(report.QuarterTurns, 0);
            EXPECT_TRUE(page.SameContent(before));
        }
    }
}

TEST(Upright, PagesOfAnyResolutionAndSizeAreRead) {
    ocr::TOrientationFinder engine;
    const TPageBitmap upright = prose(8, imaging::pf1g);
    // Scanners that say nothing of their resolution give 0; the page is taken as 300 dpi.
    EXPECT_EQ(engine.ClockwiseTurns(fedTurned(upright, 1), 0), 3);
    // A finer scan is halved first.
    const QImage fine = ToImage(fedTurned(upright, 3)).scaled(2 * upright.Height(), 2 * upright.Width());
    EXPECT_EQ(engine.ClockwiseTurns(ToPage(fine, imaging::pf1g), 2 * kDpi), 1);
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
