#pragma once
// A page as Leptonica holds it, for the engine and for the cleaning steps of the next layer.

#include "imaging/page_bitmap.h"

#include <memory>

struct Pix;

namespace pagimo::ocr::detail {

struct PixDeleter {
    void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// 1-bit pages stay 1 bit, grey pages 8-bit grey, the others 32-bit colour; `dpi` goes with it.
// Throws TRecognitionError for a format no conversion reads.
PixPtr PageImage(const imaging::TPageBitmap& page, int dpi);

}  // namespace pagimo::ocr::detail
