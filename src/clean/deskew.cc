#include "clean/deskew.h"

#include "clean/pix_page.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <new>
#include <numbers>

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

detail::PixPtr strokes(const TPageBitmap& page) {
    detail::PixPtr pix = detail::PagePix(page);
    if (pixGetDepth(pix.get()) == 1) return pix;
    detail::PixPtr grey = detail::GreyPix(page);
    Pix* binary = nullptr;
    if (pixSauvolaBinarize(grey.get(), kLocalWindow, kLocalFactor, 1, nullptr, nullptr, nullptr, &binary) != 0 ||
        !binary)
        throw std::bad_alloc();
    return detail::PixPtr(binary);
}

}  // namespace

std::optional<double> MeasureSkew(const TPageBitmap& page) {
    detail::RequireCleanableFormat(page, "Skew measure");
    if (page.Width() < kMinMeasuredSide || page.Height() < kMinMeasuredSide) return std::nullopt;
    detail::PixPtr binary = strokes(page);
    l_float32 angle = 0;
    l_float32 confidence = 0;
    if (pixFindSkewSweepAndSearch(binary.get(), &angle, &confidence, kSweepReduction, kSearchReduction,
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
