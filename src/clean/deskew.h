#pragma once
// Straightening a page scanned at a slant.

#include "imaging/page_bitmap.h"

#include <optional>

namespace pagimo::clean {

// The slant of the page's text lines or edges in degrees, positive when the content is turned
// counter-clockwise; nothing when the page has none to measure or the measure is not sure. Reads
// slants up to kMaxSkewDegrees either way. Takes pf1g, pf8g and pf24RGB pages, else throws
// std::invalid_argument.
std::optional<double> MeasureSkew(const imaging::TPageBitmap& page);

inline constexpr double kMaxSkewDegrees = 12.0;

// The page turned clockwise by `degrees` (so Deskew(page, *MeasureSkew(page)) straightens it),
// in the same format and size, corners brought in white. Same formats as MeasureSkew.
imaging::TPageBitmap Deskew(const imaging::TPageBitmap& page, double degrees);

}  // namespace pagimo::clean
