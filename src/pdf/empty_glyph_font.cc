#include "pdf/empty_glyph_font.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace pagimo::pdf {

namespace {

constexpr std::uint32_t kVersion1 = 0x00010000;         // Fixed 1.0
constexpr std::uint32_t kPostVersion3 = 0x00030000;     // no glyph names
constexpr std::uint32_t kHeadMagicNumber = 0x5F0F3CF5;
constexpr std::uint32_t kChecksumMagic = 0xB1B0AFBA;    // checkSumAdjustment = this - font sum
constexpr std::uint16_t kHeadFlags = 0x000B;            // baseline at y 0, lsb at x 0, integer ppem
constexpr std::uint16_t kLowestRecPpem = 8;
constexpr std::int16_t kFontDirectionHint = 2;          // left to right, with neutrals
constexpr std::uint16_t kMaxZones = 1;                  // no twilight zone
constexpr std::uint16_t kPlatformWindows = 3;
constexpr std::uint16_t kEncodingUnicodeBmp = 1;
constexpr std::uint16_t kLanguageEnglishUs = 0x0409;
constexpr std::uint16_t kCmapFormat4 = 4;
constexpr std::uint16_t kLastCharacter = 0xFFFF;        // the one segment format 4 requires
constexpr std::uint16_t kOs2Version = 4;
constexpr std::uint16_t kWeightNormal = 400;
constexpr std::uint16_t kWidthMedium = 5;
constexpr std::uint16_t kFsSelectionRegular = 0x0040;
constexpr std::uint16_t kSpace = 0x0020;
constexpr std::int16_t kUnderlinePosition = -100;
constexpr std::int16_t kStrokeSize = 50;
constexpr std::int16_t kStrikeoutPosition = 300;
constexpr std::int16_t kScriptXSize = 650;
constexpr std::int16_t kScriptYSize = 600;
constexpr std::int16_t kSubscriptYOffset = 75;
constexpr std::int16_t kSuperscriptYOffset = 350;
constexpr std::int16_t kXHeight = 500;
constexpr int kPanoseBytes = 10;
constexpr char kVendorId[] = "PGMO";
constexpr std::size_t kOffsetTableBytes = 12;
constexpr std::size_t kTableRecordBytes = 16;

// Big-endian fields, as every TrueType table stores them.
class TTableBytes {
public:
    void u8(std::uint8_t value) { m_bytes.push_back(value); }
    void u16(std::uint16_t value) {
        u8(static_cast<std::uint8_t>(value >> 8));
        u8(static_cast<std::uint8_t>(value));
    }
    void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value >> 16));
        u16(static_cast<std::uint16_t>(value));
    }
    void i64(std::int64_t value) {
        u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32));
        u32(static_cast<std::uint32_t>(value));
    }
    void tag(std::string_view fourLetters) {
        for (const char c : fourLetters) u8(static_cast<std::uint8_t>(c));
    }
    void zeros(std::size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

struct TTable {
    const char* tag;
    std::vector<std::uint8_t> data;
};

// The sum of the data as big-endian 32-bit words, the last one padded with zeros.
std::uint32_t checksum(const std::vector<std::uint8_t>& data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < data.size() ? data[i + k] : 0u);
        sum += word;
    }
    return sum;
}

std::vector<std::uint8_t> headTable() {
    TTableBytes t;
    t.u32(kVersion1);
    t.u32(kVersion1);  // fontRevision
    t.u32(0);          // checkSumAdjustment, set once the font is whole
    t.u32(kHeadMagicNumber);
    t.u16(kHeadFlags);
    t.u16(kFontUnitsPerEm);
    t.i64(0);  // created: a fixed date keeps documents reproducible
    t.i64(0);  // modified
    t.zeros(4 * 2);  // xMin, yMin, xMax, yMax: no outlines
    t.u16(0);        // macStyle
    t.u16(kLowestRecPpem);
    t.i16(kFontDirectionHint);
    t.i16(0);  // indexToLocFormat: short offsets
    t.i16(0);  // glyphDataFormat
    return std::move(t.bytes());
}

std::vector<std::uint8_t> hheaTable() {
    TTableBytes t;
    t.u32(kVersion1);
    t.i16(kFontAscent);
    t.i16(kFontDescent);
    t.i16(0);  // lineGap
    t.u16(kGlyphAdvance);  // advanceWidthMax
    t.zeros(3 * 2);        // minLeftSideBearing, minRightSideBearing, xMaxExtent
    t.i16(1);              // caretSlopeRise: upright
    t.i16(0);              // caretSlopeRun
    t.i16(0);              // caretOffset
    t.zeros(4 * 2);        // reserved
    t.i16(0);              // metricDataFormat
    t.u16(1);              // numberOfHMetrics: every glyph repeats the first advance
    return std::move(t.bytes());
}

std::vector<std::uint8_t> maxpTable(std::uint16_t glyphCount) {
    TTableBytes t;
    t.u32(kVersion1);
    t.u16(glyphCount);
    t.zeros(4 * 2);  // maxPoints, maxContours, maxCompositePoints, maxCompositeContours
    t.u16(kMaxZones);
    t.zeros(8 * 2);  // twilight points, storage, function and instruction defs, stack, sizes, components
    return std::move(t.bytes());
}

std::vector<std::uint8_t> hmtxTable(std::uint16_t glyphCount) {
    TTableBytes t;
    t.u16(kGlyphAdvance);
    t.i16(0);                                                  // its left side bearing
    t.zeros(2 * (static_cast<std::size_t>(glyphCount) - 1));  // leftSideBearing of the others
    return std::move(t.bytes());
}

// Short offsets, every glyph starting and ending at 0: all are empty.
std::vector<std::uint8_t> locaTable(std::uint16_t glyphCount) {
    return std::vector<std::uint8_t>(2 * (static_cast<std::size_t>(glyphCount) + 1), 0);
}

// One format 4 subtable holding only the closing segment: no character maps to a glyph; text
// is drawn by glyph index (CIDToGIDMap /Identity) and read back through ToUnicode.
std::vector<std::uint8_t> cmapTable() {
    constexpr std::uint16_t segCountX2 = 2;
    constexpr std::uint16_t subtableLength = 24;
    TTableBytes t;
    t.u16(0);  // version
    t.u16(1);  // numTables
    t.u16(kPlatformWindows);
    t.u16(kEncodingUnicodeBmp);
    t.u32(4 + 8);  // offset of the subtable
    t.u16(kCmapFormat4);
    t.u16(subtableLength);
    t.u16(0);  // language
    t.u16(segCountX2);
    t.u16(segCountX2);  // searchRange
    t.u16(0);           // entrySelector
    t.u16(0);           // rangeShift
    t.u16(kLastCharacter);  // endCode
    t.u16(0);               // reservedPad
    t.u16(kLastCharacter);  // startCode
    t.i16(1);               // idDelta: 0xFFFF + 1 wraps to glyph 0
    t.u16(0);               // idRangeOffset
    return std::move(t.bytes());
}

std::vector<std::uint8_t> nameTable(std::string_view name) {
    constexpr std::uint16_t kFamily = 1, kSubfamily = 2, kFullName = 4, kPostScriptName = 6;
    constexpr std::string_view kRegular = "Regular";
    const auto nameBytes = static_cast<std::uint16_t>(2 * name.size());
    const struct {
        std::uint16_t id, length, offset;
    } records[] = {{kFamily, nameBytes, 0},
                   {kSubfamily, static_cast<std::uint16_t>(2 * kRegular.size()), nameBytes},
                   {kFullName, nameBytes, 0},
                   {kPostScriptName, nameBytes, 0}};
    constexpr std::uint16_t count = std::size(records);
    TTableBytes t;
    t.u16(0);  // format
    t.u16(count);
    t.u16(6 + 12 * count);  // stringOffset
    for (const auto& record : records) {
        t.u16(kPlatformWindows);
        t.u16(kEncodingUnicodeBmp);
        t.u16(kLanguageEnglishUs);
        t.u16(record.id);
        t.u16(record.length);
        t.u16(record.offset);
    }
    for (const std::string_view text : {name, kRegular})
        for (const char c : text) t.u16(static_cast<std::uint8_t>(c));  // UTF-16BE of ASCII
    return std::move(t.bytes());
}

std::vector<std::uint8_t> postTable() {
    TTableBytes t;
    t.u32(kPostVersion3);
    t.u32(0);  // italicAngle
    t.i16(kUnderlinePosition);
    t.i16(kStrokeSize);  // underlineThickness
    t.u32(1);            // isFixedPitch: one advance for all
    t.zeros(4 * 4);      // memory needs, unknown
    return std::move(t.bytes());
}

std::vector<std::uint8_t> os2Table() {
    TTableBytes t;
    t.u16(kOs2Version);
    t.i16(kGlyphAdvance);  // xAvgCharWidth
    t.u16(kWeightNormal);
    t.u16(kWidthMedium);
    t.u16(0);  // fsType: installable embedding
    t.i16(kScriptXSize);  // ySubscriptXSize
    t.i16(kScriptYSize);
    t.i16(0);
    t.i16(kSubscriptYOffset);
    t.i16(kScriptXSize);  // ySuperscriptXSize
    t.i16(kScriptYSize);
    t.i16(0);
    t.i16(kSuperscriptYOffset);
    t.i16(kStrokeSize);  // yStrikeoutSize
    t.i16(kStrikeoutPosition);
    t.i16(0);  // sFamilyClass
    t.zeros(kPanoseBytes);
    t.zeros(4 * 4);  // ulUnicodeRange1..4
    t.tag(std::string_view(kVendorId, 4));
    t.u16(kFsSelectionRegular);
    t.u16(kLastCharacter);  // usFirstCharIndex: the cmap maps nothing else
    t.u16(kLastCharacter);  // usLastCharIndex
    t.i16(kFontAscent);     // sTypoAscender
    t.i16(kFontDescent);
    t.i16(0);  // sTypoLineGap
    t.u16(kFontAscent);  // usWinAscent
    t.u16(-kFontDescent);
    t.zeros(2 * 4);  // ulCodePageRange1, 2
    t.i16(kXHeight);
    t.i16(kFontAscent);  // sCapHeight
    t.u16(0);  // usDefaultChar
    t.u16(kSpace);  // usBreakChar
    t.u16(0);       // usMaxContext
    return std::move(t.bytes());
}

}  // namespace

std::vector<std::uint8_t> EmptyGlyphFont(std::uint16_t glyphCount, std::string_view name) {
    if (glyphCount < 1) throw std::invalid_argument("a TrueType font needs its .notdef glyph");
    // Sorted by tag, as the table directory must be.
    std::array<TTable, 10> tables{{{"OS/2", os2Table()},
                                   {"cmap", cmapTable()},
                                   {"glyf", {}},
                                   {"head", headTable()},
                                   {"hhea", hheaTable()},
                                   {"hmtx", hmtxTable(glyphCount)},
                                   {"loca", locaTable(glyphCount)},
                                   {"maxp", maxpTable(glyphCount)},
                                   {"name", nameTable(name)},
                                   {"post", postTable()}}};

    constexpr auto numTables = static_cast<std::uint16_t>(std::tuple_size_v<decltype(tables)>);
    std::uint16_t entrySelector = 0;
    while ((2u << entrySelector) <= numTables) ++entrySelector;
    const auto searchRange = static_cast<std::uint16_t>(kTableRecordBytes << entrySelector);

    TTableBytes font;
    font.u32(kVersion1);  // sfntVersion: TrueType outlines
    font.u16(numTables);
    font.u16(searchRange);
    font.u16(entrySelector);
    font.u16(static_cast<std::uint16_t>(numTables * kTableRecordBytes - searchRange));  // rangeShift
    std::size_t offset = kOffsetTableBytes + numTables * kTableRecordBytes;
    std::size_t headOffset = 0;
    for (const TTable& table : tables) {
        font.tag(table.tag);
        font.u32(checksum(table.data));
        font.u32(static_cast<std::uint32_t>(offset));
        font.u32(static_cast<std::uint32_t>(table.data.size()));
        if (std::string_view(table.tag) == "head") headOffset = offset;
        offset += (table.data.size() + 3) & ~std::size_t{3};
    }
    for (TTable& table : tables) {
        table.data.resize((table.data.size() + 3) & ~std::size_t{3}, 0);
        font.bytes().insert(font.bytes().end(), table.data.begin(), table.data.end());
    }
    const std::uint32_t adjustment = kChecksumMagic - checksum(font.bytes());
    for (int k = 0; k < 4; ++k)
        font.bytes()[headOffset + 8 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(adjustment >> (24 - 8 * k));
    return std::move(font.bytes());
}

}  // namespace pagimo::pdf
