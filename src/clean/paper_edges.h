#pragma once
// Where the paper lies on a scan that also shows the scanner's backing around it.

#include "imaging/page_bitmap.h"

#include <cstdint>

namespace pagimo::clean {

// Columns Left..Right-1 and rows Top..Bottom-1, as TPageBitmap::Crop takes them.
struct TCropBox {
    std::int32_t Left, Top, Right, Bottom;
    bool operator==(const TCropBox&) const = default;
};

// The box of what stands apart from the backing, whose tone is read along the scan's own edges:
// against a black backing the paper itself, against a white one the shadow line of the paper's
// edges (or, on a page that casts none, its marks). A row or column counts when a share of it
// stands apart, so dust on the backing does not widen the box. The whole page when nothing
// stands apart. pf1g, pf8g and pf24RGB pages, else throws std::invalid_argument.
TCropBox FindPaperEdges(const imaging::TPageBitmap& page);

}  // namespace pagimo::clean
