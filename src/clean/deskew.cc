#include "clean/deskew.h"

#include "clean/pix_page.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <new>
#include <numbers>
#include <utility>

namespace pagimo::clean {

using imaging::TPageBitmap;

namespace {

// The sweep runs on a page reduced 4 times, the search that refines it on one reduced twice:
// text lines stay lines there and the search still reaches a hundredth of a degree.
constexpr int kSweepReduction = 4;
constexpr int kSearchReduction = 2;
constexpr float kSweepStepDegrees = 0.5f;
constexpr float kSearchStopDegrees = 0.01f;
// Leptonica's confidence is the peak of the line-sum variance over its mean: a page of text
// lines gives tens, shapes and noise give below a few.
constexpr float kMinConfidence = 3.0f;
// Sauvola's local threshold: window half-size and weight of the local deviation. Smooth tones
// come out white, so only strokes and edges are measured.
constexpr int kLocalWindow = 12;
constexpr float kLocalFactor = 0.35f;
// Below this many pixels a side there are no lines to measure, and the reductions and the local
// window would not fit.
constexpr int kMinMeasuredSide = 100;

// The page's strokes in 1 bit, and how many times smaller than the page they are drawn. Grey and
// colour pages are halved first: the local threshold is most of the measure's cost, and lines
// stay lines at half the size.
std::pair<detail::PixPtr, int> strokes(const TPageBitmap& page) {
    if (page.PixelFormat() == imaging::pf1g) return {detail::PagePix(page), 1};
    detail::PixPtr grey = detail::GreyPix(page);
    detail::PixPtr half(pixScaleAreaMap2(grey.get()));
    if (!half) throw std::bad_alloc();
    Pix* binary = nullptr;
    if (pixSauvolaBinarize(half.get(), kLocalWindow / 2, kLocalFactor, 1, nullptr, nullptr, nullptr, &binary) != 0 ||
        !binary)
        throw std::bad_alloc();
    return {detail::PixPtr(binary), 2};
}

}  // namespace

std::optional<double> MeasureSkew(const TPageBitmap& page) {
    detail::RequireCleanableFormat(page, "Skew measure");
    if (page.Width() < kMinMeasuredSide || page.Height() < kMinMeasuredSide) return std::nullopt;
    const auto [binary, smaller] = strokes(page);
    l_float32 angle = 0;
    l_float32 confidence = 0;
    if (pixFindSkewSweepAndSearch(binary.get(), &angle, &confidence, kSweepReduction / smaller, kSearchReduction / smaller,
                                  static_cast<l_float32>(kMaxSkewDegrees), kSweepStepDegrees, kSearchStopDegrees) != 0)
        return std::nullopt;
    if (confidence < kMinConfidence || std::abs(angle) >= kMaxSkewDegrees) return std::nullopt;
    // Leptonica gives the clockwise turn that straightens the page: the content leans the other way.
    return static_cast<double>(angle);
}

TPageBitmap Deskew(const TPageBitmap& page, double degrees) {
    detail::RequireCleanableFormat(page, "Deskew");
    detail::PixPtr pix = detail::PagePix(page);
    // Leptonica turns 1-bit pages by shear whatever it is asked, and says so on stderr unless
    // asked for shear.
    const int type = pixGetDepth(pix.get()) == 1 ? L_ROTATE_SHEAR : L_ROTATE_AREA_MAP;
    const double radians = degrees * std::numbers::pi / 180.0;
    Pix* turned = pixRotate(pix.get(), static_cast<l_float32>(radians), type, L_BRING_IN_WHITE, 0, 0);
    if (!turned) throw std::bad_alloc();
    detail::PixPtr owner(turned);
    return detail::PixToPage(turned);
}

}  // namespace pagimo::clean
