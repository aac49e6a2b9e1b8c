// The steps chained: what each one finds reaches the page, a blank page is left untouched, and a
// step that is not asked for does not run.

#include "clean/clean_page.h"
#include "clean/drawn_pages.h"
#include "drawn/text_page.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <stdexcept>

namespace pagimo::clean::testing {
namespace {

using imaging::TPageBitmap;

TPageBitmap prose(imaging::TPixelFormat format) { return ocr::testing::DrawProsePage(7, format).Bitmap; }

// Arguments in a fixed order: deskew, crop, upright, blank threshold (empty asks for no blank
// test, so no content percent is reported), automatic colour.
TCleanSteps steps(bool deskew, bool crop, bool upright, std::optional<double> blank, bool colour) {
    TCleanSteps asked;
    asked.Deskew = deskew;
    asked.CropBorders = crop;
    asked.Upright = upright;
    asked.BlankThreshold = blank;
    asked.ColourAuto = colour;
    return asked;
}

// Only deskew is asked: the 4-degree turn is reported within 0.1, no crop or content measure is
// reported, and the format and letter width stay.
TEST(CleanPage, ASlantedPageIsStraightenedAndNothingElseAsked) {
    TPageBitmap page = Turned(prose(imaging::pf1g), 4.0);
    const TCleanReport report = CleanPage(page, 300, steps(true, false, false, {}, false));
    ASSERT_TRUE(report.SkewDegrees);
    EXPECT_NEAR(*report.SkewDegrees, 4.0, 0.1);
    EXPECT_FALSE(report.Crop);
    EXPECT_FALSE(report.ContentPercent);
    EXPECT_EQ(page.PixelFormat(), imaging::pf1g);
    EXPECT_EQ(page.Width(), kLetterWidth);
}

// A blank page under a 0.01 threshold is reported blank and left byte for byte, even though
// deskew, crop and colour were also asked.
TEST(CleanPage, ABlankPageIsBinnedAndLeftAsItIs) {
    TPageBitmap page = Painted({}, imaging::pf24RGB);
    const TPageBitmap before = page;
    const TCleanReport report =
        CleanPage(page, 300, steps(true, true, false, 0.01, true));
    EXPECT_TRUE(report.Blank);
    EXPECT_FALSE(report.Changed());
    EXPECT_EQ(page.PixelFormat(), imaging::pf24RGB);
    EXPECT_TRUE(page.SameContent(before));
}

// Cropped to 400 by 60, the page is too small to measure, so no content percent is reported and it
// is not binned.
TEST(CleanPage, AStripTooSmallToJudgeIsNeverBinned) {
    TPageBitmap page = Painted({}, imaging::pf8g);
    page.Crop(0, 0, 400, 60);
    const TCleanReport report = CleanPage(page, 300, steps(false, false, false, 0.01, false));
    EXPECT_FALSE(report.Blank);
    EXPECT_FALSE(report.ContentPercent);
}

// A straight text page is measured but not rewritten: its content is above 1 percent, so it is
// kept, and deskew finds nothing to change.
TEST(CleanPage, AStraightTextPageKeepsItsPixels) {
    TPageBitmap page = prose(imaging::pf8g);
    const TPageBitmap before = page;
    const TCleanReport report = CleanPage(page, 300, steps(true, false, false, 0.01, false));
    EXPECT_FALSE(report.Blank);
    EXPECT_GT(*report.ContentPercent, 1.0);
    EXPECT_FALSE(report.Changed());
    EXPECT_TRUE(page.SameContent(before));
}

struct TColourCase {
    const char* name;
    TLayers layers;
    imaging::TPixelFormat after;
};

TEST(CleanPage, ColourPagesKeepColourOnlyWhereThereIsColour) {
    const auto text = [](QImage& image) { QPainter(&image).drawImage(0, 0, ToImage(prose(imaging::pf8g))); };
    const auto logo = [](QImage& image) { QPainter(&image).fillRect(2150, 80, 240, 120, QColor(200, 30, 40)); };
    const auto photo = [](QImage& image) {
        QLinearGradient ramp(300, 1800, 2200, 3000);
        ramp.setColorAt(0, QColor(40, 40, 40));
        ramp.setColorAt(1, QColor(200, 200, 200));
        QPainter(&image).fillRect(300, 1800, 1900, 1200, ramp);
    };
    // With only automatic colour asked, black text drops to 1-bit, a grey ramp to 8-bit grey, and
    // a red logo stays 24-bit with no reduction reported.
    const TColourCase cases[] = {
        {"black text", {text}, imaging::pf1g},
        {"grey picture", {text, photo}, imaging::pf8g},
        {"logo", {text, logo}, imaging::pf24RGB},
    };
    for (const TColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPageBitmap page = Painted(c.layers, imaging::pf24RGB);
        const TCleanReport report = CleanPage(page, 300, steps(false, false, false, {}, true));
        EXPECT_EQ(page.PixelFormat(), c.after);
        EXPECT_EQ(report.Reduced.has_value(), c.after != imaging::pf24RGB);
        EXPECT_EQ(page.Width(), kLetterWidth);
    }
}

TEST(CleanPage, TheUprightFinderTurnsThePageClockwise) {
    TPageBitmap page = Painted({}, imaging::pf8g);
    page.Crop(0, 0, 200, 100);
    int asked = 0;
    // The finder sees the page as it stands and the dpi given to CleanPage; returning 1 asks for
    // one quarter turn, so 200 by 100 becomes 100 by 200.
    const TUprightFinder finder = [&](const TPageBitmap& seen, int dpi) -> std::optional<int> {
        ++asked;
        EXPECT_EQ(dpi, 150);
        EXPECT_EQ(seen.Width(), 200);
        return 1;
    };
    const TCleanReport report = CleanPage(page, 150, steps(false, false, true, {}, false), finder);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(report.QuarterTurns, 1);
    EXPECT_EQ(page.Width(), 100);
    EXPECT_EQ(page.Height(), 200);
}

TEST(CleanPage, AnUnsureFinderLeavesThePage) {
    TPageBitmap page = Painted({}, imaging::pf8g);
    // An empty optional means the finder could not tell, so no turn is made.
    const TCleanReport report = CleanPage(page, 300, steps(false, false, true, {}, false), [](const TPageBitmap&, int) { return std::optional<int>(); });
    EXPECT_EQ(report.QuarterTurns, 0);
    EXPECT_EQ(page.Width(), kLetterWidth);
}

TEST(CleanPage, UprightWithoutAFinderIsRefused) {
    TPageBitmap page = Painted({}, imaging::pf8g);
    // Asking for upright with no finder throws instead of skipping the step.
    EXPECT_THROW(CleanPage(page, 300, steps(false, false, true, {}, false)), std::invalid_argument);
}

}  // namespace
}  // namespace pagimo::clean::testing
