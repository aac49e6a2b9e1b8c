#pragma once
// The cleaning steps a page goes through after the scan when the scanner does not do them itself,
// in the order that lets each one see what the one before left.

#include "clean/colour_class.h"
#include "clean/paper_edges.h"
#include "imaging/page_bitmap.h"

#include <functional>
#include <optional>

namespace pagimo::clean {

// Quarter turns clockwise that bring the page upright (1, 2 or 3; 0 when it already is), or
// nothing when the finder is not sure. Each worker holds its own: the finder keeps an engine.
using TUprightFinder = std::function<std::optional<int>(const imaging::TPageBitmap& page, int dpi)>;

struct TCleanSteps {
    bool Deskew = false;
    bool CropBorders = false;
    bool Upright = false;
    std::optional<double> BlankThreshold;  // percent of content under which a page is blank
    bool ColourAuto = false;               // colour pages without colour become grey or 1 bit
    bool Any() const { return Deskew || CropBorders || Upright || BlankThreshold || ColourAuto; }
    bool operator==(const TCleanSteps&) const = default;
};

// What the steps found and did.
struct TCleanReport {
    std::optional<double> ContentPercent;  // measured when a threshold was given (on pages of 100 px a side or more)
    bool Blank = false;                    // then nothing else was done
    std::optional<double> SkewDegrees;     // turned back by this much
    std::optional<TCropBox> Crop;          // kept this part
    int QuarterTurns = 0;                  // turned clockwise this many times
    std::optional<TColourClass> Reduced;   // a colour page made grey or 1 bit
    bool Changed() const { return SkewDegrees || Crop || QuarterTurns != 0 || Reduced; }
};

// Blank first (a blank page is left as it is, for the clerk to look at), then deskew, border
// crop, upright turn and colour. `upright` may be empty when steps.Upright is off. Takes pf1g,
// pf8g and pf24RGB pages, else throws std::invalid_argument; what the finder throws goes on.
TCleanReport CleanPage(imaging::TPageBitmap& page, int dpi, const TCleanSteps& steps,
                       const TUprightFinder& upright = {});

}  // namespace pagimo::clean
