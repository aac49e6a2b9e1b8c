#pragma once
// Pages of known text drawn with Qt at 300 dpi, with where each word was drawn: for the OCR
// tests and the OCR benchmark.

#include "imaging/page_bitmap.h"
#include "imaging/page_text.h"

#include <cstdint>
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

struct TParagraph {
    int Points;
    std::string Text;
};

// Makes, once, the Qt application that drawing with fonts needs (offscreen unless told otherwise).
void StartDrawing();

// Paragraphs drawn from the top margin down, wrapped at the right margin, until the page is
// full; in pf1g, pf8g or pf24RGB (dark blue on cream for colour).
TTextPage DrawText(const std::vector<TParagraph>& paragraphs, int width, int height, imaging::TPixelFormat format);

// Seven lines of French with accents, a title and body text, across an A4 page's width.
TTextPage DrawTextPage(imaging::TPixelFormat format);

// Letter-sized pages of prose made from common French and English words, different for each seed.
TTextPage DrawProsePage(std::uint32_t seed, imaging::TPixelFormat format);

// Word-level edit distance: the words to change, drop or add to go from one text to the other.
std::size_t WordErrors(const std::vector<std::string>& expected, const std::vector<std::string>& read);

std::vector<std::string> WordsOf(const std::vector<TDrawnWord>& words);
std::vector<std::string> WordsOf(const imaging::TPageText& text);
// Words as pdftotext and the like print them, split at white space.
std::vector<std::string> WordsOf(const std::string& text);

}  // namespace pagimo::ocr::testing
