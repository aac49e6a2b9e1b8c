// The save command: names, the dialog's proposals and answers, the automatic save into
// `directory` with its folder creation, and the empty strip in each mode. Written files are read
// back by libtiff's tiffinfo and qpdf.

#include "app/save_command.h"
#include "app/scan_journal.h"
#include "app/scan_fixture.h"
#include "imaging/page_list.h"
#include "imaging/ready_stream.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>

namespace pagimo::app::testing {
namespace {

using Lines = std::vector<std::string>;

// When no language file is found, this is the journal's first line; the same-time test expects it
// to open every run's journal.
constexpr const char* kNoLanguageFile = "Languages file not found!";

// The names in a folder, sorted.
Lines entries(const std::string& folder) {
    Lines names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // directory_iterator gives no set order, so the names are sorted before the tests compare them
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveNamingTest, NamesFollowTheDateTimePatterns) {
    // Fields in the order year, month, day, hour, minute, second, millisecond: each is
    // zero-padded, so 5 March 04:03:02.007 becomes 20240305_040302007.
    const platform::LocalDateTime time{2024, 3, 5, 4, 3, 2, 7};
    EXPECT_EQ(OutputFileName(time, TSaveFormat::Tiff), "20240305_040302007.tif");
    EXPECT_EQ(OutputFileName(time, TSaveFormat::Pdf), "20240305_040302007.pdf");
    // The fixture's frozen clock gives kFixedTime, so every save in these tests proposes or writes
    // a name with kFixedOutputStem.
    EXPECT_EQ(OutputFileName(kFixedTime, TSaveFormat::Pdf), std::string(kFixedOutputStem) + ".pdf");
    EXPECT_EQ(LogFileName(kFixedTime), kFixedLogName);
    EXPECT_EQ(SaveFilter(TSaveFormat::Tiff), std::string("TIF|*.tif"));
    EXPECT_EQ(SaveFilter(TSaveFormat::Pdf), std::string("PDF|*.pdf"));
}

class SaveCommandTest : public ScanTest {
protected:
    // The path is passed to tiffinfo through the shell; the file passes only if the exit code is 0
    // and the combined output holds neither "Error" nor "Warning".
    static bool readsAsTiff(const std::string& path) {
        std::string output;
        return pagimo::testing::runCommand("tiffinfo '" + path + "' 2>&1", &output) == 0 &&
               output.find("Error") == std::string::npos && output.find("Warning") == std::string::npos;
    }
};

TEST_F(SaveCommandTest, TheDialogProposesATimeStampedNameOfTheChosenType) {
    // As with startWindow, 0 is the interactive mode; the list holds settings lines, and the last
    // number is how many pages the strip starts with.
    TForm1& form = windowWithPages(0, {}, 1);
    form.ShowPageInView(0);
    form.num_enregistre.Click();  // cancelled: no answer scripted
    // Ticking PDF changes the extension, filter and name that the next dialog proposes.
    form.num_pdf.Click();
    form.num_enregistreSous.Click();

    // A dialog is recorded for each click, including the first one, which had no answer.
    ASSERT_EQ(m_toolkit.SaveDialogs.size(), 2u);
    EXPECT_EQ(m_toolkit.SaveDialogs[0].DefaultExt, ".tif");
    EXPECT_EQ(m_toolkit.SaveDialogs[0].Filter, "TIF|*.tif");
    EXPECT_EQ(m_toolkit.SaveDialogs[0].FileName, std::string(kFixedOutputStem) + ".tif");
    EXPECT_EQ(m_toolkit.SaveDialogs[1].DefaultExt, ".pdf");
    EXPECT_EQ(m_toolkit.SaveDialogs[1].Filter, "PDF|*.pdf");
    EXPECT_EQ(m_toolkit.SaveDialogs[1].FileName, std::string(kFixedOutputStem) + ".pdf");
    // Cancelled: nothing written, the window stays, the large view shows no page.
    EXPECT_FALSE(form.ImageView1.HasImage());
    EXPECT_FALSE(form.Closed());
    EXPECT_EQ(form.RunEnd, TRunEnd::Open);
    EXPECT_TRUE(std::filesystem::is_empty(home()));
}

TEST_F(SaveCommandTest, TheChosenFileIsWrittenAndTheStripKeepsItsPages) {
    TForm1& form = windowWithPages(0, {}, 3);
    const std::string chosen = home() + "/document.tif";
    // Each scripted answer is used by the next dialog that opens.
    m_toolkit.SaveDialogAnswers.push_back(chosen);
    form.num_enregistre.Click();
    EXPECT_TRUE(readsAsTiff(chosen));
    EXPECT_EQ(form.Ii.Pages().PageCount(), 3);
    // After the save, the pages keep JPEG compression as their TIFF mode.
    EXPECT_EQ(form.Ii.Pages().PageParams(0).TiffCompressionMode, imaging::TiffCompressJpeg);
    EXPECT_EQ(form.Ii.Pages().SelectedIndex(), 2);  // compress leaves the last page current
    EXPECT_FALSE(form.Closed());
    // An interactive save marks the run as Saved but leaves the window open for more work.
    EXPECT_EQ(form.RunEnd, TRunEnd::Saved);

    // A second save after switching to PDF goes through Save As and must pass qpdf's structural
    // check.
    form.num_pdf.Click();
    const std::string pdf = home() + "/document.pdf";
    m_toolkit.SaveDialogAnswers.push_back(pdf);
    form.num_enregistreSous.Click();
    std::string output;
    EXPECT_EQ(pagimo::testing::runCommand("qpdf --check '" + pdf + "' 2>&1", &output), 0) << output;
}

// The window codes its pages ahead for the format ticked, again when the other one is ticked,
// and its save takes them.
TEST_F(SaveCommandTest, PagesAreCodedAheadForTheFormatTicked) {
    TForm1& form = windowWithPages(0, {}, 3);
    const auto readyFor = [&](imaging::TDocumentFormat format) {
        // The workers take their time; a deadline keeps a lost page from hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            // Posted work runs for 20 ms per round; after each round the test counts the pages
            // whose ready stream exists in the wanted format.
            m_toolkit.RunPosted(std::chrono::milliseconds(20));
            int ready = 0;
            for (int i = 0; i < form.Ii.Pages().PageCount(); ++i) {
                const auto stream = form.Ii.Pages().ReadyStream(i);
                ready += stream && stream->Format() == format ? 1 : 0;
            }
            if (ready == form.Ii.Pages().PageCount()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
    };
    EXPECT_TRUE(readyFor(imaging::TDocumentFormat::Tiff));
    // Ticking PDF makes the workers code every page again, now as PDF.
    form.num_pdf.Click();
    EXPECT_TRUE(readyFor(imaging::TDocumentFormat::Pdf));

    const std::string pdf = home() + "/ahead.pdf";
    m_toolkit.SaveDialogAnswers.push_back(pdf);
    // The save uses the streams already coded as PDF; qpdf then checks the document that was
    // written.
    form.num_enregistre.Click();
    std::string output;
    EXPECT_EQ(pagimo::testing::runCommand("qpdf --check '" + pdf + "' 2>&1", &output), 0) << output;
    EXPECT_EQ(form.RunEnd, TRunEnd::Saved);
}

TEST_F(SaveCommandTest, SaveAsAsksAlsoInTheAutomaticMode) {
    // With ScanManuel=O in the automatic mode, Save As still opens a dialog; with no scripted
    // answer, nothing is written and the output folder is never made.
    TForm1& form = windowWithPages(1, {"ScanManuel=O", "directory=" + home() + "/out"}, 1);
    form.num_enregistreSous.Click();
    EXPECT_EQ(m_toolkit.SaveDialogs.size(), 1u);
    EXPECT_FALSE(form.Closed());
    EXPECT_FALSE(std::filesystem::exists(home() + "/out"));
}

TEST_F(SaveCommandTest, TheAutomaticSaveCreatesItsFolderWritesAndCloses) {
    const std::string directory = home() + "/documents";
    // With pdf=O the automatic save writes PDF directly, opens no dialog, creates the missing
    // folder and closes the window exactly once.
    TForm1& form = windowWithPages(1, {"ScanManuel=O", "pdf=O", "directory=" + directory}, 2);
    form.num_enregistre.Click();
    EXPECT_TRUE(m_toolkit.SaveDialogs.empty());
    const std::string file = directory + "/" + kFixedOutputStem + ".pdf";
    std::string output;
    EXPECT_EQ(pagimo::testing::runCommand("qpdf --check '" + file + "' 2>&1", &output), 0) << output;
    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(m_toolkit.CloseCount, 1);
    EXPECT_EQ(form.RunEnd, TRunEnd::Saved);
}

// Pages in the bin stay out of the document, and the journal counts them in the window's language.
TEST_F(SaveCommandTest, BinnedPagesAreLeftOutAndCounted) {
    const std::pair<const char*, const char*> languages[] = {
        {"Langue=F", "2 page(s) vide(s) laissée(s) hors du document"},
        {"Langue=ANG", "2 blank page(s) left out of the document"}};
    for (const auto& [language, line] : languages) {
        SCOPED_TRACE(language);
        const std::string directory = home() + "/" + language;
        TForm1& form = windowWithPages(1, {"ScanManuel=O", "pdf=O", language, "directory=" + directory}, 4);
        // Two of the four pages go to the bin, so pdfinfo must report 2 pages and the journal must
        // hold the count line in the run's language.
        form.Ii.Pages().BinPage(3);
        form.Ii.Pages().BinPage(0);
        form.num_enregistre.Click();
        EXPECT_EQ(form.RunEnd, TRunEnd::Saved);
        const Lines journal = form.Memo1.Lines();
        EXPECT_NE(std::find(journal.begin(), journal.end(), line), journal.end()) << ::testing::PrintToString(journal);
        std::string output;
        ASSERT_EQ(pagimo::testing::runCommand("pdfinfo '" + directory + "/" + kFixedOutputStem + ".pdf' 2>&1", &output), 0)
            << output;
        // The pattern needs the count to end its line, so a count such as 20 would not match.
        EXPECT_TRUE(std::regex_search(output, std::regex("Pages: +2\\n"))) << output;
    }
}

// Kapi.ini comes from Windows, where a trailing backslash is a separator: docs\ is docs.
class FolderSpellingTest : public SaveCommandTest, public ::testing::WithParamInterface<const char*> {};

// The folder already exists with a file in it: the save writes beside that file and leaves it
// unchanged.
TEST_P(FolderSpellingTest, AnExistingFolderIsUsedAsItIs) {
    const std::string directory = home() + "/documents";
    std::filesystem::create_directory(directory);
    pagimo::testing::writeFile(directory + "/other.txt", "kept");
    TForm1& form = windowWithPages(1, {"ScanManuel=O", "directory=" + directory + GetParam()}, 1);
    form.num_enregistre.Click();
    EXPECT_TRUE(readsAsTiff(directory + "/" + kFixedOutputStem + ".tif"));
    EXPECT_EQ(pagimo::testing::readFile(directory + "/other.txt"), "kept");
    // Home holds only the settings file and one folder, so no second folder was made with the
    // trailing separator in its name.
    EXPECT_EQ(entries(home()), (Lines{"Kapi.ini", "documents"}));
}

TEST_P(FolderSpellingTest, AMissingFolderIsMadeUnderItsName) {
    const std::string directory = home() + "/documents";
    TForm1& form = windowWithPages(1, {"ScanManuel=O", "directory=" + directory + GetParam()}, 1);
    form.num_enregistre.Click();
    EXPECT_TRUE(readsAsTiff(directory + "/" + kFixedOutputStem + ".tif"));
    EXPECT_EQ(entries(home()), (Lines{"Kapi.ini", "documents"}));
}

// No ending, a slash, one backslash, two backslashes, and a slash followed by a backslash must all
// lead to the same folder.
INSTANTIATE_TEST_SUITE_P(Endings, FolderSpellingTest, ::testing::Values("", "/", "\\", "\\\\", "/\\"));

TEST(OutputFolderTest, TrailingSeparatorsAreNotPartOfTheName) {
    // Any run of trailing slashes and backslashes is dropped, a backslash inside the name stays, a
    // lone "/" stays the root, and an empty name stays empty.
    EXPECT_EQ(OutputFolder("/x/docs\\"), "/x/docs");
    EXPECT_EQ(OutputFolder("/x/docs/\\/"), "/x/docs");
    EXPECT_EQ(OutputFolder("/x/a\\b"), "/x/a\\b");
    EXPECT_EQ(OutputFolder("/"), "/");
    EXPECT_EQ(OutputFolder(""), "");
}

// Runs in the same millisecond (a frozen clock here) each keep their own document.
TEST_F(SaveCommandTest, AutomaticSavesAtTheSameTimeTakeTheNextFreeName) {
    const std::string directory = home() + "/documents";
    const Lines settings{"ScanManuel=O", "Langue=ANG", "directory=" + directory};
    const std::string first = directory + "/" + kFixedOutputStem + ".tif";
    std::string firstBytes;
    // Three runs, each in a new window with as many pages as its run number, all save at the same
    // frozen instant into the same folder.
    for (int run = 1; run <= 3; ++run) {
        TForm1& form = windowWithPages(1, settings, run);
        form.num_enregistre.Click();
        EXPECT_TRUE(form.Closed());
        EXPECT_EQ(form.RunEnd, TRunEnd::Saved);
        // The first run takes the plain name; later runs take "-2" and then "-3", and no name ever
        // gets "-1".
        const std::string suffix = run == 1 ? "" : "-" + std::to_string(run);
        const std::string file = directory + "/" + kFixedOutputStem + suffix + ".tif";
        ASSERT_TRUE(readsAsTiff(file)) << file;
        Lines journal{kNoLanguageFile};
        if (run == 1)
            firstBytes = pagimo::testing::readFile(first);
        else
            journal.push_back("\"" + std::string(kFixedOutputStem) + ".tif\" exists already; saved as \"" + file +
                              "\"");
        journal.push_back(SavedLine(file, run, true));
        EXPECT_EQ(form.Memo1.Lines(), journal);
        // The status bar shows the journal's last line, which is the saved line.
        EXPECT_EQ(form.num_statut.Caption(), journal.back());
    }
    // The later runs must not overwrite the first run's file; the folder ends up holding three
    // files.
    EXPECT_EQ(pagimo::testing::readFile(first), firstBytes) << "the first run's document stays as it was";
    EXPECT_EQ(entries(directory).size(), 3u);
}

// The user chose the name in the dialog, which asked before replacing.
TEST_F(SaveCommandTest, TheDialogSaveReplacesTheChosenFile) {
    TForm1& form = windowWithPages(1, {"ScanManuel=O"}, 1);
    const std::string chosen = home() + "/" + kFixedOutputStem + ".tif";
    // The placeholder is not a TIFF file, so reading the file back as TIFF shows it was replaced,
    // and the listing shows no suffixed copy was made beside it.
    pagimo::testing::writeFile(chosen, "an older document");
    m_toolkit.SaveDialogAnswers.push_back(chosen);
    form.num_enregistreSous.Click();
    EXPECT_TRUE(readsAsTiff(chosen));
    EXPECT_EQ(entries(home()), (Lines{std::string(kFixedOutputStem) + ".tif", "Kapi.ini"}));
}

struct BadFolderCase {
    const char* Name;
    const char* Directory;  // under the test's folder; "" names no folder
    const char* Reason;
};

class BadFolderTest : public SaveCommandTest, public ::testing::WithParamInterface<BadFolderCase> {};

TEST_P(BadFolderTest, TheSaveRaisesNamingTheFolderAndWritesNothing) {
    const BadFolderCase& c = GetParam();
    // A plain file named a-file makes the AFileOfThatName case ask for a folder where a file
    // already stands.
    pagimo::testing::writeFile(home() + "/a-file", "");
    // An empty Directory leaves the setting as "directory=" with nothing after it.
    const std::string directory = *c.Directory ? home() + "/" + c.Directory : std::string();
    TForm1& form = windowWithPages(1, {"ScanManuel=O", "directory=" + directory}, 1);
    try {
        // A direct Click lets the platform::Error reach the test, so its message can be checked.
        form.num_enregistre.Click();
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
        // The quoted folder path can only appear in the message when a folder is named.
        if (!directory.empty()) {
            EXPECT_NE(message.find("\"" + directory + "\""), std::string::npos) << message;
        }
    }
    EXPECT_FALSE(form.Closed());
    EXPECT_EQ(form.RunEnd, TRunEnd::Open);
    // The button's own click, through the toolkit's dispatcher: the general error report.
    EXPECT_FALSE(form.RunEvent([&form] { form.num_enregistre.Click(); }));
    EXPECT_EQ(m_toolkit.Errors.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, BadFolderTest,
    ::testing::Values(BadFolderCase{"ParentMissing", "missing/out", "No such file or directory"},
                      BadFolderCase{"AFileOfThatName", "a-file", "Cannot create the output folder"},
                      BadFolderCase{"Empty", "", "names no folder"}),
    [](const ::testing::TestParamInfo<BadFolderCase>& info) { return std::string(info.param.Name); });

TEST_F(SaveCommandTest, AnEmptyStripDoesNothingInteractivelyAndEndsTheAutomaticRun) {
    // An interactive window with an empty strip ignores both save buttons and opens no dialog.
    TForm1& interactive = windowWithPages(0, {}, 0);
    interactive.num_enregistre.Click();
    interactive.num_enregistreSous.Click();
    EXPECT_TRUE(m_toolkit.SaveDialogs.empty());
    EXPECT_FALSE(interactive.Closed());

    TForm1& automatic = windowWithPages(1, {"ScanManuel=O", "directory=" + home() + "/out"}, 0);
    // In the automatic mode, an empty strip ends the run as NothingToSave, opens no dialog and
    // never makes the output folder.
    automatic.num_enregistreSous.Click();
    EXPECT_TRUE(automatic.Closed());
    EXPECT_EQ(automatic.RunEnd, TRunEnd::NothingToSave);
    EXPECT_TRUE(m_toolkit.SaveDialogs.empty());
    EXPECT_FALSE(std::filesystem::exists(home() + "/out"));
}

}  // namespace
}  // namespace pagimo::app::testing
