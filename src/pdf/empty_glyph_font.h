#pragma once
// A TrueType font program whose glyphs have no outlines and one advance: invisible text needs
// glyph positions and widths, never shapes. Tables as the TrueType reference names them.

#include <cstdint>
#include <string_view>
#include <vector>

namespace pagimo::pdf {

// The design metrics, in font units.
inline constexpr int kFontUnitsPerEm = 1000;
inline constexpr int kGlyphAdvance = 500;
inline constexpr int kFontAscent = 800;
inline constexpr int kFontDescent = -200;

// The most glyphs a font may have (numGlyphs is 16 bits).
inline constexpr std::uint32_t kMaxFontGlyphs = 0xFFFF;

// A font of glyphCount glyphs (at least 1: glyph 0 is .notdef) named `name` (printable ASCII).
std::vector<std::uint8_t> EmptyGlyphFont(std::uint16_t glyphCount, std::string_view name);

}  // namespace pagimo::pdf
