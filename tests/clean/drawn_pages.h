#pragma once
// Pages for the cleaning tests: turned, painted shapes and tones, converted through Qt, so the
// pages under test are made by other code than the steps that read them.

#include "imaging/page_bitmap.h"

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace pagimo::clean::testing {

// The page as a QImage in RGB32 (1-bit pages black and white).
QImage ToImage(const imaging::TPageBitmap& page);
// The image as a page of `format`: pf1g is thresholded at the middle grey.
imaging::TPageBitmap ToPage(const QImage& image, imaging::TPixelFormat format);

// The page turned counter-clockwise by `degrees` about its centre, same size, corners white.
imaging::TPageBitmap Turned(const imaging::TPageBitmap& page, double degrees);

using TLayer = std::function<void(QImage&)>;
using TLayers = std::vector<TLayer>;

// A white Letter page at 300 dpi, painted by each layer in turn, in `format`.
imaging::TPageBitmap Painted(const TLayers& layers, imaging::TPixelFormat format);

// The page as a PBM, PGM or PPM file (pf1g, pf8g, pf24RGB), for the programs that read files.
void WritePnm(const imaging::TPageBitmap& page, const std::string& path);

inline constexpr int kLetterWidth = 2550;
inline constexpr int kLetterHeight = 3300;

}  // namespace pagimo::clean::testing
