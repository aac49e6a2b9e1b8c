// Pages as the large view paints them: every pixel format gives the same colours as Qt's own
// reading of the page, in the format the window paints without converting.

#include "ui/image_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace pagimo::ui {
namespace {

struct ScreenCase {
    std::string name;
    imaging::TPixelFormat format;
    std::int32_t width;  // odd widths leave row padding and a part-filled byte
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

// Pixels that differ from one another and from their neighbours.
imaging::TPageBitmap pattern(const ScreenCase& c) {
    imaging::TPageBitmap page(c.width, 3, c.format);
    for (std::int32_t y = 0; y < page.Height(); ++y)
        for (std::int32_t b = 0; b < page.RowLength(); ++b)
            page.Scanline(y)[b] = static_cast<std::uint8_t>(37 * y + 11 * b + 5);
    return page;
}

class ScreenImage : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenImage, MatchesQtsReadingOfThePage) {
    const imaging::TPageBitmap page = pattern(GetParam());
    const QImage screen = toScreenImage(page);
    ASSERT_EQ(screen.format(), QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), QSize(page.Width(), page.Height()));
    const QImage expected = toQImage(page).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            ASSERT_EQ(screen.pixel(x, y), expected.pixel(x, y)) << "pixel " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Formats, ScreenImage,
                         ::testing::Values(ScreenCase{"Bilevel", imaging::pf1g, 13},
                                           ScreenCase{"Grey", imaging::pf8g, 7},
                                           ScreenCase{"Colour", imaging::pf24RGB, 5},
                                           ScreenCase{"Grey16", imaging::pf16g, 3}),
                         [](const auto& info) { return info.param.name; });

TEST(ScreenImageTest, BilevelOnesAreWhite) {
    imaging::TPageBitmap page(2, 1, imaging::pf1g);
    page.Scanline(0)[0] = 0x80;  // left white, right black
    const QImage screen = toScreenImage(page);
    EXPECT_EQ(screen.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(screen.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(ScreenImageTest, AnEmptyPageGivesANullImage) { EXPECT_TRUE(toScreenImage(imaging::TPageBitmap()).isNull()); }

}  // namespace
}  // namespace pagimo::ui
