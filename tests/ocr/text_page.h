#pragma once
// A 300-dpi page of known French text drawn with Qt, and where each word was drawn.

#include "imaging/page_bitmap.h"
#include "imaging/page_text.h"

#include <string>
#include <vector>

namespace pagimo::ocr::testing {

inline constexpr int kPageDpi = 300;

struct TDrawnWord {
    std::string Text;
    imaging::TTextBox Box;  // the ink, in page pixels
};

struct TTextPage {
    imaging::TPageBitmap Bitmap;
    std::vector<TDrawnWord> Words;  // in reading order
};

// The page in pf1g, pf8g or pf24RGB (dark blue on cream for colour).
TTextPage DrawTextPage(imaging::TPixelFormat format);

}  // namespace pagimo::ocr::testing
