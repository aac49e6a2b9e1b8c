// Colour scans of black text (a tinted paper, a sensor's noise) against pages that carry colour
// (a logo, a red stamp, a highlighter stroke, blue ink) and grey pictures. The measures are
// printed so the thresholds can be judged.

#include "clean/colour_class.h"
#include "clean/drawn_layers.h"
#include "clean/drawn_pages.h"
#include "drawn/text_page.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>

namespace pagimo::clean::testing {
namespace {

using imaging::TPageBitmap;
using imaging::TPixelFormat;

// Gives each class a readable name, used in the printed table and in the comparison so that
// mismatches print names rather than enum values.
const char* nameOf(TColourClass colourClass) {
    switch (colourClass) {
        case TColourClass::BlackTextOnWhite: return "black text";
        case TColourClass::Grey: return "grey";
        case TColourClass::Colour: return "colour";
    }
    return "?";
}

// A 24-bit colour prose page painted over the canvas from the origin; the case expects this ink to
// count as colour.
void blueInk(QImage& image) { QPainter(&image).drawImage(0, 0, ToImage(ocr::testing::DrawProsePage(5, imaging::pf24RGB).Bitmap)); }

void highlighter(QImage& image) {
    QPainter painter(&image);
    // A translucent yellow band 900 by 45 pixels, alpha 110, so only its blend with the page
    // beneath gives the colour.
    painter.fillRect(300, 700, 900, 45, QColor(255, 240, 0, 110));
}

struct TColourCase {
    const char* Name;
    TLayers Layers;
    TPixelFormat Format;
    TColourClass Expected;
};

class ColourSet : public ::testing::TestWithParam<TColourCase> {};

TEST_P(ColourSet, IsClassified) {
    const TColourCase& set = GetParam();
    const TPageBitmap page = Painted(set.Layers, set.Format);
    // The raw measures are printed beside the expected class so the thresholds can be tuned from
    // the output.
    const TColourMeasure measure = MeasureColour(page);
    std::printf("%-26s format %d  expected %-10s coloured %7.4f %%  middle tones %5.1f %% of marks\n", set.Name,
                static_cast<int>(set.Format), nameOf(set.Expected), measure.ColouredPercent, measure.MidtonePercent);
    // Compared through nameOf, so a mismatch prints class names.
    EXPECT_EQ(nameOf(ClassifyColour(page)), std::string(nameOf(set.Expected)));
}

using enum TColourClass;

// Grey and bilevel scans of black text and a tinted blank page must still classify as black text;
// the grey picture must stay grey even in a tinted colour scan.
INSTANTIATE_TEST_SUITE_P(
    Pages, ColourSet,
    ::testing::Values(TColourCase{"black_text_clean", {BlackText}, imaging::pf24RGB, BlackTextOnWhite},
                      TColourCase{"black_text_tinted_noisy", {BlackText, TintAndNoise}, imaging::pf24RGB, BlackTextOnWhite},
                      TColourCase{"black_text_grey_scan", {BlackText, TintAndNoise}, imaging::pf8g, BlackTextOnWhite},
                      TColourCase{"black_text_bilevel", {BlackText}, imaging::pf1g, BlackTextOnWhite},
                      TColourCase{"blank_tinted", {TintAndNoise}, imaging::pf24RGB, BlackTextOnWhite},
                      TColourCase{"logo", {BlackText, Logo, TintAndNoise}, imaging::pf24RGB, Colour},
                      TColourCase{"red_stamp", {BlackText, RedStamp, TintAndNoise}, imaging::pf24RGB, Colour},
                      TColourCase{"highlighter", {BlackText, highlighter, TintAndNoise}, imaging::pf24RGB, Colour},
                      TColourCase{"blue_ink", {blueInk}, imaging::pf24RGB, Colour},
                      TColourCase{"grey_picture_colour_scan", {BlackText, GreyPicture, TintAndNoise}, imaging::pf24RGB, Grey},
                      TColourCase{"grey_picture_grey_scan", {BlackText, GreyPicture}, imaging::pf8g, Grey}),
    [](const ::testing::TestParamInfo<TColourCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pagimo::clean::testing
