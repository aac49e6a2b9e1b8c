// Colour scans of black text (a tinted paper, a sensor's noise) against pages that carry colour
// (a logo, a red stamp, a highlighter stroke, blue ink) and grey pictures. The measures are
// printed so the thresholds can be judged.

#include "clean/colour_class.h"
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

const char* nameOf(TColourClass colourClass) {
    switch (colourClass) {
        case TColourClass::BlackTextOnWhite: return "black text";
        case TColourClass::Grey: return "grey";
        case TColourClass::Colour: return "colour";
    }
    return "?";
}

void blackText(QImage& image) {
    const QImage page = ToImage(ocr::testing::DrawProsePage(5, imaging::pf8g).Bitmap);
    QPainter(&image).drawImage(0, 0, page);
}

void blueInk(QImage& image) { QPainter(&image).drawImage(0, 0, ToImage(ocr::testing::DrawProsePage(5, imaging::pf24RGB).Bitmap)); }

// Paper of a warm tint multiplied in, then the sensor's noise, each channel on its own.
void tintAndNoise(QImage& image) {
    std::mt19937 random(5);
    std::normal_distribution<double> grain(0, 4);
    const double tint[3] = {0.98, 0.95, 0.88};
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int rgb[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            int out[3];
            for (int c = 0; c < 3; ++c) out[c] = std::clamp(static_cast<int>(rgb[c] * tint[c] + grain(random)), 0, 255);
            line[x] = qRgb(out[0], out[1], out[2]);
        }
    }
}

void logo(QImage& image) {
    QPainter painter(&image);
    painter.fillRect(2150, 80, 120, 120, QColor(200, 30, 40));
    painter.fillRect(2280, 80, 120, 120, QColor(30, 80, 180));
}

void redStamp(QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(200, 40, 40), 6));
    painter.drawEllipse(QPointF(1900, 2900), 150, 150);
}

void highlighter(QImage& image) {
    QPainter painter(&image);
    painter.fillRect(300, 700, 900, 45, QColor(255, 240, 0, 110));
}

void greyPicture(QImage& image) {
    QPainter painter(&image);
    QLinearGradient ramp(300, 1800, 2200, 3000);
    ramp.setColorAt(0, QColor(40, 40, 40));
    ramp.setColorAt(1, QColor(200, 200, 200));
    painter.fillRect(300, 1800, 1900, 1200, ramp);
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
    const TColourMeasure measure = MeasureColour(page);
    std::printf("%-26s format %d  expected %-10s coloured %7.4f %%  middle tones %5.1f %% of marks\n", set.Name,
                static_cast<int>(set.Format), nameOf(set.Expected), measure.ColouredPercent, measure.MidtonePercent);
    EXPECT_EQ(nameOf(ClassifyColour(page)), std::string(nameOf(set.Expected)));
}

using enum TColourClass;

INSTANTIATE_TEST_SUITE_P(
    Pages, ColourSet,
    ::testing::Values(TColourCase{"black_text_clean", {blackText}, imaging::pf24RGB, BlackTextOnWhite},
                      TColourCase{"black_text_tinted_noisy", {blackText, tintAndNoise}, imaging::pf24RGB, BlackTextOnWhite},
                      TColourCase{"black_text_grey_scan", {blackText, tintAndNoise}, imaging::pf8g, BlackTextOnWhite},
                      TColourCase{"black_text_bilevel", {blackText}, imaging::pf1g, BlackTextOnWhite},
                      TColourCase{"blank_tinted", {tintAndNoise}, imaging::pf24RGB, BlackTextOnWhite},
                      TColourCase{"logo", {blackText, logo, tintAndNoise}, imaging::pf24RGB, Colour},
                      TColourCase{"red_stamp", {blackText, redStamp, tintAndNoise}, imaging::pf24RGB, Colour},
                      TColourCase{"highlighter", {blackText, highlighter, tintAndNoise}, imaging::pf24RGB, Colour},
                      TColourCase{"blue_ink", {blueInk}, imaging::pf24RGB, Colour},
                      TColourCase{"grey_picture_colour_scan", {blackText, greyPicture, tintAndNoise}, imaging::pf24RGB, Grey},
                      TColourCase{"grey_picture_grey_scan", {blackText, greyPicture}, imaging::pf8g, Grey}),
    [](const ::testing::TestParamInfo<TColourCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pagimo::clean::testing
