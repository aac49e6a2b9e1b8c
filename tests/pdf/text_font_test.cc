/*
 * Tests the decoding of UTF-8 into characters and TTextFont, which gives each new character the
 * next four-hex-digit code in order of first use, starting at 0001. TTextFont also writes a
 * ToUnicode CMap that maps those codes back to Unicode. A parameterised suite runs the decoding
 * cases, each named by its own field. The font tests cover the exact CMap text, its split into
 * blocks of at most 100 mappings, and a full font refusing whole words that bring new characters.
 */
#include "pdf/text_font.h"

#include "pdf/empty_glyph_font.h"
#include "pdf/utf8_text.h"

#include <gtest/gtest.h>

namespace pagimo::pdf {
namespace {

struct Utf8Case {
    // The name becomes the instance's test name through the lambda at the end of the
    // instantiation.
    const char* name;
    std::string bytes;
    std::u32string characters;
};

class Utf8Decoding : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decoding, GivesTheCharactersOrReplacements) { EXPECT_EQ(DecodeUtf8(GetParam().bytes), GetParam().characters); }

// Each byte of a bad or cut-short sequence gives its own U+FFFD: two for a broken three-byte
// start, three for a surrogate and four for a value above U+10FFFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decoding,
    ::testing::Values(Utf8Case{"Ascii", "Noel", U"Noel"}, Utf8Case{"TwoBytes", "\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
                      Utf8Case{"ThreeBytes", "12\xE2\x82\xAC", U"12\u20AC"},
                      Utf8Case{"FourBytes", "\xF0\x9F\x98\x80!", U"\U0001F600!"},
                      Utf8Case{"CutShortAtTheEnd", "a\xC3", U"a\uFFFD"},
                      Utf8Case{"BrokenContinuation", "\xE2\x82" "A", U"\uFFFD\uFFFDA"},
                      Utf8Case{"LoneContinuation", "\x80" "A", U"\uFFFDA"},
                      Utf8Case{"Overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"Empty", "", U""}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

TEST(TextFont, CodesAreTheCharactersInOrderOfFirstUse) {
    TTextFont font;
    EXPECT_TRUE(font.Empty());
    // é gets 0001 and t gets 0002, and é's second use repeats 0001.
    EXPECT_EQ(font.Encode(U"\u00E9t\u00E9"), "000100020001");
    // Codes carry over between calls: t keeps 0002 and the new character takes 0003.
    EXPECT_EQ(font.Encode(U"t\U0001D538"), "00020003");
    EXPECT_FALSE(font.Empty());
}

TEST(TextFont, ToUnicodeMapsEveryCodeSurrogatePairsBeyondTheBmp) {
    TTextFont font;
    font.Encode(U"\u00C0 \U0001F600");
    // U+1F600 lies beyond the BMP, so it maps to the UTF-16 surrogate pair D83D DE00.
    EXPECT_EQ(font.ToUnicodeCMap(),
              "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
              "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
              "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
              "3 beginbfchar\n<0001> <00C0>\n<0002> <0020>\n<0003> <D83DDE00>\nendbfchar\n"
              "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
}

// A CMap block holds 100 mappings at the most.
TEST(TextFont, ToUnicodeBlocksHoldAHundredMappings) {
    TTextFont font;
    std::u32string characters;
    for (char32_t c = 0x4E00; c < 0x4E00 + 250; ++c) characters += c;
    font.Encode(characters);
    const std::string cmap = font.ToUnicodeCMap();
    // 250 characters take codes 0001 to 00FA, in blocks of 100, 100 and 50. The second block
    // starts at code 0065 (101), mapped to 4E00 + 100 = 4E64.
    const auto first = cmap.find("100 beginbfchar\n<0001> <4E00>\n");
    const auto second = cmap.find("endbfchar\n100 beginbfchar\n<0065> <4E64>\n");
    const auto third = cmap.find("endbfchar\n50 beginbfchar\n<00C9> <4EC8>\n");
    EXPECT_NE(first, std::string::npos) << cmap;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos) << cmap;
    EXPECT_NE(cmap.find("<00FA> <4EF9>\nendbfchar\nendcmap"), std::string::npos);
}

// A font that cannot take a word's new characters refuses the word whole and gives no code.
TEST(TextFont, AFullFontRefusesNewCharactersAndKeepsTheOldOnes) {
    TTextFont font;
    std::u32string characters;
    // This fills codes 0001 onward and leaves one free code, which the test below shows is FFFE.
    for (char32_t c = 0x10000; c < 0x10000 + kMaxFontGlyphs - 2; ++c) characters += c;  // room for one more
    ASSERT_TRUE(font.Encode(characters));
    // "ab" needs two new codes but only one is free. The word is refused whole, and a does not
    // take the free code.
    EXPECT_EQ(font.Encode(U"ab"), std::nullopt);
    // Characters already in the font keep 0001 and 0002, and b takes the last free code.
    EXPECT_EQ(font.Encode(U"\U00010000b\U00010001"), "0001FFFE0002");
    // The font is now full, so any new character is refused.
    EXPECT_EQ(font.Encode(U"c"), std::nullopt);
    EXPECT_NE(font.ToUnicodeCMap().find("<FFFE> <0062>\nendbfchar"), std::string::npos);
}

}  // namespace
}  // namespace pagimo::pdf
