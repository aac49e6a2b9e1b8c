#pragma once
// The one font of a document's invisible text: a Type0 font (Identity-H) over a CIDFontType2
// whose embedded TrueType program has empty glyphs, with a ToUnicode CMap for copy and search.
//
// A character's CID, which is also its glyph (CIDToGIDMap /Identity), is its place among the
// distinct characters the document has used, counted from 1 in order of first use: any
// Unicode text, beyond the BMP too, is written two bytes a character, and the font holds as
// many glyphs as the text needs, all of one width.

#include "pdf/pdf_objects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pagimo::pdf {

class TTextFont {
public:
    TTextFont();
    ~TTextFont();
    TTextFont(const TTextFont&) = delete;
    TTextFont& operator=(const TTextFont&) = delete;

    // The characters' codes as the hexadecimal digits of a string operand, new characters
    // given the next CIDs; nullopt, and no CID given, when the font has no room for them all.
    std::optional<std::string> Encode(std::u32string_view text);
    bool Empty() const { return m_characters.empty(); }

    // Builds the font's objects and numbers them with `number` in the order Type0 font,
    // CIDFont, descriptor, font program, ToUnicode; answers the Type0 font. Once only.
    TPDFObject& Build(const std::function<void(TPDFObject&)>& number);

    // The ToUnicode CMap of the characters used so far.
    std::string ToUnicodeCMap() const;

private:
    std::unordered_map<char32_t, std::uint16_t> m_codes;
    std::vector<char32_t> m_characters;  // element k has CID k + 1
    std::vector<std::unique_ptr<TPDFObject>> m_objects;
};

}  // namespace pagimo::pdf
