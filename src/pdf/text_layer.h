#pragma once
// The invisible text of a recognised page: every word drawn in render mode 3 over the word on
// the picture, so that a viewer's selection covers it and copy and search find its text.

#include <string>

namespace pagimo::imaging {
struct TPageText;
}

namespace pagimo::pdf {

class TTextFont;

// Where the picture's pixels lie on the PDF page.
struct TPicturePlacement {
    double left = 0;    // x of the picture's left edge, in points
    double top = 0;     // y of its top edge
    double scaleX = 1;  // points a pixel
    double scaleY = 1;
};

// The content-stream operators of the page's words in `font`, which the page's resources name
// `fontResource`; empty when no word can be written. A horizontal line's font size puts the
// font's ascent on the part of the line above its baseline; a vertical line's puts ascent and
// descent on its width. Each word's horizontal scaling makes its advance its box's length, and
// a space glyph fills the gap to the next word, so extractors see the words apart.
std::string TextLayerContent(const imaging::TPageText& text, const TPicturePlacement& picture, TTextFont& font,
                             const std::string& fontResource);

}  // namespace pagimo::pdf
