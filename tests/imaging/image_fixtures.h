#pragma once
// Image files made by the tests through the libraries' own writers (or by hand, for BMP), so
// the readers meet files that independent software wrote.

#include "imaging/page_bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::imaging::testing {

// A pf24RGB page with a pattern that depends on the seed.
TPageBitmap colourPattern(std::int32_t width, std::int32_t height, int seed);
// A pf1g page with a pattern that depends on the seed; padding bits 0.
TPageBitmap bilevelPattern(std::int32_t width, std::int32_t height, int seed);

struct TiffPage {
    TPageBitmap bitmap;          // pf1g or pf24RGB (or pf8g, written as grey)
    bool minIsWhite = true;      // for pf1g: the photometric written
    std::uint16_t compression = 1;
    float resolutionX = 0;       // 0: no resolution tags
    float resolutionY = 0;
    std::uint16_t resolutionUnit = 2;
    bool reducedImage = false;   // marked as a thumbnail
};
void writeTiff(const std::string& path, const std::vector<TiffPage>& pages);

// 1-bit grey or 8-bit RGB from the bitmap's format; pixelsPerMetre 0 writes no pHYs chunk.
void writePng(const std::string& path, const TPageBitmap& bitmap, std::uint32_t pixelsPerMetre);

// densityUnit 0 (none), 1 (inch), 2 (cm); grey writes one component.
std::vector<std::uint8_t> encodeJpeg(const TPageBitmap& bitmap, bool grey, std::uint8_t densityUnit,
                                     std::uint16_t density, int quality = 95);

// A file of the source tree (the stored fuzz inputs, for one): under PAGIMO_SOURCE_DIR, which
// ctest sets, else found from where this file is.
std::string sourceTreeFile(const std::string& relative);

}  // namespace pagimo::imaging::testing
