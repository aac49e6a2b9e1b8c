/*
 * Checks how TSettingsList reads Kapi.ini, and the text helpers around it. Each lookup case writes
 * its bytes to a fresh folder, loads them, and compares Value and Flag for one name. Names match
 * without regard to case, but a blank on either side of = is kept. The first matching line wins,
 * only a capital O sets a flag, and a zero byte ends the file. Further tests cover load errors,
 * letter folding in SameTextLocale, DecodeText's choice between UTF-8 and Windows-1252, and
 * SplitLines and Utf8Prefix.
 */
#include "app/settings_list.h"
#include "app/text_decoding.h"

#include "platform/error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace pagimo::app {
namespace {

using namespace std::string_literals;

struct LookupCase {
    const char* what;
    std::string file;  // bytes of Kapi.ini
    const char* name;
    const char* value;
    // What Flag must return: true only for a value of exactly "O".
    bool flag;
};

class SettingsLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(SettingsLookup, FindsTheFirstMatchingLineAsTheRulesSay) {
    const LookupCase& c = GetParam();
    pagimo::testing::TempDir folder;
    pagimo::testing::writeFile(folder.file("Kapi.ini"), c.file);
    TSettingsList settings;
    settings.LoadFromFile(folder.file("Kapi.ini"));
    // A name that no line carries gives an empty value, as the "missing name" case shows.
    EXPECT_EQ(settings.Value(c.name), c.value) << c.what;
    EXPECT_EQ(settings.Flag(c.name), c.flag) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLookup,
    ::testing::Values(
        LookupCase{"name in small letters", "langue=ANG\n", "Langue", "ANG", false},
        LookupCase{"a leading blank belongs to the name", " Langue=ANG\n", "Langue", "", false},
        LookupCase{"a blank before = belongs to the name", "Langue =ANG\n", "Langue", "", false},
        LookupCase{"a blank after = belongs to the value", "Langue= ANG\n", "Langue", " ANG", false},
        LookupCase{"flag in capital O", "couleur=O\n", "couleur", "O", true},
        LookupCase{"small o is not set", "couleur=o\n", "couleur", "o", false},
        LookupCase{"Oui is not set", "couleur=Oui\n", "couleur", "Oui", false},
        LookupCase{"first match wins", "recto=N\nRECTO=O\n", "recto", "N", false},
        LookupCase{"value split at the first =", "directory=/a=b\n", "directory", "/a=b", false},
        LookupCase{"lines without = are ignored", "ScanManuel\nScanManuel=O\n", "ScanManuel", "O", true},
        LookupCase{"missing name", "plateau=O\n", "legal", "", false},
        LookupCase{"byte-order mark is part of the first name", "\xEF\xBB\xBFLangue=ANG\r\nrecto=O\r\n", "Langue",
                   "", false},
        LookupCase{"byte-order mark leaves later lines alone", "\xEF\xBB\xBFLangue=ANG\r\nrecto=O\r\n", "recto", "O",
                   true},
        LookupCase{"zero byte ends the file", "recto=O\nplateau=O\0\nlegal=O\n"s, "legal", "", false},
        LookupCase{"text before the zero byte counts", "recto=O\nplateau=O\0\nlegal=O\n"s, "plateau",
                   "O", true},
        LookupCase{"CR ends a line", "recto=O\rlegal=O", "legal", "O", true},
        LookupCase{"CR LF ends a line", "recto=X\r\nlegal=O\r\n", "recto", "X", false},
        LookupCase{"LF ends a line", "recto=X\nlegal=O", "legal", "O", true},
        LookupCase{"accented name, other case (UTF-8)", "Sélection=1\n", "SÉLECTION", "1", false},
        LookupCase{"Windows-1252 value", "directory=C:\\Numérisés\n", "directory", "C:\\Numérisés", false},
        LookupCase{"Windows-1252 bytes", "directory=C:\\Num\xE9ris\xE9s\n", "directory", "C:\\Numérisés", false}));

TEST(SettingsList, MissingFileRaisesAnErrorNamingIt) {
    pagimo::testing::TempDir folder;
    TSettingsList settings;
    try {
        settings.LoadFromFile(folder.file("Kapi.ini"));
        // Reached only if loading did not throw.
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_NE(std::string(error.what()).find(folder.file("Kapi.ini")), std::string::npos) << error.what();
    }
}

// Loading a folder's path must throw, not give an empty list.
TEST(SettingsList, AFolderCannotBeRead) {
    pagimo::testing::TempDir folder;
    TSettingsList settings;
    EXPECT_THROW(settings.LoadFromFile(folder.path()), platform::Error);
}

// Letters fold with their case, œ/Œ and ÿ/Ÿ included, but accents are not stripped and trailing
// blanks count. A lone lead byte does not equal the full sequence. × and ÷, whose code points
// differ as a case pair's would, stay distinct.
TEST(SameTextLocale, FoldsLettersButNotOtherCharacters) {
    EXPECT_TRUE(SameTextLocale("ScanManuel", "scanManuel"));
    EXPECT_TRUE(SameTextLocale("œuvre", "ŒUVRE"));
    EXPECT_TRUE(SameTextLocale("ÿ", "Ÿ"));
    EXPECT_FALSE(SameTextLocale("e", "é"));
    EXPECT_FALSE(SameTextLocale("a", "a "));
    EXPECT_FALSE(SameTextLocale("\xC3", "\xC3\xA9"));
    EXPECT_FALSE(SameTextLocale("×", "÷"));
}

// Text files: UTF-8 when the whole file is valid UTF-8, else Windows-1252.
struct DecodeCase {
    const char* what;
    std::string bytes;
    std::string text;
};

class TextDecoding : public ::testing::TestWithParam<DecodeCase> {};

// DecodeText always returns UTF-8, whichever encoding the bytes were read as.
TEST_P(TextDecoding, GivesUtf8) { EXPECT_EQ(DecodeText(GetParam().bytes), GetParam().text) << GetParam().what; }

// E.g. "é\xE9": the first é is valid UTF-8 but a lone E9 is not, so all bytes are read as 1252, C3
// A9 becoming "Ã©" and E9 "é". A byte 1252 leaves undefined, such as 81, becomes U+0081.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextDecoding,
    ::testing::Values(DecodeCase{"ASCII", "abc=1", "abc=1"},
                      DecodeCase{"valid UTF-8 stays", "Numérisation", "Numérisation"},
                      DecodeCase{"Latin letters from 1252", "Num\xE9risation", "Numérisation"},
                      DecodeCase{"one bad byte makes the whole file 1252", "é\xE9", "Ã©é"},
                      DecodeCase{"1252 specials", "\x80\x8C\x9C\x9F\x93", "€ŒœŸ“"},
                      DecodeCase{"1252 holes stay C1 controls", "\x81", "\xC2\x81"},
                      DecodeCase{"UTF-8 byte-order mark stays", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
                      DecodeCase{"byte-order mark read as 1252", "\xEF\xBB\xBFx\xE9", "ï»¿xé"},
                      DecodeCase{"overlong form is not UTF-8", "\xC0\xAF", "À¯"},
                      DecodeCase{"surrogate is not UTF-8", "\xED\xA0\x80", "í\xC2\xA0€"},
                      DecodeCase{"cut sequence is not UTF-8", "a\xC3", "aÃ"},
                      DecodeCase{"zero byte ends the text", "a\0\xE9"s, "a"},
                      DecodeCase{"four-byte UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                      DecodeCase{"above U+10FFFF is not UTF-8", "\xF4\x90\x80\x80", "ô\xC2\x90€€"}));

// CR LF is one break and a final break adds no empty line, so "a\n\nb\n" gives three lines;
// "a\n\r" gives "a" and "" because LF then CR are two breaks.
TEST(TextLines, SplitAtCrLfAndCrLf) {
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitLines("a\n\r"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(TextLines, PrefixCountsCharacters) {
    // Counts characters, not bytes: two accented letters take four bytes, and a count past the end
    // returns the whole text.
    EXPECT_EQ(Utf8Prefix("éèà", 2), "éè");
    EXPECT_EQ(Utf8Prefix("ab", 5), "ab");
}

}  // namespace
}  // namespace pagimo::app
