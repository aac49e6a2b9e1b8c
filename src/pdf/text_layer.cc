#include "pdf/text_layer.h"

#include "imaging/page_text.h"
#include "pdf/empty_glyph_font.h"
#include "pdf/pdf_content.h"
#include "pdf/text_font.h"
#include "pdf/utf8_text.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace pagimo::pdf {

namespace {

using imaging::TTextDirection;
using imaging::TTextLine;
using imaging::TTextWord;

constexpr int kRenderInvisible = 3;     // neither fill nor stroke nor clip
constexpr double kFullScaling = 100.0;  // Tz is a percentage
constexpr double kHundredth = 0.01;     // the finest step of the content's numbers
constexpr char32_t kSpace = U' ';

// b - a, free of integer overflow.
double span(std::int32_t a, std::int32_t b) { return static_cast<double>(b) - static_cast<double>(a); }

double inHundredths(double value) { return std::round(value / kHundredth) * kHundredth; }

// The Tz that makes `glyphs` glyphs of `size` points span `length` points; never so small that
// it is written as 0, which would make the text matrix singular.
double scalingFor(double length, std::size_t glyphs, double size) {
    const double natural = static_cast<double>(glyphs) * size * kGlyphAdvance / kFontUnitsPerEm;
    return std::max(kHundredth, kFullScaling * length / natural);
}

// How one line's words are set: their font size and the baseline, the y of a horizontal line
// or the x of a vertical one, whose glyphs stand with their tops to the right.
struct TLineSetting {
    bool vertical = false;
    double size = 0;
    double baseline = 0;
};

std::optional<TLineSetting> settingOf(const TTextLine& line, TTextDirection direction, const TPicturePlacement& picture) {
    TLineSetting setting;
    if (direction == TTextDirection::TopToBottom) {
        const double width = span(line.Box.Left, line.Box.Right) * picture.scaleX;
        setting.vertical = true;
        setting.size = inHundredths(width * kFontUnitsPerEm / (kFontAscent - kFontDescent));
        setting.baseline = picture.left + line.Box.Left * picture.scaleX - setting.size * kFontDescent / kFontUnitsPerEm;
    } else {
        // A baseline outside the line's box is no baseline: the letters stand on its bottom.
        std::int32_t baseline = line.Baseline;
        if (baseline <= line.Box.Top || baseline > line.Box.Bottom) baseline = line.Box.Bottom;
        setting.size = inHundredths(span(line.Box.Top, baseline) * picture.scaleY * kFontUnitsPerEm / kFontAscent);
        setting.baseline = picture.top - baseline * picture.scaleY;
    }
    if (!(setting.size >= kHundredth)) return std::nullopt;
    return setting;
}

// A word ready to draw: where it starts along the line's direction and how long it is, in
// points from the picture's left (or top) edge, and its codes in the font.
struct TPlacedWord {
    double start = 0;
    double length = 0;
    std::size_t glyphs = 0;
    std::string codes;
};

std::optional<TPlacedWord> place(const TTextWord& word, bool vertical, const TPicturePlacement& picture,
                                 TTextFont& font) {
    if (word.Box.Right <= word.Box.Left || word.Box.Bottom <= word.Box.Top) return std::nullopt;
    const std::u32string characters = DecodeUtf8(word.Text);
    if (characters.empty()) return std::nullopt;
    std::optional<std::string> codes = font.Encode(characters);
    if (!codes) return std::nullopt;
    if (vertical)
        return TPlacedWord{word.Box.Top * picture.scaleY, span(word.Box.Top, word.Box.Bottom) * picture.scaleY,
                           characters.size(), std::move(*codes)};
    return TPlacedWord{word.Box.Left * picture.scaleX, span(word.Box.Left, word.Box.Right) * picture.scaleX,
                       characters.size(), std::move(*codes)};
}

// Text space's origin at the word's start on the baseline, its x axis along the line.
std::string wordMatrix(const TLineSetting& setting, const TPlacedWord& word, const TPicturePlacement& picture) {
    if (setting.vertical) return content::TextMatrix(0, -1, 1, 0, setting.baseline, picture.top - word.start);
    return content::TextMatrix(1, 0, 0, 1, picture.left + word.start, setting.baseline);
}

std::string lineContent(const TTextLine& line, TTextDirection direction, const TPicturePlacement& picture,
                        TTextFont& font, const std::string& fontResource) {
    const std::optional<TLineSetting> setting = settingOf(line, direction, picture);
    if (!setting) return {};
    std::vector<TPlacedWord> words;
    for (const TTextWord& word : line.Words)
        if (std::optional<TPlacedWord> placed = place(word, setting->vertical, picture, font)) words.push_back(std::move(*placed));
    if (words.empty()) return {};

    std::string text = content::SetFont(fontResource, setting->size);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const TPlacedWord& word = words[i];
        text += wordMatrix(*setting, word, picture) +
                content::HorizontalScaling(scalingFor(word.length, word.glyphs, setting->size)) +
                content::ShowHexString(word.codes);
        if (i + 1 == words.size()) break;
        // The space runs on from the word's end to the next word, or is a sliver where they touch.
        const double gap = words[i + 1].start - (word.start + word.length);
        if (const std::optional<std::string> space = font.Encode(std::u32string(1, kSpace)))
            text += content::HorizontalScaling(scalingFor(std::max(gap, 0.0), 1, setting->size)) +
                    content::ShowHexString(*space);
    }
    return text;
}

}  // namespace

std::string TextLayerContent(const imaging::TPageText& text, const TPicturePlacement& picture, TTextFont& font,
                             const std::string& fontResource) {
    std::string lines;
    for (const TTextLine& line : text.Lines) lines += lineContent(line, text.Direction, picture, font, fontResource);
    if (lines.empty()) return {};
    return content::SaveGraphicsState() + content::BeginText() + content::TextRenderMode(kRenderInvisible) + lines +
           content::EndText() + content::RestoreGraphicsState();
}

}  // namespace pagimo::pdf
