// The slant of pages of prose turned by known angles, in each format, read back and undone;
// pages with nothing straight on them are not measured.

#include "clean/deskew.h"
#include "clean/drawn_pages.h"
#include "drawn/text_page.h"

#include <QPainter>
#include <QLinearGradient>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace pagimo::clean::testing {
namespace {

using imaging::TPageBitmap;
using imaging::TPixelFormat;

constexpr double kTolerance = 0.1;  // degrees

// Each format's prose page is drawn once and cached for the whole run; the returned reference
// stays valid because std::map elements do not move when others are added.
const TPageBitmap& prose(TPixelFormat format) {
    static std::map<TPixelFormat, TPageBitmap> pages;
    auto found = pages.find(format);
    if (found == pages.end()) found = pages.emplace(format, ocr::testing::DrawProsePage(7, format).Bitmap).first;
    return found->second;
}

struct TSlant {
    double Degrees;
    TPixelFormat Format;
};

class SlantedProse : public ::testing::TestWithParam<TSlant> {};

// Measures the known turn, undoes it and measures again: format and size must not change, and the
// result must read within 0.1 degree of level.
TEST_P(SlantedProse, IsMeasuredAndStraightened) {
    const TSlant slant = GetParam();
    const TPageBitmap slanted = Turned(prose(slant.Format), slant.Degrees);
    const std::optional<double> measured = MeasureSkew(slanted);
    ASSERT_TRUE(measured.has_value());
    EXPECT_NEAR(*measured, slant.Degrees, kTolerance);
    std::printf("turned %+6.2f  format %d  measured %+7.3f\n", slant.Degrees, static_cast<int>(slant.Format), *measured);

    const TPageBitmap straight = Deskew(slanted, *measured);
    EXPECT_EQ(straight.PixelFormat(), slanted.PixelFormat());
    EXPECT_EQ(straight.Width(), slanted.Width());
    EXPECT_EQ(straight.Height(), slanted.Height());
    const std::optional<double> left = MeasureSkew(straight);
    ASSERT_TRUE(left.has_value());
    EXPECT_NEAR(*left, 0.0, kTolerance);
}

// Fifteen angles from -10 to 10 with formats assigned in rotation, so -10 is bilevel, -7.5 grey,
// -5 colour, -3 bilevel again.
std::vector<TSlant> slants() {
    std::vector<TSlant> all;
    const TPixelFormat formats[] = {imaging::pf1g, imaging::pf8g, imaging::pf24RGB};
    int next = 0;
    for (double degrees : {-10.0, -7.5, -5.0, -3.0, -1.5, -0.5, -0.2, 0.0, 0.2, 0.5, 1.5, 3.0, 5.0, 7.5, 10.0})
        all.push_back({degrees, formats[next++ % 3]});
    // Every format at the widest slant both ways.
    for (TPixelFormat format : formats) {
        // ±9.7 in every format: near the widest slant but off the grid above, so each format meets
        // a large angle both ways.
        all.push_back({-10.0 + 0.3, format});
        all.push_back({10.0 - 0.3, format});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Angles, SlantedProse, ::testing::ValuesIn(slants()),
                         [](const ::testing::TestParamInfo<TSlant>& info) {
                             // Names use hundredths of a degree, since test names cannot hold '-'
                             // or '.': -9.7 rounds to -970 and gives minus970, 0.0 gives plus0,
                             // then _format and the format's number.
                             const long hundredths = std::lround(info.param.Degrees * 100);
                             return std::string(hundredths < 0 ? "minus" : "plus") + std::to_string(std::labs(hundredths)) +
                                    "_format" + std::to_string(static_cast<int>(info.param.Format));
                         });

struct TUnmeasured {
    const char* Name;
    TLayer Paint;
    TPixelFormat Format;
};

class UnmeasuredPage : public ::testing::TestWithParam<TUnmeasured> {};

// Pages without lines of text must give no angle; the message prints any angle that was found.
TEST_P(UnmeasuredPage, GivesNoSlant) {
    const TPageBitmap page = Painted({GetParam().Paint}, GetParam().Format);
    const std::optional<double> measured = MeasureSkew(page);
    EXPECT_FALSE(measured.has_value()) << "measured " << measured.value_or(0);
}

void nothing(QImage&) {}

// A diagonal ramp from near white to dark blue over the whole page leaves no edge to align.
void gradient(QImage& image) {
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, image.width() * 0.3, image.height());
    ramp.setColorAt(0, QColor(250, 250, 250));
    ramp.setColorAt(1, QColor(30, 60, 120));
    painter.fillRect(image.rect(), ramp);
}

// A filled circle and ellipse: large marks whose round outlines have no direction.
void discs(QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(QPointF(900, 1000), 600, 600);
    painter.setBrush(QColor(90, 140, 60));
    painter.drawEllipse(QPointF(1700, 2400), 500, 700);
}

INSTANTIATE_TEST_SUITE_P(Pages, UnmeasuredPage,
                         ::testing::Values(TUnmeasured{"blank_bilevel", nothing, imaging::pf1g},
                                           TUnmeasured{"blank_grey", nothing, imaging::pf8g},
                                           TUnmeasured{"blank_colour", nothing, imaging::pf24RGB},
                                           TUnmeasured{"gradient_grey", gradient, imaging::pf8g},
                                           TUnmeasured{"gradient_colour", gradient, imaging::pf24RGB},
                                           TUnmeasured{"discs_bilevel", discs, imaging::pf1g},
                                           TUnmeasured{"discs_colour", discs, imaging::pf24RGB}),
                         [](const ::testing::TestParamInfo<TUnmeasured>& info) { return std::string(info.param.Name); });

// Turning an all-black 400 by 300 page by 5 degrees fills the uncovered corners with 255, while
// the centre pixel (200, 150) stays 0.
TEST(Deskew, BringsWhiteIntoTheCorners) {
    TPageBitmap black(400, 300, imaging::pf8g);
    black.Fill(0);
    const TPageBitmap turned = Deskew(black, 5.0);
    EXPECT_EQ(turned.Scanline(0)[0], 255);
    EXPECT_EQ(turned.Scanline(299)[399], 255);
    EXPECT_EQ(turned.Scanline(150)[200], 0);
}

// Palette pages and an empty bitmap are rejected with invalid_argument by both measuring and
// turning.
TEST(Deskew, RefusesFormatsItCannotGiveBack) {
    TPageBitmap palette(16, 16, imaging::pf8p);
    EXPECT_THROW(MeasureSkew(palette), std::invalid_argument);
    EXPECT_THROW(Deskew(palette, 1.0), std::invalid_argument);
    EXPECT_THROW(MeasureSkew(TPageBitmap()), std::invalid_argument);
}

}  // namespace
}  // namespace pagimo::clean::testing
