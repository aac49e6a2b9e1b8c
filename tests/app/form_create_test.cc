// Start-up: version label, sources, settings, the three modes and the automatic start.

#include "app/window_fixture.h"

#include <gtest/gtest.h>

namespace pagimo::app::testing {
namespace {

using FormCreateTest = WindowTest;

// createWindow(0) gives the interactive mode. It selects the first source, leaves the 400 ms timer
// off, pumps no messages and records no window state changes.
TEST_F(FormCreateTest, InteractiveStartWithoutSettings) {
    setSources({"Scanner A", "Scanner B"});
    TForm1& form = createWindow(0);
    EXPECT_EQ(form.versio.Caption(), "Pagimo v.0.1.0.0 (c) Pagimo developers");
    EXPECT_EQ(form.Sources.Items(), (std::vector<std::string>{"Scanner A", "Scanner B"}));
    EXPECT_EQ(form.Sources.ItemIndex(), 0);
    EXPECT_EQ(form.PageControl1.ActivePageIndex(), kPagesTab);
    EXPECT_FALSE(form.Timer1.TimerEnabled());
    EXPECT_EQ(form.Timer1.Interval, 400);
    EXPECT_EQ(form.num_taille.ItemIndex(), 0);
    EXPECT_EQ(form.Mode(), TRunMode::Interactive);
    EXPECT_TRUE(form.Memo1.Lines().empty());
    EXPECT_TRUE(m_toolkit.Errors.empty()) << joinLines(m_toolkit.Errors);
    EXPECT_EQ(m_toolkit.ProcessMessagesCount, 0);
    EXPECT_TRUE(m_toolkit.WindowStates.empty());
}

TEST_F(FormCreateTest, InteractiveStartIgnoresScanSettings) {
    setSources({"Scanner A"});
    // Scan settings that the automatic start would apply are all present and set to O here, and
    // none of them may take effect.
    writeSettings("plateau=O\ncouleur=O\nlegal=O\nrecto=N\npdf=O\nScanManuel=O\nScancache=O\n");
    TForm1& form = createWindow(0);
    EXPECT_FALSE(form.num_plateau.Checked());
    EXPECT_FALSE(form.num_couleur.Checked());
    EXPECT_EQ(form.ppp.ItemIndex(), kResolution300);
    EXPECT_EQ(form.num_taille.ItemIndex(), 0);
    EXPECT_TRUE(form.num_recto.Checked());
    EXPECT_TRUE(form.num_tiff.Checked());
    EXPECT_FALSE(form.num_pdf.Checked());
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.Mode(), TRunMode::Interactive);
    // Only Langue acts: the language step ran (no language file: its journal line).
    EXPECT_EQ(form.Memo1.Lines(), (std::vector<std::string>{"Fichier de langages absent!"}));
}

TEST_F(FormCreateTest, AutomaticStartSetsEveryOptionFromTheSettings) {
    setSources({"Scanner A"});
    // CRLF line endings. Together with couleur=O, ScanPPPCouleur=5 selects "600", and legal=O
    // selects the "Légal" size.
    writeSettings(
        "plateau=O\r\ncouleur=O\r\nScanPPPCouleur=5\r\nScanPPPNB=0\r\nlegal=O\r\nrecto=O\r\nautorotation=O\r\n"
        "autoborder=O\r\nscandialogue=O\r\nScanVide=O\r\ncouleurauto=O\r\n");
    TForm1& form = createWindow(1);
    EXPECT_TRUE(m_toolkit.Errors.empty()) << joinLines(m_toolkit.Errors);
    EXPECT_TRUE(form.num_plateau.Checked());
    EXPECT_TRUE(form.num_couleur.Checked());
    EXPECT_EQ(form.ppp.Text(), "600");
    EXPECT_EQ(form.num_taille.Text(), "Légal");
    EXPECT_TRUE(form.num_recto.Checked());
    EXPECT_TRUE(form.num_autorotate.Checked());
    EXPECT_TRUE(form.num_autoborder.Checked());
    EXPECT_TRUE(form.num_dialogue.Checked());
    EXPECT_TRUE(form.num_vide.Checked());
    EXPECT_TRUE(form.num_couleurauto.Checked());
    EXPECT_TRUE(form.num_tiff.Checked());
    EXPECT_FALSE(form.num_pdf.Checked());
}

TEST_F(FormCreateTest, AutomaticStartWithoutSettingsUnchecksTheOptions) {
    setSources({"Scanner A"});
    // A settings file with no known key gives the same defaults as no file in automatic mode. The
    // window stays visible and normal, and messages are pumped exactly once.
    writeSettings("directory=/tmp\n");
    TForm1& form = createWindow(1);
    EXPECT_FALSE(form.num_plateau.Checked());
    EXPECT_FALSE(form.num_couleur.Checked());
    EXPECT_EQ(form.ppp.Text(), "300");
    EXPECT_EQ(form.num_taille.Text(), "Lettre");
    EXPECT_FALSE(form.num_recto.Checked());
    EXPECT_FALSE(form.num_autorotate.Checked());
    EXPECT_FALSE(form.num_autoborder.Checked());
    EXPECT_FALSE(form.num_dialogue.Checked());
    EXPECT_FALSE(form.num_vide.Checked());
    EXPECT_FALSE(form.num_couleurauto.Checked());
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.WindowState(), TWindowState::Normal);
    EXPECT_EQ(m_toolkit.ProcessMessagesCount, 1);
}

struct OptionCase {
    const char* settings;
    int sizeItem;
    // When ppp has no selected item, its Text() is empty.
    const char* resolution;  // text of ppp; "" for no selection
};

class AutomaticOptions : public WindowTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(AutomaticOptions, SizeAndResolution) {
    setSources({"Scanner A"});
    writeSettings(GetParam().settings);
    TForm1& form = createWindow(2);
    EXPECT_TRUE(m_toolkit.Errors.empty()) << joinLines(m_toolkit.Errors);
    EXPECT_EQ(form.num_taille.ItemIndex(), GetParam().sizeItem) << GetParam().settings;
    EXPECT_EQ(form.ppp.Text(), GetParam().resolution) << GetParam().settings;
}

// Values must be exactly "O". ScanAutosize=O wins over ScanAutosizeAPP=O, which wins over legal.
// Defaults are 300 without colour and 150 with it, and an empty value keeps the default. The
// colour flag picks which of the two keys applies. Pairs seen here: 0 or +0 gives 100, 2 gives 200
// and 4 gives 400, while 6 and -1 select nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutomaticOptions,
    ::testing::Values(OptionCase{"", kSizeLetter, "300"},
                      OptionCase{"ScanAutosize=O\nScanAutosizeAPP=O\nlegal=O\n", kSizeScannerAutomatic, "300"},
                      OptionCase{"ScanAutosizeAPP=O\nlegal=O\n", kSizeApplicationAutomatic, "300"},
                      OptionCase{"legal=O\n", kSizeLegal, "300"},
                      OptionCase{"legal=o\n", kSizeLetter, "300"},
                      OptionCase{"couleur=O\n", kSizeLetter, "150"},
                      OptionCase{"couleur=O\nScanPPPCouleur=\n", kSizeLetter, "150"},
                      OptionCase{"ScanPPPNB=\n", kSizeLetter, "300"},
                      OptionCase{"ScanPPPNB=2\nScanPPPCouleur=4\n", kSizeLetter, "200"},
                      OptionCase{"couleur=O\nScanPPPNB=2\nScanPPPCouleur=4\n", kSizeLetter, "400"},
                      OptionCase{"ScanPPPNB=6\n", kSizeLetter, ""},
                      OptionCase{"ScanPPPNB=-1\n", kSizeLetter, ""},
                      OptionCase{"ScanPPPNB=+0\n", kSizeLetter, "100"}));

// An index past the list leaves no selection but no error either. Start-up goes on and arms the
// timer.
TEST_F(FormCreateTest, OutOfRangeResolutionLeavesNoSelection) {
    setSources({"Scanner A"});
    writeSettings("ScanPPPNB=9\n");
    TForm1& form = createWindow(1);
    EXPECT_EQ(form.ppp.ItemIndex(), -1);
    EXPECT_EQ(form.ppp.Text(), "");
    EXPECT_TRUE(form.Timer1.TimerEnabled());
}

// "3x" is not a number. It raises one error quoting the value, and start-up stops there.
TEST_F(FormCreateTest, ResolutionThatIsNoNumberEndsStartUp) {
    setSources({"Scanner A"});
    writeSettings("ScanPPPNB=3x\nlegal=O\n");
    TForm1& form = createWindow(1);
    ASSERT_EQ(m_toolkit.Errors.size(), 1u);
    EXPECT_NE(m_toolkit.Errors[0].find("\"3x\""), std::string::npos) << m_toolkit.Errors[0];
    // The steps after it did not run: no size, no search, no automatic start.
    EXPECT_EQ(form.num_taille.ItemIndex(), kSizeScannerAutomatic);
    EXPECT_FALSE(form.SourceFound());
    EXPECT_FALSE(form.Timer1.TimerEnabled());
    EXPECT_EQ(m_toolkit.ProcessMessagesCount, 0);
}

TEST_F(FormCreateTest, PdfSettingChoosesTheOutputFormat) {
    setSources({"Scanner A"});
    const struct {
        const char* settings;
        bool pdf;
    } cases[] = {{"ScanVide=O\npdf=O\n", true}, {"pdf=o\n", false}, {"PDF=O\n", true}, {"", false}};
    for (const auto& c : cases) {
        writeSettings(c.settings);
        TForm1& form = createWindow(1);
        EXPECT_EQ(form.num_pdf.Checked(), c.pdf) << c.settings;
        EXPECT_EQ(form.num_tiff.Checked(), !c.pdf) << c.settings;
    }
}

TEST_F(FormCreateTest, HiddenRunShowsNoWindow) {
    setSources({"Scanner A"});
    // Scancache=O hides the window. The toolkit records exactly one state change: invisible,
    // minimized, with no taskbar entry.
    writeSettings("Scancache=O\n");
    TForm1& form = createWindow(1);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.WindowState(), TWindowState::Minimized);
    EXPECT_FALSE(form.TaskBarEntry());
    ASSERT_EQ(m_toolkit.WindowStates.size(), 1u);
    EXPECT_FALSE(m_toolkit.WindowStates[0].Visible);
    EXPECT_EQ(m_toolkit.WindowStates[0].State, TWindowState::Minimized);
    EXPECT_FALSE(m_toolkit.WindowStates[0].TaskBarEntry);
}

// The modes and when the automatic start is armed.
struct ModeCase {
    const char* what;
    std::vector<std::string> sources;
    const char* settings;
    // The count passed to createWindow. 0 gives the interactive mode.
    int arguments;
    TRunMode mode;
    bool timer;
    // Sources item index. -1 means no item selected.
    int selected;
};

class StartModes : public WindowTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StartModes, ArmTheTimerOnlyWhenUnattended) {
    const ModeCase& c = GetParam();
    setSources(c.sources);
    if (c.settings != nullptr) writeSettings(c.settings);
    TForm1& form = createWindow(c.arguments);
    EXPECT_TRUE(m_toolkit.Errors.empty()) << joinLines(m_toolkit.Errors);
    EXPECT_EQ(form.Mode(), c.mode) << c.what;
    EXPECT_EQ(form.Timer1.TimerEnabled(), c.timer) << c.what;
    EXPECT_EQ(form.Sources.ItemIndex(), c.selected) << c.what;
}

// Without ScanSource the search counts as found yet leaves the index at -1. An unknown name, or
// any ScanSource with no sources, gives AutomaticManual with the timer off. Keys fold case
// (scanManuel), values do not (ScanManuel=o).
INSTANTIATE_TEST_SUITE_P(
    Cases, StartModes,
    ::testing::Values(
        ModeCase{"interactive", {"A", "B"}, "ScanSource=B\n", 0, TRunMode::Interactive, false, 0},
        ModeCase{"no ScanSource: found one past the last", {"A", "B"}, "", 1, TRunMode::AutomaticUnattended, true, -1},
        ModeCase{"named source", {"A", "B"}, "ScanSource=B\n", 1, TRunMode::AutomaticUnattended, true, 1},
        ModeCase{"unknown source waits", {"A", "B"}, "ScanSource=C\n", 1, TRunMode::AutomaticManual, false, 0},
        ModeCase{"manual", {"A", "B"}, "ScanSource=B\nscanManuel=O\n", 1, TRunMode::AutomaticManual, false, 1},
        ModeCase{"manual, small o is not set", {"A"}, "ScanManuel=o\n", 1, TRunMode::AutomaticUnattended, true, -1},
        ModeCase{"no sources, no ScanSource", {}, "", 1, TRunMode::AutomaticUnattended, true, -1},
        ModeCase{"no sources, a ScanSource", {}, "ScanSource=A\n", 1, TRunMode::AutomaticManual, false, -1},
        ModeCase{"no settings file at all", {"A"}, nullptr, 1, TRunMode::AutomaticUnattended, true, -1}));

// ScanSource matches a whole name, folding only the letters a to z.
struct SourceCase {
    const char* scanSource;
    // -2 marks a name that is not found. In that case SourceFound() is false and no index is
    // checked.
    int selected;  // -2: not found
};

class SourceSearch : public WindowTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceSearch, MatchesWholeNamesFoldingOnlyAtoZ) {
    setSources({"Scanner Élan", "HP scanjet 5000", "fujitsu fi-7160"});
    writeSettings(std::string("ScanSource=") + GetParam().scanSource + "\n");
    TForm1& form = createWindow(1);
    const bool found = GetParam().selected != -2;
    // Finding the source and arming the timer go together.
    EXPECT_EQ(form.SourceFound(), found) << GetParam().scanSource;
    EXPECT_EQ(form.Timer1.TimerEnabled(), found) << GetParam().scanSource;
    if (found) {
        EXPECT_EQ(form.Sources.ItemIndex(), GetParam().selected) << GetParam().scanSource;
    }
}

// ASCII letters fold, so HP SCANJET 5000 matches, but É and é stay distinct, so scanner élan
// fails. Partial names and any extra leading or trailing space do not match.
INSTANTIATE_TEST_SUITE_P(Cases, SourceSearch,
                         ::testing::Values(SourceCase{"HP SCANJET 5000", 1}, SourceCase{"Fujitsu FI-7160", 2},
                                           SourceCase{"Scanner Élan", 0}, SourceCase{"SCANNER Élan", 0},
                                           SourceCase{"scanner élan", -2}, SourceCase{"HP scanjet", -2},
                                           SourceCase{"HP scanjet 5000 ", -2}, SourceCase{" HP scanjet 5000", -2}));

TEST_F(FormCreateTest, TimerClicksTheScanButtonOnce) {
    setSources({"Scanner A"});
    writeSettings("");
    TForm1& form = createWindow(1);
    int scans = 0;
    // The handler checks that the timer is already disabled when the scan starts.
    form.num_scan_btn.OnClick = [&](TControl&) {
        EXPECT_FALSE(form.Timer1.TimerEnabled());
        ++scans;
    };
    // The second Fire must do nothing, because the first disabled the timer before clicking.
    form.Timer1.Fire();
    form.Timer1.Fire();  // disabled by the first
    EXPECT_EQ(scans, 1);
}

// The language of start-up, told by the journal line of the missing language file.
struct LanguageCase {
    const char* settings;
    bool english;
    const char* journal;
};

class StartLanguage : public WindowTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(StartLanguage, FollowsTheLangueSetting) {
    setSources({"Scanner A"});
    writeSettings(GetParam().settings);
    TForm1& form = createWindow(1);
    EXPECT_EQ(form.English(), GetParam().english) << GetParam().settings;
    EXPECT_EQ(form.Memo1.Lines(), (std::vector<std::string>{GetParam().journal})) << GetParam().settings;
}

// The key matches in any case (langue, LANGUE) and may follow other lines. The value must be
// exactly ANG, and a leading or trailing space breaks the match. A byte order mark before the
// first key hides that key.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartLanguage,
    ::testing::Values(LanguageCase{"langue=ANG\n", true, "Languages file not found!"},
                      LanguageCase{" Langue=ANG\n", false, "Fichier de langages absent!"},
                      LanguageCase{"Langue=ang\n", false, "Fichier de langages absent!"},
                      LanguageCase{"Langue=ANG \n", false, "Fichier de langages absent!"},
                      LanguageCase{"\xEF\xBB\xBFLangue=ANG\r\n", false, "Fichier de langages absent!"},
                      LanguageCase{"plateau=O\r\nLANGUE=ANG\r\n", true, "Languages file not found!"}));

TEST_F(FormCreateTest, ByteOrderMarkHidesOnlyTheFirstSetting) {
    setSources({"Scanner A"});
    // The byte order mark stays attached to the first key, so only plateau is lost and recto on
    // the next line still applies.
    writeSettings("\xEF\xBB\xBFplateau=O\r\nrecto=O\r\n");
    TForm1& form = createWindow(1);
    EXPECT_FALSE(form.num_plateau.Checked());
    EXPECT_TRUE(form.num_recto.Checked());
}

TEST_F(FormCreateTest, SettingsFileThatIsAFolderCountsAsMissing) {
    setSources({"Scanner A"});
    // A folder stands where the settings file would be.
    ASSERT_EQ(pagimo::testing::runCommand("mkdir '" + homeFile(kSettingsFileName) + "'"), 0);
    TForm1& form = createWindow(1);
    // It is read as no file at all: no error, nothing in the journal, and the unattended start is
    // armed.
    EXPECT_TRUE(m_toolkit.Errors.empty()) << joinLines(m_toolkit.Errors);
    EXPECT_TRUE(form.Memo1.Lines().empty());
    EXPECT_TRUE(form.Timer1.TimerEnabled());
}

}  // namespace
}  // namespace pagimo::app::testing
