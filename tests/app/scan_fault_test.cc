// How a batch that the scanner ends early is told, against the scripted scanner: every fault at
// the first page and at the third, the journal line and the message of the window, the pages
// kept, and for the unattended run its exit status, its log and its document.

#include "app/automatic_run.h"
#include "app/save_command.h"
#include "app/scan_fixture.h"
#include "imaging/page_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>

namespace pagimo::app::testing {
namespace {

using Lines = std::vector<std::string>;

// Five pages are scripted so that a fault at the third page still has pages after it that the
// batch must not reach; the tests expect AtPage - 1 pages kept, whatever this count.
constexpr int kFeederPages = 5;

// One scripted fault: the TWAIN condition code a transfer reports, the page it strikes, the
// wording in each language that expectedLine builds the journal line from, the exit status
// expected of the unattended run, and whether that run leaves a log.
struct FaultCase {
    const char* Name;
    twain::TW_UINT16 Condition;
    int AtPage;             // the page whose transfer fails, from 1
    const char* French;     // what happened, as the journal and the message say it
    const char* English;
    int UnattendedStatus;
    bool Log;               // the unattended run leaves a log file
};

// Lets GoogleTest print a case by its name in failure messages.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Name; }

// The two languages use the singular differently: English only for exactly one, so 0 gives "0
// pages kept"; French for anything up to one, so 0 gives "0 page conservée", which is what a fault
// at the first page yields.
std::string pagesKept(int pages, bool english) {
    if (english) return std::to_string(pages) + (pages == 1 ? " page kept" : " pages kept");
    return std::to_string(pages) + (pages > 1 ? " pages conservées" : " page conservée");
}

// The line the journal and the message box carry, e.g. a paper jam at page 3 in English: "Paper
// jam, scanning stopped, 2 pages kept".
std::string expectedLine(const FaultCase& c, bool english) {
    return std::string(english ? c.English : c.French) + (english ? ", scanning stopped, " : ", numérisation arrêtée, ") +
           pagesKept(c.AtPage - 1, english);
}

class ScanFaultTest : public ScanTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // The feeder's pages, the chosen one failing in its first strip.
    void faultyFeeder(const FaultCase& c) {
        // Must come before the page is marked below, which indexes the pages pushed here.
        scannerPages(kFeederPages, 40, 12, 1);
        // AtPage counts from 1 and Pages from 0, so a fault at page 3 marks Pages[2].
        twain::scripted::Strip& strip = dsm().Pages[static_cast<std::size_t>(c.AtPage - 1)].Strips.front();
        strip.ReturnCode = twain::TWRC_FAILURE;
        strip.ConditionCode = c.Condition;
    }
};

TEST_P(ScanFaultTest, TheWindowTellsWhatHappenedAndKeepsThePages) {
    const FaultCase& c = GetParam();
    faultyFeeder(c);
    // No command-line argument gives an interactive window, and with no Kapi.ini written the
    // expected wording is French.
    TForm1& form = startWindow(0);
    form.num_scan_btn.Click();
    settle();

    const std::string line = expectedLine(c, false);
    EXPECT_EQ(form.Memo1.Lines().back(), line);
    // Exactly one message box, worded as the journal line.
    EXPECT_EQ(m_toolkit.Messages, Lines{line});
    EXPECT_EQ(form.Ii.Pages().PageCount(), c.AtPage - 1);
    EXPECT_FALSE(form.Closed());
    // The interactive run leaves no kapi_ log here, unlike the unattended one.
    EXPECT_TRUE(logFiles().empty());
    // The button and the progress bar are back at rest, ready for another scan.
    EXPECT_EQ(form.num_scan_btn.Caption(), "Numériser");
    EXPECT_EQ(form.ProgressBar1.Position(), 0);
}

TEST_P(ScanFaultTest, TheUnattendedRunEndsWithItsStatusLogAndDocument) {
    const FaultCase& c = GetParam();
    faultyFeeder(c);
    const std::string out = home() + "/out";
    writeSettings({"Langue=ANG", "directory=" + out});
    // One argument starts the unattended run.
    TForm1& form = startWindow(1);
    std::ostringstream report;
    // RunUntilClosed's result is the exit status compared with the case's; the report stream is
    // not checked.
    EXPECT_EQ(RunUntilClosed(form, m_toolkit, std::string(), report), c.UnattendedStatus);

    const std::string line = expectedLine(c, true);
    // Only kExitSaved and kExitSavedPartly mean a document was written. E.g. JamAtFirstPage
    // expects kExitFailed, so no document and the fault line last; JamAtThirdPage expects
    // kExitSavedPartly, so a two-page document and the saved line after the fault line.
    const bool saved = c.UnattendedStatus == kExitSaved || c.UnattendedStatus == kExitSavedPartly;
    // The name comes from the fixed clock, so it is known in advance.
    const std::string document = out + "/" + kFixedOutputStem + ".tif";
    // The fault's line, then the document the pages before it went into.
    const Lines& journal = form.Memo1.Lines();
    // Asserted rather than expected, since the next lines index the last two entries.
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal.back(), saved ? SavedLine(document, c.AtPage - 1, true) : line);
    if (saved) {
        EXPECT_EQ(journal[journal.size() - 2], line);
    }
    EXPECT_TRUE(m_toolkit.Messages.empty()) << "nobody is at an unattended run to close a box";
    if (c.Log) {
        ASSERT_EQ(logFiles(), Lines{kFixedLogName});
        // The log holds the journal line for line.
        EXPECT_EQ(logLines(kFixedLogName), form.Memo1.Lines());
    } else {
        EXPECT_TRUE(logFiles().empty());
    }
    EXPECT_EQ(std::filesystem::exists(document), saved);
    EXPECT_EQ(form.Ii.Pages().PageCount(), c.AtPage - 1);
}

// The name generator turns each case's Name into the test's name, e.g.
// Faults/ScanFaultTest.TheWindowTellsWhatHappenedAndKeepsThePages/JamAtThirdPage.
INSTANTIATE_TEST_SUITE_P(
    Faults, ScanFaultTest,
    ::testing::Values(
        FaultCase{"JamAtFirstPage", twain::TWCC_PAPERJAM, 1, "Bourrage papier", "Paper jam", kExitFailed, true},
        FaultCase{"JamAtThirdPage", twain::TWCC_PAPERJAM, 3, "Bourrage papier", "Paper jam", kExitSavedPartly, true},
        FaultCase{"DoubleFeedAtThirdPage", twain::TWCC_PAPERDOUBLEFEED, 3, "Double alimentation", "Double feed",
                  kExitSavedPartly, true},
        FaultCase{"CoverOpenAtFirstPage", twain::TWCC_INTERLOCK, 1, "Capot du numériseur ouvert", "Scanner cover open",
                  kExitFailed, true},
        FaultCase{"CoverOpenAtThirdPage", twain::TWCC_INTERLOCK, 3, "Capot du numériseur ouvert",
                  "Scanner cover open", kExitSavedPartly, true},
        // An empty feeder is no failure: nothing to save.
        FaultCase{"NoPaperAtFirstPage", twain::TWCC_NOMEDIA, 1, "Pas de papier", "No paper", kExitNothingSaved, false},
        FaultCase{"NoPaperAtThirdPage", twain::TWCC_NOMEDIA, 3, "Pas de papier", "No paper", kExitSavedPartly, true},
        FaultCase{"InputOutputErrorAtFirstPage", twain::TWCC_CHECKDEVICEONLINE, 1,
                  "Erreur d'entrée/sortie du numériseur", "Scanner I/O error", kExitFailed, true},
        FaultCase{"InputOutputErrorAtThirdPage", twain::TWCC_CHECKDEVICEONLINE, 3,
                  "Erreur d'entrée/sortie du numériseur", "Scanner I/O error", kExitSavedPartly, true},
        FaultCase{"DriverHungAtThirdPage", twain::TWCC_PAGIMO_DRIVERHUNG, 3, "Le pilote du numériseur ne répond plus",
                  "The scanner driver stopped answering", kExitSavedPartly, true},
        FaultCase{"DriverEndedAtFirstPage", twain::TWCC_PAGIMO_DRIVERENDED, 1,
                  "Le pilote du numériseur s'est terminé de façon inattendue", "The scanner driver ended unexpectedly",
                  kExitFailed, true},
        FaultCase{"OtherConditionAtThirdPage", twain::TWCC_OPERATIONERROR, 3,
                  "Erreur du numériseur 5 : Source or Source Manager reported an error to the user and handled the "
                  "error; no application action required.",
                  "Scanner error 5 : Source or Source Manager reported an error to the user and handled the error; "
                  "no application action required.",
                  kExitSavedPartly, true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pagimo::app::testing
