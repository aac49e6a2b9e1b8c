// The language file the program ships: an entry for every control the file can relabel, the
// keyboard shortcuts in the hints, and a window wholly in the language Langue names.

#include "app/language_file.h"
#include "app/settings_list.h"
#include "app/text_decoding.h"
#include "app/window_fixture.h"
#include "support/interface_language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace pagimo::app::testing {
namespace {

using pagimo::testing::foreignMarks;
using pagimo::testing::shippedLanguageFile;

// Controls the file could relabel whose texts the program sets itself: the version, the
// status line, the scanners found and the resolutions (an entry would replace their items).
const std::vector<std::string> kSetByTheProgram = {"versio", "num_statut", "Sources", "ppp"};

// Folds only the letters A to Z and leaves every other byte as it is, accented UTF-8 letters
// included, so "Num_Load" and "num_load" compare equal here.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The shipped entries by name in small letters: their values.
std::map<std::string, std::string> shippedEntries() {
    // Decodes the whole file, splits it into lines and keeps those SplitNameValue accepts; when
    // two lines give the same name in different cases, the later value replaces the earlier one in
    // the map.
    std::map<std::string, std::string> entries;
    std::string name, value;
    for (const std::string& line : SplitLines(DecodeText(shippedLanguageFile())))
        if (SplitNameValue(line, name, value)) entries[lowerAscii(name)] = value;
    return entries;
}

// An exact, case-sensitive search, so a control is skipped only when its name matches
// kSetByTheProgram letter for letter.
bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class ShippedLanguageFile : public WindowTest {};

// Checks both ways: every control the file could relabel, other than those the program fills
// itself, has an entry, and every entry but the window caption names such a control.
TEST_F(ShippedLanguageFile, EveryControlItCanRelabelHasAnEntry) {
    setSources({"Kestrova K1"});
    TForm1& form = createWindow(0);
    const std::map<std::string, std::string> entries = shippedEntries();
    // The window caption belongs to no control, so it is checked here and skipped in the loop over
    // the entries below.
    EXPECT_TRUE(entries.contains(lowerAscii(kWindowCaptionEntry)));
    for (const TControl* control : form.Controls()) {
        if (!TakesLanguageTexts(*control) || listed(kSetByTheProgram, control->Name())) continue;
        EXPECT_TRUE(entries.contains(lowerAscii(control->Name()))) << control->Name() << " has no entry";
    }
    for (const auto& [name, value] : entries) {
        if (name == lowerAscii(kWindowCaptionEntry)) continue;
        const TControl* control = form.FindControl(name);
        // An assertion rather than an expectation, since the next lines dereference the control.
        ASSERT_NE(control, nullptr) << "the entry " << name << " names no control";
        EXPECT_TRUE(TakesLanguageTexts(*control)) << "the file cannot relabel " << name;
        EXPECT_FALSE(listed(kSetByTheProgram, control->Name())) << "the program sets the texts of " << name;
    }
}

// A piece of text that the control's hint must contain, in its French field and in its English
// field.
struct ShortcutCase {
    const char* control;
    const char* french;
    const char* english;
};

TEST_F(ShippedLanguageFile, HintsNameTheShortcuts) {
    // A control with two shortcuts gets a row for each, so num_rotate must name both Ctrl+R and
    // Ctrl+Maj+R in French.
    const ShortcutCase cases[] = {
        {"num_load", "Ctrl+O", "Ctrl+O"},
        {"num_enregistre", "Ctrl+S", "Ctrl+S"},
        {"num_enregistreSous", "Ctrl+Maj+S", "Ctrl+Shift+S"},
        {"num_copy", "Ctrl+C", "Ctrl+C"},
        {"num_paste", "Ctrl+V", "Ctrl+V"},
        {"num_del", "(Suppr)", "(Delete)"},
        {"num_rotate", "Ctrl+R", "Ctrl+R"},
        {"num_rotate", "Ctrl+Maj+R", "Ctrl+Shift+R"},
        {"num_zoomin", "Ctrl++", "Ctrl++"},
        {"num_zoomout", "Ctrl+-", "Ctrl+-"},
        {"num_fitpage", "Ctrl+0", "Ctrl+0"},
        {"num_fitwidth", "Ctrl+1", "Ctrl+1"},
        {"num_scan_btn", "F5", "F5"},
        {"num_scan_btn", "Ctrl+Entrée", "Ctrl+Return"},
        {"num_scan_btn", "Échap", "Esc"},
        {"num_undo", "Ctrl+Z", "Ctrl+Z"},
        {"num_redo", "Ctrl+Maj+Z", "Ctrl+Shift+Z"},
        {"num_redo", "Ctrl+Y", "Ctrl+Y"},
    };
    const std::map<std::string, std::string> entries = shippedEntries();
    for (const ShortcutCase& c : cases) {
        const auto entry = entries.find(lowerAscii(c.control));
        ASSERT_NE(entry, entries.end()) << c.control;
        // The third field (index 2) is read as the French hint and the fourth as the English one;
        // the size check keeps both indexes in range.
        const std::vector<std::string> fields = CutLanguageFields(entry->second);
        ASSERT_GE(fields.size(), 4u) << c.control;
        // A substring search, so the hint may say more around the shortcut.
        EXPECT_NE(fields[2].find(c.french), std::string::npos) << c.control << ": " << fields[2];
        EXPECT_NE(fields[3].find(c.english), std::string::npos) << c.control << ": " << fields[3];
    }
}

TEST_F(ShippedLanguageFile, RotationIsCalledOneCounterClockwise) {
    // at() throws when the entry is absent, which gtest reports as a failure of this test.
    const std::vector<std::string> fields = CutLanguageFields(shippedEntries().at("num_rotate"));
    EXPECT_EQ(fields[2].find("Retourner"), std::string::npos) << fields[2];  // a flip, which it is not
    EXPECT_NE(fields[2].find("Pivoter de 90° vers la gauche"), std::string::npos) << fields[2];
    EXPECT_NE(fields[3].find("Rotate 90° counter-clockwise"), std::string::npos) << fields[3];
}

// The parameter is true for the English run and false for the French one.
class ShippedLanguage : public WindowTest, public ::testing::WithParamInterface<bool> {};

// Every caption, hint and item of the window, and the window's caption, speak Langue.
TEST_P(ShippedLanguage, TheWholeWindowSpeaksTheLanguage) {
    const bool english = GetParam();
    setSources({"Kestrova K1"});
    writeSettings(english ? "Langue=ANG\r\n" : "Langue=FRA\r\n");
    writeLanguageFile(shippedLanguageFile());
    TForm1& form = createWindow(0);
    // Loading the file reports no error and writes nothing to the journal.
    EXPECT_TRUE(m_toolkit.Errors.empty()) << joinLines(m_toolkit.Errors);
    EXPECT_TRUE(form.Memo1.Lines().empty()) << joinLines(form.Memo1.Lines());
    EXPECT_EQ(m_toolkit.EnglishTexts, english);
    EXPECT_EQ(form.Caption(), english ? "Kestrova-Scanning" : "Kestrova-Numérisation");
    const auto expectLanguage = [english](const std::string& what, const std::string& text) {
        // marks.front() is reached only when the expectation fails, because gtest evaluates the
        // streamed message only then, so the list is not empty there.
        const std::vector<std::string> marks = foreignMarks(text, english);
        EXPECT_TRUE(marks.empty()) << what << ": \"" << text << "\" has " << marks.front();
    };
    expectLanguage("the window", form.Caption());
    for (const TControl* control : form.Controls()) {
        expectLanguage(control->Name() + " caption", control->Caption());
        expectLanguage(control->Name() + " hint", control->Hint());
        // Only combo boxes carry items; the cast yields null for every other control.
        if (const auto* list = dynamic_cast<const TComboBox*>(control))
            for (const std::string& item : list->Items()) expectLanguage(control->Name() + " item", item);
    }
    // Spot checks that the file was applied, not just free of the other language.
    EXPECT_EQ(form.num_scan_btn.Caption(), english ? "Scan" : "Numériser");
    EXPECT_EQ(form.num_test.Caption(), english ? "Start the test" : "Démarrer le test");
    EXPECT_EQ(form.num_arreter.Caption(), english ? "Stop" : "Arrêter");
    EXPECT_EQ(form.num_taille.ItemIndex(), kSizeScannerAutomatic);
}

// Names the two instances English and French instead of gtest's default numbers.
INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguage, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "English" : "French"; });

}  // namespace
}  // namespace pagimo::app::testing
