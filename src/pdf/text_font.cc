/*
 * Builds the one font that carries a document's invisible text. Encode gives each new character
 * the next CID, counting from 1 in order of first use, and returns the hexadecimal codes; m_codes
 * and m_characters are kept in step as two views of the same numbering. Build, called once, makes
 * five objects: a Type0 font, a CIDFontType2, a descriptor, a deflated program with one empty
 * glyph per character plus .notdef, and a deflated ToUnicode CMap. It has the caller number them
 * and then links them by reference. The program and the CMap reflect only the characters encoded
 * before Build.
 */
#include "pdf/text_font.h"

#include "pdf/deflated_stream.h"
#include "pdf/empty_glyph_font.h"
#include "pdf/pdf_format.h"
#include "platform/hex.h"

#include <algorithm>
#include <stdexcept>

namespace pagimo::pdf {

namespace {

constexpr char kFontName[] = "PagimoTextLayer";
// CIDs therefore run from 1 to kMaxCharacters.
constexpr std::size_t kMaxCharacters = kMaxFontGlyphs - 1;  // glyph 0 is .notdef
constexpr std::size_t kBfCharsPerBlock = 100;              // the most a CMap block may hold
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kHighSurrogate = 0xD800;
constexpr char32_t kLowSurrogate = 0xDC00;
constexpr int kSymbolicFlag = 4;  // the glyphs stand for no standard character set

// PDF gives glyph widths and descriptor metrics in thousandths of an em: the font's own units.
static_assert(kFontUnitsPerEm == 1000);

// Four uppercase hex digits, for example CID 10 becomes "000A": one two-byte code of Identity-H.
std::string hex16(std::uint32_t value) { return platform::toHex(value, 4, platform::HexCase::Upper); }

// The character in UTF-16BE, a surrogate pair beyond the BMP.
std::string utf16Hex(char32_t character) {
    if (character < kFirstSupplementary) return hex16(character);
    const char32_t offset = character - kFirstSupplementary;
    // Example: U+1F600 gives offset 0xF600, so the high half is D800 + 0x3D = D83D and the low
    // half is DC00 + 0x200 = DE00.
    return hex16(kHighSurrogate + (offset >> 10)) + hex16(kLowSurrogate + (offset & 0x3FF));
}

std::unique_ptr<TPDFNameObject> name(const char* value) { return std::make_unique<TPDFNameObject>(value); }
std::unique_ptr<TPDFIntegerObject> integer(std::int32_t value) { return std::make_unique<TPDFIntegerObject>(value); }
// Reads ObjectNumber when called, so the target must already be numbered; Build numbers its
// objects before it creates any reference.
std::unique_ptr<TPDFRefObject> referenceTo(const TPDFObject& object) {
    return std::make_unique<TPDFRefObject>(object.ObjectNumber, 0);
}

std::unique_ptr<TPDFDictionaryObject> systemInfo(const char* ordering) {
    auto info = std::make_unique<TPDFDictionaryObject>();
    info->AddEntry("Registry", std::make_unique<TPDFStringObject>("Adobe"));
    info->AddEntry("Ordering", std::make_unique<TPDFStringObject>(ordering));
    info->AddEntry("Supplement", integer(0));
    return info;
}

std::unique_ptr<TPDFDictionaryObject> descriptorDictionary() {
    auto descriptor = std::make_unique<TPDFDictionaryObject>();
    descriptor->AddEntry("Type", name("FontDescriptor"));
    descriptor->AddEntry("FontName", name(kFontName));
    descriptor->AddEntry("Flags", integer(kSymbolicFlag));
    auto box = std::make_unique<TPDFArrayObject>();
    for (const int value : {0, kFontDescent, kGlyphAdvance, kFontAscent}) box->Add(integer(value));
    descriptor->AddEntry("FontBBox", std::move(box));
    descriptor->AddEntry("ItalicAngle", integer(0));
    descriptor->AddEntry("Ascent", integer(kFontAscent));
    descriptor->AddEntry("Descent", integer(kFontDescent));
    descriptor->AddEntry("CapHeight", integer(kFontAscent));
    descriptor->AddEntry("StemV", integer(0));  // no stems: the glyphs are empty
    return descriptor;
}

}  // namespace

TTextFont::TTextFont() = default;
TTextFont::~TTextFont() = default;

std::optional<std::string> TTextFont::Encode(std::u32string_view text) {
    const std::size_t before = m_characters.size();
    std::string digits;
    digits.reserve(4 * text.size());
    for (const char32_t character : text) {
        // try_emplace leaves a known character's CID unchanged. A new character's candidate CID is
        // the size plus 1, which matches the slot push_back will give it.
        auto [at, added] = m_codes.try_emplace(character, static_cast<std::uint16_t>(m_characters.size() + 1));
        // Only a new character can overflow the font; characters already known still encode when
        // the font is full.
        if (added && m_characters.size() == kMaxCharacters) {
            // No room: the characters this word brought go again.
            m_codes.erase(at);
            // Removes the rejected character, then every character this call added, so a text
            // either gets all its CIDs or none.
            for (std::size_t k = before; k < m_characters.size(); ++k) m_codes.erase(m_characters[k]);
            m_characters.resize(before);
            return std::nullopt;
        }
        if (added) m_characters.push_back(character);
        digits += hex16(at->second);
    }
    return digits;
}

std::string TTextFont::ToUnicodeCMap() const {
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (std::size_t first = 0; first < m_characters.size(); first += kBfCharsPerBlock) {
        // Example: 250 characters give blocks of 100, 100 and 50 entries.
        const std::size_t count = std::min(kBfCharsPerBlock, m_characters.size() - first);
        cmap += Concat({FormatInteger(static_cast<std::int64_t>(count)), " beginbfchar\n"});
        for (std::size_t k = first; k < first + count; ++k)
            cmap += Concat({"<", hex16(static_cast<std::uint32_t>(k + 1)), "> <", utf16Hex(m_characters[k]), ">\n"});
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}

TPDFObject& TTextFont::Build(const std::function<void(TPDFObject&)>& number) {
    // A non-empty m_objects means the font was already built.
    if (!m_objects.empty()) throw std::logic_error("The text font of a PDF document is built once");
    auto type0 = std::make_unique<TPDFDictionaryObject>();
    auto cidFont = std::make_unique<TPDFDictionaryObject>();
    auto descriptor = descriptorDictionary();
    const std::vector<std::uint8_t> program =
        EmptyGlyphFont(static_cast<std::uint16_t>(m_characters.size() + 1), kFontName);
    auto fontFile = std::make_unique<TPDFStreamObject>(program.data(), program.size());
    const std::string cmap = ToUnicodeCMap();
    auto toUnicode = std::make_unique<TPDFStreamObject>(cmap.data(), cmap.size());
    // References taken before ownership moves into m_objects; the objects themselves do not move,
    // so the references stay valid.
    TPDFDictionaryObject& font = *type0;
    TPDFDictionaryObject& cid = *cidFont;
    TPDFDictionaryObject& fontDescriptor = *descriptor;
    TPDFStreamObject& file = *fontFile;
    TPDFStreamObject& unicode = *toUnicode;
    // Owned before they are numbered, so no numbered object can go before the document does.
    m_objects.push_back(std::move(type0));
    m_objects.push_back(std::move(cidFont));
    m_objects.push_back(std::move(descriptor));
    m_objects.push_back(std::move(fontFile));
    m_objects.push_back(std::move(toUnicode));
    // Numbered in the order Type0, CIDFont, descriptor, program, ToUnicode, the order in which
    // they were pushed.
    for (const auto& object : m_objects) number(*object);

    DeflateStreamData(file);
    // Length1 records the size of the program before deflation.
    file.Dictionary->AddEntry("Length1", integer(static_cast<std::int32_t>(program.size())));
    DeflateStreamData(unicode);
    fontDescriptor.AddEntry("FontFile2", referenceTo(file));

    cid.AddEntry("Type", name("Font"));
    cid.AddEntry("Subtype", name("CIDFontType2"));
    cid.AddEntry("BaseFont", name(kFontName));
    cid.AddEntry("CIDSystemInfo", systemInfo("Identity"));
    cid.AddEntry("FontDescriptor", referenceTo(fontDescriptor));
    // One default width serves every glyph, so no per-glyph W array is needed.
    cid.AddEntry("DW", integer(kGlyphAdvance));
    cid.AddEntry("CIDToGIDMap", name("Identity"));

    font.AddEntry("Type", name("Font"));
    font.AddEntry("Subtype", name("Type0"));
    font.AddEntry("BaseFont", name(kFontName));
    font.AddEntry("Encoding", name("Identity-H"));
    auto descendants = std::make_unique<TPDFArrayObject>();
    descendants->Add(referenceTo(cid));
    font.AddEntry("DescendantFonts", std::move(descendants));
    font.AddEntry("ToUnicode", referenceTo(unicode));
    return font;
}

}  // namespace pagimo::pdf
