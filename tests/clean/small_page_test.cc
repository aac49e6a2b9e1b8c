// Pages far smaller than a scan, down to one pixel: every step answers without reading past the
// pixels (the sanitizers watch), with nothing to measure on them.

#include "clean/blank_page.h"
#include "clean/colour_class.h"
#include "clean/deskew.h"
#include "clean/paper_edges.h"

#include <gtest/gtest.h>

namespace pagimo::clean::testing {
namespace {

using imaging::TPageBitmap;

struct TSmall {
    int Width, Height;
    imaging::TPixelFormat Format;
};

class SmallPage : public ::testing::TestWithParam<TSmall> {};

// Fills the page with 0xFF, white in each format here, and runs each step on it. No skew is found,
// a 4-degree Deskew keeps size and format, and the page counts as blank black text on white. Its
// paper edges are the whole page.
TEST_P(SmallPage, GoesThroughEveryStep) {
    const TSmall small = GetParam();
    TPageBitmap page(small.Width, small.Height, small.Format);
    page.Fill(0xFF);
    EXPECT_FALSE(MeasureSkew(page).has_value());
    const TPageBitmap turned = Deskew(page, 4.0);
    EXPECT_EQ(turned.Width(), small.Width);
    EXPECT_EQ(turned.Height(), small.Height);
    EXPECT_EQ(turned.PixelFormat(), small.Format);
    EXPECT_TRUE(IsBlank(page));
    EXPECT_EQ(ClassifyColour(page), TColourClass::BlackTextOnWhite);
    EXPECT_EQ(FindPaperEdges(page), (TCropBox{0, 0, small.Width, small.Height}));
}

// One pixel in each format, pages narrow one way (3 by 50, 33 by 2), and small pages up to 101 by
// 101, across all three formats.
INSTANTIATE_TEST_SUITE_P(Sizes, SmallPage,
                         ::testing::Values(TSmall{1, 1, imaging::pf1g}, TSmall{1, 1, imaging::pf8g},
                                           TSmall{1, 1, imaging::pf24RGB}, TSmall{3, 50, imaging::pf1g},
                                           TSmall{33, 2, imaging::pf8g}, TSmall{7, 9, imaging::pf24RGB},
                                           TSmall{40, 40, imaging::pf1g}, TSmall{100, 100, imaging::pf1g},
                                           TSmall{100, 130, imaging::pf8g}, TSmall{101, 101, imaging::pf24RGB}));

}  // namespace
}  // namespace pagimo::clean::testing
