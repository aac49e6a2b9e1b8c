#include "clean/clean_page.h"

#include "clean/blank_page.h"
#include "clean/deskew.h"
#include "clean/pix_page.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace pagimo::clean {

using imaging::TPageBitmap;

namespace {

// Below this many pixels a side a page is no sheet of paper but a strip or a scrap, whose
// traces cannot be told from its content: it is never taken for blank.
constexpr std::int32_t kLeastJudgedSide = 100;

// A slant this small is within the scanner's own alignment: turning the page would only blur it.
constexpr double kLeastSkewDegrees = 0.05;

bool wholePage(const TCropBox& box, const TPageBitmap& page) {
    return box.Left <= 0 && box.Top <= 0 && box.Right >= page.Width() && box.Bottom >= page.Height();
}

void turnClockwise(TPageBitmap& page, int quarterTurns) {
    switch (quarterTurns) {
    case 1: page.Rotate90Clockwise(); break;
    case 2: page.Rotate90Clockwise(); page.Rotate90Clockwise(); break;
    case 3: page.Rotate90CounterClockwise(); break;
    default: break;
    }
}

}  // namespace

TCleanReport CleanPage(TPageBitmap& page, int dpi, const TCleanSteps& steps, const TUprightFinder& upright) {
    detail::RequireCleanableFormat(page, "cleaning");
    TCleanReport report;
    if (steps.BlankThreshold && std::min(page.Width(), page.Height()) >= kLeastJudgedSide) {
        report.ContentPercent = ContentPercent(page);
        report.Blank = *report.ContentPercent < *steps.BlankThreshold;
        if (report.Blank) return report;
    }
    if (steps.Deskew) {
        const std::optional<double> skew = MeasureSkew(page);
        if (skew && std::abs(*skew) >= kLeastSkewDegrees) {
            page = Deskew(page, *skew);
            report.SkewDegrees = skew;
        }
    }
    if (steps.CropBorders) {
        const TCropBox box = FindPaperEdges(page);
        if (!wholePage(box, page)) {
            page.Crop(box.Left, box.Top, box.Right, box.Bottom);
            report.Crop = box;
        }
    }
    if (steps.Upright) {
        if (!upright) throw std::invalid_argument("upright turn asked without an orientation finder");
        const std::optional<int> turns = upright(page, dpi);
        if (turns && *turns % 4 != 0) {
            report.QuarterTurns = *turns % 4;
            turnClockwise(page, report.QuarterTurns);
        }
    }
    if (steps.ColourAuto && page.PixelFormat() == imaging::pf24RGB) {
        const TColourClass found = ClassifyColour(page);
        if (found == TColourClass::BlackTextOnWhite) page.ConvertTo(imaging::pf1g, imaging::bmThreshold);
        if (found == TColourClass::Grey) page.ConvertTo(imaging::pf8g);
        if (found != TColourClass::Colour) report.Reduced = found;
    }
    return report;
}

}  // namespace pagimo::clean
