#include "pdf/empty_glyph_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::pdf {
namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::uint32_t BigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int k = 0; k < count; ++k) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(k));
    return value;
}

struct TableRecord {
    std::uint32_t checksum = 0, offset = 0, length = 0;
};

// The record of a table in the font's directory.
TableRecord Find(const std::vector<std::uint8_t>& font, const std::string& tag) {
    const std::uint32_t count = BigEndian(font, 4, 2);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::size_t at = 12 + 16 * static_cast<std::size_t>(k);
        if (std::string(font.begin() + static_cast<std::ptrdiff_t>(at), font.begin() + static_cast<std::ptrdiff_t>(at) + 4) == tag)
            return {BigEndian(font, at + 4, 4), BigEndian(font, at + 8, 4), BigEndian(font, at + 12, 4)};
    }
    ADD_FAILURE() << "no " << tag << " table";
    return {};
}

// The sum of the big-endian 32-bit words, the last padded with zeros.
std::uint32_t Checksum(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; i += 4)
        for (std::size_t k = 0; k < 4; ++k)
            sum += static_cast<std::uint32_t>(i + k < length ? bytes[from + i + k] : 0) << (24 - 8 * k);
    return sum;
}

// Three glyphs: the offset table and directory, then each table padded to four bytes.
TEST(EmptyGlyphFont, ThreeGlyphsGoldenBytes) {
    const std::string expected = std::string()
        // sfntVersion 1.0, 10 tables, searchRange 128, entrySelector 3, rangeShift 32
        + "00 01 00 00 00 0A 00 80 00 03 00 20 "
        // tag, checksum, offset, length; sorted by tag (glyf is empty, where head starts)
        + "4F 53 2F 32 5D 91 5C 11 00 00 00 AC 00 00 00 60 "
        + "63 6D 61 70 00 0C 00 26 00 00 01 0C 00 00 00 24 "
        + "67 6C 79 66 00 00 00 00 00 00 01 30 00 00 00 00 "
        + "68 65 61 64 5F 1E 40 E5 00 00 01 30 00 00 00 36 "
        + "68 68 65 61 03 22 01 2E 00 00 01 68 00 00 00 24 "
        + "68 6D 74 78 01 F4 00 00 00 00 01 8C 00 00 00 08 "
        + "6C 6F 63 61 00 00 00 00 00 00 01 94 00 00 00 08 "
        + "6D 61 78 70 00 04 00 01 00 00 01 9C 00 00 00 20 "
        + "6E 61 6D 65 04 D4 14 FE 00 00 01 BC 00 00 00 62 "
        + "70 6F 73 74 FF 9F 00 33 00 00 02 20 00 00 00 20 "
        // OS/2 version 4: average width 500, weight 400, width 5, installable; sub- and
        // superscript 650 x 600 at 75 and 350, strikeout 50 at 300; no class, panose or ranges
        + "00 04 01 F4 01 90 00 05 00 00 02 8A 02 58 00 00 00 4B 02 8A 02 58 00 00 01 5E 00 32 01 2C 00 00 "
        + "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        // vendor PGMO, regular; characters FFFF to FFFF; typo 800 / -200 / 0; win 800 / 200;
        // no code pages; x-height 500, cap height 800, default 0, break 0x20, context 0
        + "50 47 4D 4F 00 40 FF FF FF FF 03 20 FF 38 00 00 03 20 00 C8 00 00 00 00 00 00 00 00 "
        + "01 F4 03 20 00 00 00 20 00 00 "
        // cmap: one (3, 1) format 4 subtable with the closing segment FFFF alone
        + "00 00 00 01 00 03 00 01 00 00 00 0C 00 04 00 18 00 00 00 02 00 02 00 00 00 00 FF FF 00 00 FF FF "
        + "00 01 00 00 "
        // head: version, revision, checkSumAdjustment, magic, flags 0x0B, 1000 units per em,
        // dates 0, box 0, macStyle 0, lowest 8 ppem, direction 2, short loca, format 0; padded
        + "00 01 00 00 00 01 00 00 19 07 36 8B 5F 0F 3C F5 00 0B 03 E8 00 00 00 00 00 00 00 00 "
        + "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 08 00 02 00 00 00 00 00 00 "
        // hhea: ascender 800, descender -200, gap 0, advance max 500, ..., rise 1, one metric
        + "00 01 00 00 03 20 FF 38 00 00 01 F4 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 "
        + "00 00 00 00 00 00 00 01 "
        // hmtx: advance 500 and bearing 0, then two more bearings; loca: four zero offsets
        + "01 F4 00 00 00 00 00 00 "
        + "00 00 00 00 00 00 00 00 "
        // maxp 1.0: 3 glyphs, one zone
        + "00 01 00 00 00 03 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        // name: four Windows English records (family, subfamily, full, PostScript), then the
        // UTF-16BE strings "PagimoTextLayer" and "Regular"; padded
        + "00 00 00 04 00 36 00 03 00 01 04 09 00 01 00 1E 00 00 00 03 00 01 04 09 00 02 00 0E "
        + "00 1E 00 03 00 01 04 09 00 04 00 1E 00 00 00 03 00 01 04 09 00 06 00 1E 00 00 "
        + "00 50 00 61 00 67 00 69 00 6D 00 6F 00 54 00 65 00 78 00 74 00 4C 00 61 00 79 00 65 00 72 "
        + "00 52 00 65 00 67 00 75 00 6C 00 61 00 72 00 00 "
        // post 3.0: upright, underline -100 / 50, fixed pitch
        + "00 03 00 00 00 00 00 00 FF 9C 00 32 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    EXPECT_EQ(Hex(EmptyGlyphFont(3, "PagimoTextLayer")), expected);
}

// The tables that grow with the glyphs, and the sums, at both ends of the glyph count.
TEST(EmptyGlyphFont, EveryGlyphCountHasItsMetricsLocationsAndSums) {
    for (const std::uint32_t glyphs : {1u, 2u, 1000u, kMaxFontGlyphs}) {
        SCOPED_TRACE(std::to_string(glyphs) + " glyphs");
        const std::vector<std::uint8_t> font = EmptyGlyphFont(static_cast<std::uint16_t>(glyphs), "F");
        const TableRecord maxp = Find(font, "maxp"), hmtx = Find(font, "hmtx"), loca = Find(font, "loca");
        EXPECT_EQ(BigEndian(font, maxp.offset + 4, 2), glyphs);
        EXPECT_EQ(hmtx.length, 4 + 2 * (glyphs - 1));  // one advance, then bearings
        EXPECT_EQ(loca.length, 2 * (glyphs + 1));
        for (const char* tag : {"OS/2", "cmap", "glyf", "hhea", "hmtx", "loca", "maxp", "name", "post"}) {
            const TableRecord table = Find(font, tag);
            EXPECT_EQ(table.offset % 4, 0u) << tag;
            EXPECT_LE(table.offset + table.length, font.size()) << tag;
            EXPECT_EQ(Checksum(font, table.offset, table.length), table.checksum) << tag;
        }
        EXPECT_EQ(font.size() % 4, 0u);
        EXPECT_EQ(Checksum(font, 0, font.size()), 0xB1B0AFBAu);
    }
    EXPECT_THROW(EmptyGlyphFont(0, "F"), std::invalid_argument);
}

}  // namespace
}  // namespace pagimo::pdf
