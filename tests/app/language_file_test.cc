// Class_lang.txt: field cutting, and the language step as start-up runs it.

#include "app/language_file.h"
#include "app/window_fixture.h"

#include <gtest/gtest.h>

namespace pagimo::app::testing {
namespace {

using Fields = std::vector<std::string>;

// One row of the table: a raw value as it stands after the "=" and the fields CutLanguageFields
// must return for it.
struct CutCase {
    const char* value;
    Fields fields;
};

class LanguageFields : public ::testing::TestWithParam<CutCase> {};

TEST_P(LanguageFields, CutAsTheFileFormatSays) { EXPECT_EQ(CutLanguageFields(GetParam().value), GetParam().fields); }

// Read together, the rows show the cut: a value without "|" gets four empty fields after its
// ";"-parts, so "Seul" has five; a trailing "|" adds no field; an empty part before a leading "|"
// gives two empty fields, one between two bars gives one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageFields,
    ::testing::Values(CutCase{"Numériser;Scan", {"Numériser", "Scan", "", "", "", ""}},
                      CutCase{"Numériser;Scan;", {"Numériser", "Scan", "", "", "", "", ""}},
                      CutCase{"Seul", {"Seul", "", "", "", ""}},
                      CutCase{"", {"", "", "", "", ""}},
                      CutCase{"Fr;En|Aide|Help", {"Fr", "En", "Aide", "Help"}},
                      CutCase{"|Supprimer la page|Delete the page", {"", "", "Supprimer la page", "Delete the page"}},
                      CutCase{"Fr;En|Aide|", {"Fr", "En", "Aide"}},
                      CutCase{"Fr;En|Aide|Help|", {"Fr", "En", "Aide", "Help"}},
                      CutCase{"a;b|c;d", {"a", "b", "c", "d"}},
                      CutCase{"|", {"", ""}},
                      CutCase{"a||b", {"a", "", "b"}}));

// Unlike CutLanguageFields, nothing is padded on, so a text without ";" stays a single field and
// "|" and "~" remain plain text.
TEST(LanguageFields, WindowCaptionCutsAtSemicolonsOnly) {
    EXPECT_EQ(CutAtSemicolons("Numérisation;Scanning"), (Fields{"Numérisation", "Scanning"}));
    EXPECT_EQ(CutAtSemicolons("a|b~c"), (Fields{"a|b~c"}));
    EXPECT_EQ(CutAtSemicolons("a;"), (Fields{"a", ""}));
}

class LanguageStep : public WindowTest {
protected:
    // Start-up with a settings file in the language and the given language file.
    TForm1& start(bool english, const std::string& languageFile, int arguments = 0) {
        // One source is offered so that start-up has a scanner to find; the failing test below
        // relies on SourceFound staying false when the step stops early.
        setSources({"Scanner A"});
        // Langue=ANG makes the step read the English fields (second caption, fourth hint),
        // Langue=FRA the French ones (first and third).
        writeSettings(english ? "Langue=ANG\n" : "Langue=FRA\n");
        writeLanguageFile(languageFile);
        return createWindow(arguments);
    }
};

// Lines end in CRLF; an unknown key, a line with no "=", a button and a repeated key sit among
// ordinary entries, so one start-up covers each way a line is treated.
const char* const kSampleFile =
    "num_scan_btn=Numériser;Scan\r\n"
    "num_del=|Supprimer la page|Delete the page\r\n"
    "NUM_LABELTAILLE=Format~papier;Paper~size|Taille~du papier|Paper~size hint\r\n"
    "kapi.CAPTION=Numérisation;Scanning\r\n"
    "num_couleur=Couleur;Colour|Numériser en couleur|Scan in colour\r\n"
    "num_test=Essai;Test|x|y\r\n"
    "unknown_control=a;b\r\n"
    "a line without the sign\r\n"
    "num_quit=Sortir;Exit\r\n"
    "num_quit=Fermer;Close\r\n";

TEST_F(LanguageStep, EnglishCaptionsAndHints) {
    TForm1& form = start(true, kSampleFile);
    EXPECT_TRUE(m_toolkit.Errors.empty()) << joinLines(m_toolkit.Errors);
    EXPECT_EQ(form.num_scan_btn.Caption(), "Scan");
    // The English hint is field 3, which exists here only as padding of a value without "|", so it
    // is empty.
    EXPECT_EQ(form.num_scan_btn.Hint(), "");
    EXPECT_EQ(form.num_del.Caption(), "");
    EXPECT_EQ(form.num_del.Hint(), "Delete the page");
    // Each "~" becomes a line break, in the hint as well as the caption.
    EXPECT_EQ(form.num_labelTaille.Caption(), "Paper\nsize");
    EXPECT_EQ(form.num_labelTaille.Hint(), "Paper\nsize hint");
    // Other tests write this key as "Kapi.caption" and "KAPI.caption", so it is matched whatever
    // its case.
    EXPECT_EQ(form.Caption(), "Scanning");
    EXPECT_EQ(form.num_couleur.Caption(), "Colour");
    EXPECT_EQ(form.num_couleur.Hint(), "Scan in colour");
    EXPECT_EQ(form.num_test.Caption(), "Start the test");  // a TButton: the program's text, not the file's
    EXPECT_EQ(form.num_test.Hint(), "");
    EXPECT_EQ(form.num_quit.Caption(), "Close");              // later lines win
    // These tabs have no line in the file; their English names appear only once the file has been
    // read, as MissingFileWritesAJournalLine shows.
    EXPECT_EQ(form.TabSheet2.Caption(), "Pages");
    EXPECT_EQ(form.TabSheet3.Caption(), "Logs");
    EXPECT_EQ(form.TabSheet4.Caption(), "Capacity");
    EXPECT_TRUE(form.Memo1.Lines().empty());
}

TEST_F(LanguageStep, FrenchCaptionsAndHints) {
    TForm1& form = start(false, kSampleFile);
    EXPECT_TRUE(m_toolkit.Errors.empty()) << joinLines(m_toolkit.Errors);
    EXPECT_EQ(form.num_scan_btn.Caption(), "Numériser");
    EXPECT_EQ(form.num_del.Hint(), "Supprimer la page");
    EXPECT_EQ(form.num_labelTaille.Caption(), "Format\npapier");
    EXPECT_EQ(form.num_labelTaille.Hint(), "Taille\ndu papier");
    EXPECT_EQ(form.Caption(), "Numérisation");
    EXPECT_EQ(form.TabSheet3.Caption(), "Journal");
    EXPECT_EQ(form.TabSheet4.Caption(), "Capacités");
}

TEST_F(LanguageStep, ListItemsComeFromTheLineBreaks) {
    // For list controls "~" separates items; the French field fills the list and the English one
    // is ignored.
    TForm1& form = start(false, "num_taille=A~B~C;X~Y\nppp=1~2~3;4\n");
    EXPECT_EQ(form.num_taille.Items(), (Fields{"A", "B", "C"}));
    EXPECT_EQ(form.num_taille.ItemIndex(), 0);  // start-up selects item 0 again
    EXPECT_EQ(form.ppp.Items(), (Fields{"1", "2", "3"}));
    EXPECT_EQ(form.ppp.ItemIndex(), -1);  // interactive: nothing selects it again
}

TEST_F(LanguageStep, MissingFieldEndsTheStepAndStartUp) {
    TForm1& form = start(true,
                         "num_scan_btn=Numériser;Scan\n"
                         "num_taille=A~B;C~D\n"
                         "num_del=Détruire;Delete|Aide|\n"
                         "num_quit=Sortir;Exit\n",
                         1);
    ASSERT_EQ(m_toolkit.Errors.size(), 1u);
    EXPECT_NE(m_toolkit.Errors[0].find("Class_lang.txt"), std::string::npos) << m_toolkit.Errors[0];
    EXPECT_NE(m_toolkit.Errors[0].find("line 3"), std::string::npos) << m_toolkit.Errors[0];
    EXPECT_EQ(form.num_scan_btn.Caption(), "Scan");   // earlier lines keep their texts
    EXPECT_EQ(form.num_quit.Caption(), "Quitter");    // later lines are not applied
    EXPECT_EQ(form.num_taille.Items(), (Fields{"C", "D"}));
    EXPECT_EQ(form.num_taille.ItemIndex(), -1);       // the rest of start-up did not run
    EXPECT_FALSE(form.Timer1.TimerEnabled());
    EXPECT_FALSE(form.SourceFound());
}

TEST_F(LanguageStep, FrenchNeedsOnlyItsOwnFields) {
    // French reads only fields 0 and 2, so the three fields that failed in English are enough.
    TForm1& form = start(false, "num_del=Détruire;Delete|Aide|\n");
    EXPECT_TRUE(m_toolkit.Errors.empty()) << joinLines(m_toolkit.Errors);
    EXPECT_EQ(form.num_del.Caption(), "Détruire");
    EXPECT_EQ(form.num_del.Hint(), "Aide");
}

TEST_F(LanguageStep, WindowCaptionWithoutSemicolonFailsInEnglish) {
    TForm1& form = start(true, "Kapi.caption=Numérisation\n");
    ASSERT_EQ(m_toolkit.Errors.size(), 1u);
    // Cut at ";", "Numérisation" is a single field; English needs a second one, so the caption
    // stays the program's own.
    EXPECT_EQ(form.Caption(), "Kestrova-Numérisation");
}

TEST_F(LanguageStep, WindowCaptionKeepsBarsAndTildes) {
    TForm1& form = start(false, "KAPI.caption=A|B~C;D\n");
    EXPECT_EQ(form.Caption(), "A|B~C");
}

TEST_F(LanguageStep, MissingFileWritesAJournalLine) {
    setSources({"Scanner A"});
    writeSettings("Langue=ANG\n");
    TForm1& form = createWindow(0);
    EXPECT_EQ(form.Memo1.Lines(), (Fields{"Languages file not found!"}));
    // The journal line is English, yet the tab names keep their French defaults, since nothing
    // from the file was applied.
    EXPECT_EQ(form.TabSheet3.Caption(), "Journal");
}

TEST_F(LanguageStep, WithoutSettingsFileTheLanguageFileIsNotRead) {
    setSources({"Scanner A"});
    writeLanguageFile("num_scan_btn=Numériser;Scan\n");
    TForm1& form = createWindow(0);
    EXPECT_EQ(form.num_scan_btn.Caption(), "Numériser");
    EXPECT_EQ(form.TabSheet3.Caption(), "Journal");
    EXPECT_TRUE(form.Memo1.Lines().empty());
}

TEST_F(LanguageStep, ByteOrderMarkHidesTheFirstEntry) {
    TForm1& form = start(true, "\xEF\xBB\xBFnum_scan_btn=Numériser;Scan\nnum_quit=Sortir;Exit\n");
    // The three mark bytes become part of the first key, which then matches no control, so
    // num_scan_btn keeps its French default even in English.
    EXPECT_EQ(form.num_scan_btn.Caption(), "Numériser");
    EXPECT_EQ(form.num_quit.Caption(), "Exit");
}

TEST_F(LanguageStep, WindowsCodePageFile) {
    TForm1& form = start(false, "num_scan_btn=Num\xE9riser;Scan\nscan_selection=Num\xE9riseur;Scanner\n");
    // A lone 0xE9 byte, which is not valid UTF-8, still reads as "é".
    EXPECT_EQ(form.num_scan_btn.Caption(), "Numériser");
    EXPECT_EQ(form.scan_selection.Caption(), "Numériseur");
}

TEST_F(LanguageStep, OnlyTheFirstThousandCharactersOfAValueCount) {
    // The English caption lies beyond the limit; the ";" before it is the 1000th character.
    TForm1& form = start(true, "num_scan_btn=" + std::string(999, 'x') + ";Scan\n");
    EXPECT_TRUE(m_toolkit.Errors.empty()) << joinLines(m_toolkit.Errors);
    // Cut after 1000 characters, the value ends in ";", so field 1 exists but is empty: no error
    // and an empty caption.
    EXPECT_EQ(form.num_scan_btn.Caption(), "");
}

TEST_F(LanguageStep, TheLimitCountsCharactersNotBytes) {
    // 998 letters, "é" and "|" are 1000 characters: the value keeps its "|" and, without a
    // third field, the French hint is missing.
    start(false, "num_scan_btn=" + std::string(998, 'x') + "é|Aide|Help\n");
    // If bytes were counted, the "|" would be the 1001st and would be dropped, leaving a value
    // without bars that gets padded and raises no error.
    ASSERT_EQ(m_toolkit.Errors.size(), 1u);
}

}  // namespace
}  // namespace pagimo::app::testing
