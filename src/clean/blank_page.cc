#include "clean/blank_page.h"

#include "clean/pix_page.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace pagimo::clean {

using imaging::TPageBitmap;

namespace {

// Ink is this many grey levels darker than the paper: above a scanner's noise, below a faint
// stamp's contrast.
constexpr int kInkContrast = 40;
// Lengths as shares of the page's shorter side, so they hold at any resolution.
constexpr double kSpeckleShare = 0.002;     // 5 pixels on a Letter page at 300 dpi
constexpr double kEdgeBandShare = 0.03;     // shadow of the scanner's lid along an edge
constexpr double kHoleZoneShare = 0.12;     // holes are punched within about 30 mm of an edge
constexpr double kHoleMinShare = 0.015;     // holes of 4 to 10 mm across
constexpr double kHoleMaxShare = 0.045;
constexpr double kHoleMaxAspect = 1.3;
constexpr double kHoleMinFill = 0.6;        // a disc fills pi/4 of its box

struct TBox {
    int Left, Top, Width, Height;
};

struct TTraces {
    int PageWidth, PageHeight;
    int Speckle, EdgeBand, HoleZone, HoleMin, HoleMax;

    explicit TTraces(int width, int height) : PageWidth(width), PageHeight(height) {
        const double side = std::min(width, height);
        Speckle = std::max(2, static_cast<int>(side * kSpeckleShare));
        EdgeBand = static_cast<int>(side * kEdgeBandShare);
        HoleZone = static_cast<int>(side * kHoleZoneShare);
        HoleMin = static_cast<int>(side * kHoleMinShare);
        HoleMax = static_cast<int>(side * kHoleMaxShare);
    }

    // Within `reach` of one edge, wholly.
    bool nearEdge(const TBox& box, int reach) const {
        return box.Left + box.Width <= reach || box.Top + box.Height <= reach || box.Left >= PageWidth - reach ||
               box.Top >= PageHeight - reach;
    }

    bool touchesEdge(const TBox& box) const {
        return box.Left == 0 || box.Top == 0 || box.Left + box.Width == PageWidth || box.Top + box.Height == PageHeight;
    }

    // A speck, or a mark wholly in the band along an edge: known from its box alone.
    bool isSpeckOrEdgeMark(const TBox& box) const {
        return (box.Width < Speckle && box.Height < Speckle) || nearEdge(box, EdgeBand);
    }

    // A punched hole's shadow, by its size, shape and ink.
    bool isHole(const TBox& box, int inkPixels) const {
        const int longer = std::max(box.Width, box.Height);
        const int shorter = std::min(box.Width, box.Height);
        const bool holeSized = shorter >= HoleMin && longer <= HoleMax && longer <= shorter * kHoleMaxAspect;
        const double fill = static_cast<double>(inkPixels) / (static_cast<double>(box.Width) * box.Height);
        return holeSized && fill >= kHoleMinFill && nearEdge(box, HoleZone);
    }
};

struct BoxDeleter {
    void operator()(Box* box) const { boxDestroy(&box); }
};
struct BoxaDeleter {
    void operator()(Boxa* boxa) const { boxaDestroy(&boxa); }
};
struct PixaDeleter {
    void operator()(Pixa* pixa) const { pixaDestroy(&pixa); }
};

// The ink of a mark that touches an edge, left of it once the zone along the edges is taken
// away: a shadow lies all in that zone, a picture or a frame reaching the edge mostly beyond it.
std::int64_t inkBeyondEdgeZone(Pix* mark, const TBox& box, const TTraces& traces) {
    const int left = std::max(0, traces.HoleZone - box.Left);
    const int top = std::max(0, traces.HoleZone - box.Top);
    const int right = std::min(box.Width, traces.PageWidth - traces.HoleZone - box.Left);
    const int bottom = std::min(box.Height, traces.PageHeight - traces.HoleZone - box.Top);
    if (right <= left || bottom <= top) return 0;
    std::unique_ptr<Box, BoxDeleter> inner(boxCreate(left, top, right - left, bottom - top));
    l_int32 ink = 0;
    if (!inner || pixCountPixelsInRect(mark, inner.get(), &ink, nullptr) != 0) throw std::bad_alloc();
    return ink;
}

}  // namespace

double ContentPercent(const TPageBitmap& page) {
    detail::RequireCleanableFormat(page, "Blank page detection");
    detail::PixPtr grey = detail::GreyPix(page);
    l_uint32 paper = 255;
    // Sampled every fourth pixel: the paper is the page's middle grey long before that changes.
    if (pixGetRankValue(grey.get(), 4, 0.5f, &paper) != 0) throw std::bad_alloc();
    const int threshold = static_cast<int>(paper) - kInkContrast;
    if (threshold <= 0) return 100.0;  // paper that dark is all ink
    detail::PixPtr ink(pixThresholdToBinary(grey.get(), threshold));
    if (!ink) throw std::bad_alloc();
    Pixa* rawPixa = nullptr;
    std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnComp(ink.get(), &rawPixa, 8));
    std::unique_ptr<Pixa, PixaDeleter> marks(rawPixa);
    if (!boxes || !marks) throw std::bad_alloc();

    const TTraces traces(page.Width(), page.Height());
    std::int64_t content = 0;
    const int count = boxaGetCount(boxes.get());
    for (int i = 0; i < count; ++i) {
        TBox box{};
        boxaGetBoxGeometry(boxes.get(), i, &box.Left, &box.Top, &box.Width, &box.Height);
        detail::PixPtr mark(pixaGetPix(marks.get(), i, L_CLONE));
        if (traces.touchesEdge(box)) {
            content += inkBeyondEdgeZone(mark.get(), box, traces);
        } else if (!traces.isSpeckOrEdgeMark(box)) {
            l_int32 inkPixels = 0;
            pixCountPixels(mark.get(), &inkPixels, nullptr);
            if (!traces.isHole(box, inkPixels)) content += inkPixels;
        }
    }
    return 100.0 * static_cast<double>(content) / (static_cast<double>(page.Width()) * page.Height());
}

bool IsBlank(const TPageBitmap& page, double thresholdPercent) { return ContentPercent(page) < thresholdPercent; }

}  // namespace pagimo::clean
