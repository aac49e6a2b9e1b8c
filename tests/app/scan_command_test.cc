// The scan command against the scripted scanner: the journal line for line in both languages,
// the parameters the scanner gets, no scanner in each mode, an unreadable resolution, and the
// log file of a failed run.

#include "app/save_command.h"
#include "app/scan_fixture.h"
#include "app/window_fixture.h"
#include "imaging/page_list.h"
#include "imaging/session_folder.h"
#include "twain/scripted_dsm_fixture.h"
#include "twain/twain_params.h"
#include "twain/twain_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace pagimo::app::testing {
namespace {

using Lines = std::vector<std::string>;

TEST_F(ScanTest, InteractiveScanWritesTheFrenchJournalWithTheWindowDefaults) {
    // The scripted scanner holds two pages, 40 pixels wide and 12 rows high.
    scannerPages(2, 40, 12, 1);
    // With no arguments and no settings, the window's default switches decide the journal below
    // and the parameters the scanner gets.
    TForm1& form = startWindow(0);
    form.num_scan_btn.Click();
    settle();

    EXPECT_EQ(form.Memo1.Lines(),
              (Lines{"Numériser sur Scripted Scanner", "Initialisation du numériseur", "Résolution de 300 ppp",
                     "Recto/verso activé", "Détection des bords activée", "Bords redressés et rognés par le programme",
                     "Detection des pages vide activée", "Pages vides mises de côté par le programme",
                     "Rotation automatique activée", "Pages remises à l'endroit par le programme", "A partir du chargeur",
                     "Sans dialogue", "Noir et blanc", "Numérisation en cours..."}));
    EXPECT_EQ(form.Ii.Pages().PageCount(), 2);
    // After the scan the window shows the pages tab, and because nothing failed, no log file is
    // written.
    EXPECT_EQ(form.PageControl1.ActivePageIndex(), kPagesTab);
    EXPECT_FALSE(form.Closed());
    EXPECT_TRUE(logFiles().empty());

    twain::TTwainParams& params = form.Ii.TwainParams();
    EXPECT_TRUE(params.UndefinedImageSize);
    // Size 4 goes with an undefined image size; the unattended test below gets size 4 with the
    // size defined.
    EXPECT_EQ(params.SupportedSizes().CurrentValue(), 4);
    EXPECT_EQ(params.XResolution().CurrentValue(), 300.0);
    EXPECT_EQ(params.YResolution().CurrentValue(), 300.0);
    EXPECT_EQ(params.PixelType().CurrentValue(), 0);
    EXPECT_TRUE(params.DuplexEnabled());
    EXPECT_TRUE(params.AutomaticBorderDetection());
    // The value -1 goes with blank detection switched on; with it off, the unattended test expects
    // -2.
    EXPECT_EQ(params.AutoDiscardBlankPages(), -1);
    EXPECT_TRUE(params.AutomaticRotate());
    EXPECT_TRUE(params.FeederEnabled());
    EXPECT_TRUE(params.AutoFeed());
    EXPECT_FALSE(params.ShowDialog);
    EXPECT_FALSE(params.ProgressIndicators());
    // A transfer count of -1 asks the scanner for every page it has.
    EXPECT_EQ(params.XferCount(), -1);
    EXPECT_TRUE(params.AutoScan());
}

TEST_F(ScanTest, UnattendedScanWritesTheEnglishJournalAnalysesAndSaves) {
    const std::string directory = home() + "/out";
    // English, glass, colour, program-side sizing, the scanner's dialog and an output folder are
    // all set before a one-argument start.
    writeSettings({"Langue=ANG", "plateau=O", "couleur=O", "ScanAutosizeAPP=O", "scandialogue=O",
                   "directory=" + directory});
    scannerPages(3, 40, 12, 24);
    TForm1& form = startWindow(1);
    ASSERT_TRUE(form.Timer1.TimerEnabled());
    // In the unattended mode the timer starts the scan; firing it by hand stands in for waiting
    // for it.
    form.Timer1.Fire();
    settle();

    // Pages 12 rows high give S = 0: an empty band, share -1, kept as they are.
    EXPECT_EQ(form.Memo1.Lines(),
              (Lines{"Scanning on Scripted Scanner", "Initialisation", "Resolution of 150 ppp",
                     "Desactivating both side", "Autoborder off", "Auto discarde blank page off", "Autorotate off",
                     "Use glass", "Use dialog", "Color", "Auto save in", "   " + directory, "Scanning in progress",
                     "Sofware paper detection2", " White percent :-1%", "8.5 x 14", "Sofware paper detection1",
                     " White percent :-1%", "8.5 x 14", "Sofware paper detection0", " White percent :-1%",
                     "8.5 x 14",
                     SavedLine(directory + "/" + kFixedOutputStem + ".tif", 3, true)}));
    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(form.RunEnd, TRunEnd::Saved);
    EXPECT_TRUE(std::filesystem::is_regular_file(directory + "/" + kFixedOutputStem + ".tif"));
    EXPECT_TRUE(logFiles().empty());

    twain::TTwainParams& params = form.Ii.TwainParams();
    // With ScanAutosizeAPP=O the image size is not left undefined, unlike in the window defaults.
    EXPECT_FALSE(params.UndefinedImageSize);
    EXPECT_EQ(params.SupportedSizes().CurrentValue(), 4);
    EXPECT_EQ(params.XResolution().CurrentValue(), 150.0);
    EXPECT_EQ(params.PixelType().CurrentValue(), 2);
    EXPECT_FALSE(params.DuplexEnabled());
    EXPECT_EQ(params.AutoDiscardBlankPages(), -2);
    EXPECT_FALSE(params.FeederEnabled());
    EXPECT_FALSE(params.AutoFeed());
    EXPECT_TRUE(params.ShowDialog);
}

TEST_F(ScanTest, LetterAndLegalSizesReachTheParameterSet) {
    // Legal paper in the manual automatic mode: the scan runs but does not save.
    writeSettings({"legal=O", "ScanManuel=O", "directory=" + home()});
    TForm1& form = startWindow(1);
    form.num_scan_btn.Click();
    settle();
    EXPECT_EQ(form.Ii.TwainParams().SupportedSizes().CurrentValue(), 4);
    EXPECT_FALSE(form.Ii.TwainParams().UndefinedImageSize);
    // Manual: the scan does not go on to the save.
    EXPECT_FALSE(form.Closed());

    // Choosing Letter in the size list changes what the next scan asks for from 4 to 3.
    form.num_taille.SetItemIndex(kSizeLetter);
    form.num_scan_btn.Click();
    settle();
    EXPECT_EQ(form.Ii.TwainParams().SupportedSizes().CurrentValue(), 3);
}

TEST_F(ScanTest, ASecondScanInsertsItsPagesInFrontOfTheCurrentPage) {
    TForm1& form = startWindow(0);
    stripPages(2);
    // Two strip pages with page 1 current; the new 40-wide page must land at index 1 and push the
    // 16-wide strip page to index 2.
    form.Ii.Pages().SelectPage(1);
    scannerPages(1, 40, 12, 24);
    form.num_scan_btn.Click();
    settle();
    ASSERT_EQ(form.Ii.Pages().PageCount(), 3);
    EXPECT_EQ(form.Ii.Pages().PageBitmap(1)->Width(), 40);
    EXPECT_EQ(form.Ii.Pages().PageBitmap(2)->Width(), 16);
}

struct NoScannerCase {
    const char* Name;
    // The count passed to startWindow: 0 is interactive, and 1 or 2 is automatic.
    int Arguments;
    bool Manual;
    bool English;
    int PagesInStrip;
    bool LogAndClose;  // a log file is written and the window closes
    bool LogOnly;      // a log file, the window stays open with its pages
    bool Message;      // a person at the window is told in a message box
};

class NoScannerTest : public ScanTest, public ::testing::WithParamInterface<NoScannerCase> {};

TEST_P(NoScannerTest, WritesTheLineAndEndsAsTheModeSays) {
    const NoScannerCase& c = GetParam();
    // With no sources the window's scanner list stays empty, which the assertion checks before the
    // click.
    dsm().Sources.clear();
    Lines settings;
    if (c.Manual) settings.push_back("ScanManuel=O");
    if (c.English) settings.push_back("Langue=ANG");
    if (!settings.empty()) writeSettings(settings);
    TForm1& form = startWindow(c.Arguments);
    ASSERT_EQ(form.Sources.ItemCount(), 0);
    stripPages(c.PagesInStrip);
    form.num_scan_btn.Click();
    settle();

    // The same single line fills the journal and, where the case says so, the message box and the
    // log.
    const std::string line = c.English ? "No scanner found!" : "Aucun numériseur disponible!";
    EXPECT_EQ(form.Memo1.Lines(), Lines{line});
    EXPECT_EQ(form.Closed(), c.LogAndClose);
    EXPECT_EQ(form.RunEnd, c.LogAndClose ? TRunEnd::Failed : TRunEnd::Open);
    // The strip's pages stay whatever the mode: a failed scan removes nothing.
    EXPECT_EQ(form.Ii.Pages().PageCount(), c.PagesInStrip);
    EXPECT_EQ(m_toolkit.Messages, c.Message ? Lines{line} : Lines{});
    if (c.LogAndClose || c.LogOnly) {
        EXPECT_EQ(logFiles(), Lines{kFixedLogName});
        EXPECT_EQ(logLines(kFixedLogName), Lines{line});
    } else {
        EXPECT_TRUE(logFiles().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, NoScannerTest,
    // An interactive window never closes by itself: the person at it is told instead.
    ::testing::Values(NoScannerCase{"InteractiveEmptyStrip", 0, false, false, 0, false, true, true},
                      NoScannerCase{"InteractiveWithPages", 0, false, true, 2, false, true, true},
                      NoScannerCase{"InteractiveManual", 0, true, false, 0, false, false, false},
                      NoScannerCase{"Automatic", 1, false, true, 0, true, false, false},
                      NoScannerCase{"AutomaticWithPages", 2, false, false, 1, true, false, false},
                      NoScannerCase{"AutomaticManual", 1, true, true, 0, false, false, false}),
    [](const ::testing::TestParamInfo<NoScannerCase>& info) { return std::string(info.param.Name); });

// The cleaning switches: the scanner does what it has the capability for, the program the rest,
// and the journal says which in the window's language.
struct CleaningSideCase {
    const char* Name;
    bool ScannerCleans;
    bool English;
    Lines Journal;  // from the border line to the rotation line
};

// gtest prints the parameter through this, so failure output shows only the case's name.
void PrintTo(const CleaningSideCase& c, std::ostream* out) { *out << c.Name; }

class CleaningSideTest : public ScanTest, public ::testing::WithParamInterface<CleaningSideCase> {};

TEST_P(CleaningSideTest, TheJournalSaysWhoCleans) {
    const CleaningSideCase& c = GetParam();
    if (c.ScannerCleans) {
        // Declaring the capabilities as one-value entries makes the scanner appear able to do
        // border detection and rotation itself.
        for (const twain::TW_UINT16 capability : {twain::ICAP_AUTOMATICBORDERDETECTION, twain::ICAP_AUTOMATICROTATE})
            dsm().Capabilities[capability] = {twain::TWON_ONEVALUE, twain::testing::oneValue(twain::TWTY_BOOL, 0)};
        // The blank-page capability is given -2, the same value the unattended test expects when
        // blank detection is off.
        dsm().Capabilities[twain::ICAP_AUTODISCARDBLANKPAGES] = {
            twain::TWON_ONEVALUE, twain::testing::oneValue(twain::TWTY_INT32, static_cast<twain::TW_UINT32>(-2))};
    }
    scannerPages(1, 40, 12, 1);
    writeSettings({"autoborder=O", "ScanVide=O", "autorotation=O", c.English ? "Langue=ANG" : "Langue=F"});
    TForm1& form = startWindow(0);
    form.num_scan_btn.Click();
    settle();

    const Lines lines = form.Memo1.Lines();
    const auto first = std::find(lines.begin(), lines.end(), c.Journal.front());
    ASSERT_NE(first, lines.end()) << ::testing::PrintToString(lines);
    // Up to six lines are taken from the first expected line on; the std::min keeps the slice
    // inside the journal when it ends early, so a short journal fails the comparison.
    EXPECT_EQ(Lines(first, first + std::min<std::ptrdiff_t>(lines.end() - first, 6)), c.Journal);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, CleaningSideTest,
    ::testing::Values(
        CleaningSideCase{"ProgramInFrench", false, false,
                         {"Détection des bords activée", "Bords redressés et rognés par le programme",
                          "Detection des pages vide activée", "Pages vides mises de côté par le programme",
                          "Rotation automatique activée", "Pages remises à l'endroit par le programme"}},
        CleaningSideCase{"ProgramInEnglish", false, true,
                         {"Autoborder on", "Pages straightened and cropped by the program", "Auto discarde blank page on",
                          "Blank pages set aside by the program", "Autorotate on", "Pages turned upright by the program"}},
        CleaningSideCase{"ScannerInFrench", true, false,
                         {"Détection des bords activée", "Bords redressés et rognés par le numériseur",
                          "Detection des pages vide activée", "Pages vides écartées par le numériseur",
                          "Rotation automatique activée", "Pages remises à l'endroit par le numériseur"}},
        CleaningSideCase{"ScannerInEnglish", true, true,
                         {"Autoborder on", "Pages straightened and cropped by the scanner", "Auto discarde blank page on",
                          "Blank pages discarded by the scanner", "Autorotate on", "Pages turned upright by the scanner"}}),
    [](const ::testing::TestParamInfo<CleaningSideCase>& info) { return std::string(info.param.Name); });

TEST_F(ScanTest, ColourOnlyWhereThereIsColourIsInTheJournal) {
    const std::pair<const char*, Lines> languages[] = {
        {"Langue=F", {"Couleur", "Pages sans couleur enregistrées en gris ou en noir et blanc"}},
        {"Langue=ANG", {"Color", "Pages without colour saved in grey or black and white"}}};
    for (const auto& [language, expected] : languages) {
        SCOPED_TRACE(language);
        scannerPages(1, 40, 12, 24);
        // couleurauto=O adds a second line right after the colour line.
        writeSettings({"ScanManuel=O", "couleur=O", "couleurauto=O", language});
        TForm1& form = startWindow(1);
        form.num_scan_btn.Click();
        settle();
        const Lines lines = form.Memo1.Lines();
        const auto colour = std::find(lines.begin(), lines.end(), expected.front());
        ASSERT_NE(colour, lines.end()) << ::testing::PrintToString(lines);
        // As in the cleaning test, at most two lines from the colour line are compared with the
        // expected pair.
        EXPECT_EQ(Lines(colour, colour + std::min<std::ptrdiff_t>(lines.end() - colour, 2)), expected);
    }
}

struct EmptyResolutionCase {
    const char* Name;
    int Arguments;
    bool Manual;
    bool LogAndClose;
};

class EmptyResolutionTest : public ScanTest, public ::testing::WithParamInterface<EmptyResolutionCase> {};

TEST_P(EmptyResolutionTest, StopsAfterTheResolutionLineWithTheReason) {
    const EmptyResolutionCase& c = GetParam();
    Lines settings{"Langue=ANG", "directory=" + home() + "/out"};
    if (c.Manual) settings.push_back("ScanManuel=O");
    writeSettings(settings);
    scannerPages(1, 40, 12, 1);
    TForm1& form = startWindow(c.Arguments);
    // With no item selected the resolution text is empty, so the journal shows two spaces in
    // "Resolution of  ppp" and then CheckedResolution's message for "".
    form.ppp.SetItemIndex(-1);
    form.num_scan_btn.Click();
    settle();

    const Lines expected{"Scanning on Scripted Scanner", "Initialisation", "Resolution of  ppp",
                         "\"\" is not a valid integer value"};
    EXPECT_EQ(form.Memo1.Lines(), expected);
    EXPECT_EQ(form.Ii.Pages().PageCount(), 0);
    // The scripted page is still waiting in the scanner, so the scan stopped before any transfer.
    EXPECT_EQ(dsm().Pages.size(), 1u);  // nothing was scanned
    EXPECT_EQ(form.Closed(), c.LogAndClose);
    if (c.LogAndClose) {
        EXPECT_EQ(form.RunEnd, TRunEnd::Failed);
        EXPECT_EQ(logLines(kFixedLogName), expected);
    } else {
        EXPECT_TRUE(logFiles().empty());
    }
    // No error report: the refusal ends in the journal and, in the automatic mode, in the log,
    // without being raised.
    EXPECT_TRUE(m_toolkit.Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, EmptyResolutionTest,
                         ::testing::Values(EmptyResolutionCase{"Interactive", 0, false, false},
                                           EmptyResolutionCase{"Automatic", 1, false, true},
                                           EmptyResolutionCase{"AutomaticManual", 1, true, false}),
                         [](const ::testing::TestParamInfo<EmptyResolutionCase>& info) {
                             return std::string(info.param.Name);
                         });

// The folder was fine when the scan began and is gone when the save comes (a file took its
// place): the log says why and where the scanned pages wait.
TEST_F(ScanTest, AFailedAutomaticSaveEndsTheRunWithItsReasonAndThePagesInTheLog) {
    const std::string directory = home() + "/out";
    writeSettings({"directory=" + directory});
    scannerPages(2, 40, 12, 1);
    TForm1& form = startWindow(1);
    form.Timer1.Fire();
    // The folder is made as the run starts, before the scan, so replacing it with a file before
    // settle makes only the save fail.
    ASSERT_TRUE(std::filesystem::is_empty(directory)) << "made before the scan";
    std::filesystem::remove(directory);
    pagimo::testing::writeFile(directory, "");
    settle();

    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(form.RunEnd, TRunEnd::Failed);
    // The scanned pages stay in the session folder whose path the last log line names.
    const std::string session = form.Ii.Pages().SessionPath();
    ASSERT_FALSE(session.empty());
    // The French journal of the automatic mode's options, every switch off.
    const Lines log = logLines(kFixedLogName);
    EXPECT_EQ(log, (Lines{"Numériser sur Scripted Scanner", "Initialisation du numériseur", "Résolution de 300 ppp",
                          "Recto/verso désactivé", "Détection des bords désactivée",
                          "Detection des pages vide désactivée", "Rotation automatique déactivée",
                          "A partir du chargeur", "Sans dialogue", "Noir et blanc", "Sauvegarde automatique dans",
                          "   " + directory, "Numérisation en cours...",
                          "Cannot create the output folder \"" + directory + "\": File exists",
                          "Les 2 pages sont conservées dans " + session}));
    // The log copies the journal line for line.
    EXPECT_EQ(log, form.Memo1.Lines());
    EXPECT_EQ(form.Ii.Pages().PageCount(), 2);
    m_form.reset();  // the run is over; its folder is left for the next
    // Once the window is gone, the session folder can be adopted again, and its manifest still
    // lists both scanned pages.
    const std::unique_ptr<imaging::TSessionFolder> left = imaging::TSessionFolder::TryAdopt(session);
    ASSERT_TRUE(left);
    const std::optional<imaging::TManifest> listed = left->ReadManifest();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->Pages.size(), 2u);
}

TEST_F(ScanTest, AnEmptyFeederEndsTheUnattendedRunWithNothingToSave) {
    // With the feeder empty, the unattended scan gets no page.
    emptyFeeder();
    writeSettings({"directory=" + home() + "/out"});
    TForm1& form = startWindow(1);
    form.Timer1.Fire();
    settle();
    EXPECT_TRUE(form.Closed());
    // A run that ends with nothing to save is not a failure, so it closes the window without
    // writing a log; the folder made before the scan stays empty.
    EXPECT_EQ(form.RunEnd, TRunEnd::NothingToSave) << joinLines(form.Memo1.Lines());
    EXPECT_EQ(form.Memo1.Lines().back(), "Pas de papier, numérisation arrêtée, 0 page conservée");
    EXPECT_TRUE(std::filesystem::is_empty(home() + "/out")) << "made before the scan, and nothing left in it";
    EXPECT_TRUE(logFiles().empty());
}

}  // namespace
}  // namespace pagimo::app::testing
