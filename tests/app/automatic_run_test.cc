// The run with no window: in process against the scripted scanner (exit statuses, the runs that
// would wait for a user, a log file that cannot be written), and end to end: the built pagimo
// scanning the SANE test device into files that qpdf and libtiff read cleanly.

#include "app/automatic_run.h"
#include "app/program_fixture.h"
#include "app/scan_fixture.h"
#include "app/save_command.h"
#include "app/scan_journal.h"
#include "imaging/page_file.h"
#include "imaging/page_list.h"
#include "imaging/page_strip_io.h"
#include "imaging/session_folder.h"
#include "platform/child_process.h"
#include "support/device_faults.h"
#include "support/sane_test_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace pagimo::app::testing {
namespace {

constexpr const char* kNoLanguageFile = "Languages file not found!";

class AutomaticRunTest : public ScanTest {
protected:
    int run(const Lines& settings) {
        writeSettings(settings);
        TForm1& form = startWindow(1);
        return RunUntilClosed(form, m_toolkit, std::string(), m_report);
    }
    std::ostringstream m_report;
};

TEST_F(AutomaticRunTest, ASavedDocumentEndsWithStatusZero) {
    scannerPages(2, 40, 12, 1);
    EXPECT_EQ(run({"directory=" + home() + "/out"}), kExitSaved);
    EXPECT_TRUE(std::filesystem::is_regular_file(home() + "/out/" + kFixedOutputStem + ".tif"));
    EXPECT_TRUE(logFiles().empty());
    EXPECT_TRUE(m_report.str().empty());
}

// The start's wait is for a window to paint; with none the scan starts at once, so a run whose
// timer would wait a day still ends (ctest's deadline fails it otherwise).
TEST_F(AutomaticRunTest, WithNoWindowTheScanStartsWithoutTheTimersWait) {
    scannerPages(1, 40, 12, 1);
    writeSettings({"directory=" + home() + "/out"});
    TForm1& form = startWindow(1);
    ASSERT_TRUE(form.Timer1.TimerEnabled());
    form.Timer1.Interval = 24 * 60 * 60 * 1000;
    EXPECT_EQ(RunUntilClosed(form, m_toolkit, std::string(), m_report), kExitSaved);
}

TEST_F(AutomaticRunTest, AnEmptyFeederEndsWithStatusTwo) {
    emptyFeeder();
    EXPECT_EQ(run({"directory=" + home() + "/out"}), kExitNothingSaved);
    EXPECT_TRUE(logFiles().empty());
}

TEST_F(AutomaticRunTest, AnUnusableFolderEndsWithStatusOneAndItsLog) {
    scannerPages(1, 40, 12, 1);
    EXPECT_EQ(run({"directory=" + home() + "/missing/out"}), kExitFailed);
    EXPECT_EQ(logFiles(), Lines{kFixedLogName});
}

struct WaitCase {
    const char* Name;
    Lines Settings;
    const char* LanguageLine;
    const char* Reason;
};

class WouldWaitTest : public AutomaticRunTest, public ::testing::WithParamInterface<WaitCase> {};

// With no display nobody would ever click: the run ends, saying why in its log.
TEST_P(WouldWaitTest, EndsWithTheReasonInTheLog) {
    const WaitCase& c = GetParam();
    scannerPages(1, 40, 12, 1);
    EXPECT_EQ(run(c.Settings), kExitFailed);
    EXPECT_EQ(m_form->RunEnd, TRunEnd::Failed);
    // Kapi.ini without Class_lang.txt: start-up's own line first.
    EXPECT_EQ(logLines(kFixedLogName), (Lines{c.LanguageLine, c.Reason}));
    EXPECT_EQ(logLines(kFixedLogName), m_form->Memo1.Lines());
    EXPECT_EQ(dsm().Pages.size(), 1u);  // nothing was scanned
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, WouldWaitTest,
    ::testing::Values(
        WaitCase{"Manual", {"ScanManuel=O", "Langue=ANG"}, kNoLanguageFile,
                 "ScanManuel asks for manual operation; with no display nobody can scan or save"},
        WaitCase{"ManualFrench", {"ScanManuel=O"}, "Fichier de langages absent!",
                 "ScanManuel demande le mode manuel; sans écran personne ne peut numériser ni enregistrer"},
        WaitCase{"UnknownSource", {"ScanSource=Scripted", "Langue=ANG"}, kNoLanguageFile,
                 "No source is named \"Scripted\" (ScanSource); with no display nobody can choose one"}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.Name); });

TEST_F(AutomaticRunTest, AStartUpErrorEndsTheRunWithTheErrorInTheLog) {
    writeSettings({"Langue=ANG", "ScanPPPNB=x"});
    std::ostringstream report;
    EXPECT_EQ(RunAutomatic(1, report), kExitFailed);
    EXPECT_EQ(logLines(kFixedLogName), (Lines{kNoLanguageFile, "\"x\" is not a valid integer value",
                                              "Start-up failed; with no display nobody can go on"}));
    EXPECT_NE(report.str().find("\"x\" is not a valid integer value"), std::string::npos);
}

TEST_F(AutomaticRunTest, AJournalThatCannotBeWrittenGoesToTheReport) {
    dsm().Sources.clear();
    const std::string missing = home() + "/no-such-folder";
    setenv("PAGIMO_HOME", missing.c_str(), 1);
    std::ostringstream report;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunAutomatic(1, report), kExitFailed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Cannot create \"" + missing + "/" + kFixedLogName +
                  "\": No such file or directory\nAucun numériseur disponible!\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(ExitStatusTest, EachEndHasItsStatus) {
    EXPECT_EQ(ExitStatusOf(TRunEnd::Saved), 0);
    EXPECT_EQ(ExitStatusOf(TRunEnd::Failed), 1);
    EXPECT_EQ(ExitStatusOf(TRunEnd::NothingToSave), 2);
    EXPECT_EQ(ExitStatusOf(TRunEnd::Open), 0);
}

// ---- The built program against the SANE test device ----

TEST_F(PagimoProgramTest, ScansTheFeederIntoAPdfThatQpdfReadsCleanly) {
    ASSERT_EQ(runPagimo({"ScanSource=frontend-tester", "pdf=O", "ScanPPPNB=0", "legal=O", "directory=" + out()}), 0)
        << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    const std::string pdf = savedDocument(".pdf");
    ASSERT_FALSE(pdf.empty());
    std::string output;
    EXPECT_EQ(pagimo::testing::runCommand("qpdf --check '" + pdf + "' 2>&1", &output), 0) << output;
    EXPECT_NE(output.find("No syntax or stream encoding errors found"), std::string::npos) << output;
    ASSERT_EQ(pagimo::testing::runCommand("pdfinfo '" + pdf + "' 2>&1", &output), 0) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("Pages: +10\\n"))) << output;  // the test feeder's 10
    EXPECT_TRUE(std::regex_search(output, std::regex("Page size: +612 x 1008 pts"))) << output;  // US Legal
    EXPECT_TRUE(filesIn(home()) == Lines{"Kapi.ini"});
}

// Legal pages (as the PDF run shows the scanner gives them) whose bottom band is one colour, the
// test device's solid picture, are cut to Letter.
TEST_F(PagimoProgramTest, ScansColourPagesIntoATiffThatLibtiffReadsCleanly) {
    ASSERT_EQ(runPagimo({"ScanSource=frontend-tester", "couleur=O", "ScanPPPCouleur=0", "ScanAutosizeAPP=O",
                         "directory=" + out()}),
              0)
        << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    const std::string tiff = savedDocument(".tif");
    ASSERT_FALSE(tiff.empty());
    std::string output;
    ASSERT_EQ(pagimo::testing::runCommand("tiffinfo '" + tiff + "' 2>&1", &output), 0) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
    std::size_t pages = 0;
    for (std::size_t at = output.find("Compression Scheme: JPEG"); at != std::string::npos;
         at = output.find("Compression Scheme: JPEG", at + 1))
        ++pages;
    EXPECT_EQ(pages, 10u) << output;
    EXPECT_NE(output.find("Image Width: 850 Image Length: 1100"), std::string::npos) << output;
}

// The unattended run tries its output folder before it starts the scanner: a folder it cannot
// save into ends the run at once, the log saying why; a usable one gets the document.
struct OutputFolderCase {
    const char* Name;
    std::string Directory;  // the setting, "@" standing for the test's folder
    enum { AsItIs, FileInItsPlace, ReadOnly } Prepare;
    const char* Langue;
    const char* Line;  // of the log, "@" standing for the folder; none when the document is saved
};

void PrintTo(const OutputFolderCase& c, std::ostream* out) { *out << c.Name; }

class OutputFolderRunTest : public PagimoProgramTest, public ::testing::WithParamInterface<OutputFolderCase> {};

std::string expand(std::string text, const std::string& by) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + by.size()))
        text.replace(at, 1, by);
    return text;
}

TEST_P(OutputFolderRunTest, IsTriedBeforeTheScan) {
    const OutputFolderCase& c = GetParam();
    if (c.Prepare == OutputFolderCase::ReadOnly && ::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    const std::string directory = expand(c.Directory, m_folder.path());
    if (c.Prepare == OutputFolderCase::FileInItsPlace) pagimo::testing::writeFile(out(), "");
    if (c.Prepare == OutputFolderCase::ReadOnly) {
        std::filesystem::create_directory(out());
        std::filesystem::permissions(out(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    const int status = runPagimo({c.Langue, "ScanSource=frontend-tester", "ScanPPPNB=0", "directory=" + directory});
    if (c.Line == nullptr) {
        ASSERT_EQ(status, kExitSaved) << pagimo::testing::readFile(m_folder.file("stderr.txt"));
        EXPECT_FALSE(savedDocument(".tif").empty());
        EXPECT_EQ(filesIn(home()), Lines{"Kapi.ini"});
        EXPECT_FALSE(std::filesystem::exists(directory));
        return;
    }
    EXPECT_EQ(status, kExitFailed) << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    // The journal starts afresh with the scan command: one line, so the scanner never started.
    EXPECT_EQ(logText(), expand(c.Line, directory) + "\n");
    EXPECT_TRUE(filesIn(out()).empty());
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("missing")));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OutputFolderRunTest,
    ::testing::Values(
        OutputFolderCase{"Empty", "", OutputFolderCase::AsItIs, "Langue=ANG",
                         "Nothing scanned: the setting directory names no output folder"},
        OutputFolderCase{"ParentMissing", "@/missing/out", OutputFolderCase::AsItIs, "Langue=ANG",
                         "Nothing scanned: the output folder \"@\" cannot be used: its parent folder does not exist"},
        OutputFolderCase{"ParentMissingFrench", "@/missing/out", OutputFolderCase::AsItIs, "Langue=FRA",
                         "Rien n'a été numérisé : le dossier de sortie \"@\" est inutilisable : son dossier parent "
                         "n'existe pas"},
        OutputFolderCase{"AFileInItsPlace", "@/out", OutputFolderCase::FileInItsPlace, "Langue=ANG",
                         "Nothing scanned: the output folder \"@\" cannot be used: a file already has that name"},
        OutputFolderCase{"NameTooLong", "@/" + std::string(300, 'n'), OutputFolderCase::AsItIs, "Langue=ANG",
                         "Nothing scanned: the output folder \"@\" cannot be used: the name is too long"},
        OutputFolderCase{"ReadOnly", "@/out", OutputFolderCase::ReadOnly, "Langue=ANG",
                         "Nothing scanned: the output folder \"@\" cannot be used: permission denied"},
        OutputFolderCase{"TrailingBackslash", "@/out\\", OutputFolderCase::AsItIs, "Langue=ANG", nullptr}),
    [](const ::testing::TestParamInfo<OutputFolderCase>& info) { return std::string(info.param.Name); });

TEST_F(PagimoProgramTest, ARunThatWouldWaitForAUserEndsWithItsLog) {
    EXPECT_EQ(runPagimo({"Langue=ANG", "ScanSource=No such scanner", "directory=" + out()}), 1);
    EXPECT_EQ(logText(),
              "Languages file not found!\nNo source is named \"No such scanner\" (ScanSource); with no display "
              "nobody can choose one\n");
    EXPECT_TRUE(filesIn(out()).empty());
}

TEST_F(PagimoProgramTest, WithoutArgumentsAndDisplayItSaysWhatIsMissing) {
    std::string output;
    EXPECT_EQ(pagimo::testing::runCommand(std::string(kNoDisplay) + " PAGIMO_HOME='" + home() + "' '" + m_program +
                                              "' 2>&1",
                                          &output),
              1);
    EXPECT_NE(output.find("the interactive window needs a display"), std::string::npos) << output;
}

TEST_F(PagimoProgramTest, AnEmptyFeederEndsWithStatusTwoAndNoFile) {
    // The project's configuration, with a test device whose every read answers "no documents".
    const std::string config = m_folder.file("sane");
    pagimo::testing::writeTestDeviceConfig(config, m_saneConfig,
                                           {{"read-status-code \"Default\"", "read-status-code \"SANE_STATUS_NO_DOCS\""}});
    m_saneConfig = config;

    EXPECT_EQ(runPagimo({"ScanSource=frontend-tester", "ScanPPPNB=0", "directory=" + out()}), 2)
        << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    EXPECT_TRUE(filesIn(out()).empty());
    EXPECT_EQ(filesIn(home()), Lines{"Kapi.ini"});
}

// Every fault the test device gives, at the first page and at the third: the exit status, the
// log naming the fault and the pages kept, and the document of the pages before it.
class DeviceFaultRunTest : public PagimoProgramTest,
                           public ::testing::WithParamInterface<pagimo::testing::DeviceFault> {};

TEST_P(DeviceFaultRunTest, EndsWithItsStatusLogAndDocument) {
    const pagimo::testing::DeviceFault& fault = GetParam();
    const int status = runPagimo({"Langue=ANG", "ScanSource=frontend-tester", "ScanPPPNB=0", "directory=" + out()},
                                 fault.Environment(PAGIMO_SANE_FAULT_SHIM, m_folder.file("counts")));
    ASSERT_EQ(status, fault.ExitStatus) << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    if (fault.Log) {
        const std::string log = logText();
        EXPECT_NE(log.find("\n" + pagimo::testing::FaultLine(fault, true) + "\n"), std::string::npos) << log;
    } else {
        EXPECT_EQ(filesIn(home()), Lines{"Kapi.ini"});
    }
    if (fault.PagesKept() == 0) {
        EXPECT_TRUE(filesIn(out()).empty());
        return;
    }
    const std::string tiff = savedDocument(".tif");
    ASSERT_FALSE(tiff.empty());
    std::string output;
    ASSERT_EQ(pagimo::testing::runCommand("tiffinfo '" + tiff + "' 2>&1", &output), 0) << output;
    std::size_t pages = 0;
    for (std::size_t at = output.find("TIFF Directory"); at != std::string::npos; at = output.find("TIFF Directory", at + 1))
        ++pages;
    EXPECT_EQ(pages, static_cast<std::size_t>(fault.PagesKept())) << output;
}

// Killed (SIGKILL) once page k has reached its session folder, a run leaves those k pages; the
// next run saves them first, bit for bit, as the document the killed run would have saved (named
// from its start), then scans its own.
class KilledRunTest : public PagimoProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(KilledRunTest, TheNextRunSavesThePagesItLeftThenScans) {
    const int kept = GetParam();
    const std::string fast = m_saneConfig;
    m_saneConfig = m_folder.file("slow-sane");
    std::filesystem::create_directory(m_saneConfig);
    // About a second a page: time to see each page listed before the next.
    pagimo::testing::writeTestDeviceConfig(m_saneConfig, fast,
                                           {{"read-delay false", "read-delay true"},
                                            {"read-delay-duration 1000", "read-delay-duration 400000"}});
    const Lines settings{"ScanSource=frontend-tester", "tiff=O", "ScanPPPNB=0", "directory=" + out()};
    platform::ChildProcess run = platform::ChildProcess::spawn("/bin/sh", {"-c", "exec " + pagimoCommand(settings)}, {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<imaging::TManifest> listed = onlyManifest();
        if (listed && static_cast<int>(listed->Pages.size()) >= kept) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.kill();
    const std::optional<imaging::TManifest> left = onlyManifest();
    ASSERT_TRUE(left) << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    ASSERT_EQ(static_cast<int>(left->Pages.size()), kept);
    const std::vector<imaging::TPageBitmap> scanned = pagesLeft(*left);

    m_saneConfig = fast;
    ASSERT_EQ(runPagimo(settings), 0) << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    expectSavedAsLeft(*left, scanned, out());
    EXPECT_EQ(filesIn(out()).size(), 2u) << "and the run's own document";
    EXPECT_NE(logText().find(std::to_string(kept) + (kept == 1 ? " page d'une" : " pages d'une") + " exécution interrompue"),
              std::string::npos);
    EXPECT_TRUE(filesIn(imaging::SessionsRoot()).empty()) << "both sessions are saved";
}

INSTANTIATE_TEST_SUITE_P(AfterPage, KilledRunTest, ::testing::Values(1, 5));

INSTANTIATE_TEST_SUITE_P(Faults, DeviceFaultRunTest, ::testing::ValuesIn(pagimo::testing::DeviceFaults()),
                         [](const ::testing::TestParamInfo<pagimo::testing::DeviceFault>& info) {
                             return std::string(info.param.Name);
                         });

// A driver that hangs or crashes ends the batch like a jam: the run saves what came before it,
// and the log names what happened.
struct DriverFaultCase {
    const char* Name;
    const char* Fault;  // PAGIMO_FAKE_SANE_FAULT
    int PagesKept;
    const char* What;
    int ExitStatus;
};

void PrintTo(const DriverFaultCase& c, std::ostream* out) { *out << c.Name; }

class DriverFaultRunTest : public PagimoProgramTest, public ::testing::WithParamInterface<DriverFaultCase> {};

TEST_P(DriverFaultRunTest, KeepsThePagesBeforeItAndNamesIt) {
    const DriverFaultCase& c = GetParam();
    const int status = runPagimo({"Langue=ANG", "ScanSource=fault-tester", "ScanPPPNB=0", "directory=" + out()},
                                 {{"PAGIMO_SANE_LIBRARY", PAGIMO_FAKE_SANE},
                                  {"PAGIMO_FAKE_SANE_FAULT", c.Fault},
                                  {"PAGIMO_DRIVER_TIMEOUT", "2"}});
    ASSERT_EQ(status, c.ExitStatus) << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    const std::string kept = std::to_string(c.PagesKept) + (c.PagesKept == 1 ? " page kept" : " pages kept");
    const std::string log = logText();
    EXPECT_NE(log.find(std::string("\n") + c.What + ", scanning stopped, " + kept + "\n"), std::string::npos) << log;
    EXPECT_EQ(filesIn(out()).size(), c.PagesKept > 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DriverFaultRunTest,
    ::testing::Values(
        DriverFaultCase{"HangsReadingTheThirdPage", "hang-read:3", 2, "The scanner driver stopped answering", 3},
        DriverFaultCase{"CrashesReadingTheThirdPage", "crash-read:3", 2, "The scanner driver ended unexpectedly", 3},
        DriverFaultCase{"HangsStartingTheFirstPage", "hang-start:1", 0, "The scanner driver stopped answering", 1},
        DriverFaultCase{"CrashesReadingTheFirstPage", "crash-read:1", 0, "The scanner driver ended unexpectedly", 1}),
    [](const ::testing::TestParamInfo<DriverFaultCase>& info) { return std::string(info.param.Name); });


// Recognition on in the unattended run: the feeder's ten pages become a searchable PDF whose text
// layer holds what the test pictures hold, which is no text at all.
class RecognisedRunTest : public PagimoProgramTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RecognisedRunTest, TheTextLayerHoldsWhatThePicturesHold) {
    const std::string config = m_folder.file("sane");
    pagimo::testing::writeTestDeviceConfig(config, m_saneConfig,
                                           {{"test-picture \"Solid black\"", std::string("test-picture \"") + GetParam() + "\""}});
    m_saneConfig = config;
    ASSERT_EQ(runPagimo({"ScanSource=frontend-tester", "pdf=O", "ocr=O", "ScanPPPNB=1", "directory=" + out()}), 0)
        << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    const std::string pdf = savedDocument(".pdf");
    ASSERT_FALSE(pdf.empty());
    std::string output;
    ASSERT_EQ(pagimo::testing::runCommand("pdfinfo '" + pdf + "' 2>&1", &output), 0) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("Pages: +10\\n"))) << output;
    ASSERT_EQ(pagimo::testing::runCommand("pdftotext '" + pdf + "' - 2>&1", &output), 0) << output;
    EXPECT_EQ(output.find_first_not_of(" \n\f"), std::string::npos) << output;
    EXPECT_EQ(filesIn(home()), Lines{"Kapi.ini"});
}

INSTANTIATE_TEST_SUITE_P(Pictures, RecognisedRunTest, ::testing::Values("Solid black", "Solid white", "Grid"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, ' ');
                             return name;
                         });

// A language whose data is not installed: the document is saved without text, and the log says
// which package to install.
TEST_F(PagimoProgramTest, AMissingLanguageIsNamedAndTheDocumentSaved) {
    ASSERT_EQ(runPagimo({"Langue=ANG", "ScanSource=frontend-tester", "pdf=O", "ocr=O", "ocrlangue=fra+zzz",
                         "ScanPPPNB=0", "directory=" + out()}),
              0)
        << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    const std::string pdf = savedDocument(".pdf");
    ASSERT_FALSE(pdf.empty());
    std::string output;
    EXPECT_EQ(pagimo::testing::runCommand("qpdf --check '" + pdf + "' 2>&1", &output), 0) << output;
    EXPECT_NE(logText().find("tesseract-ocr-zzz"), std::string::npos);
}

}  // namespace
}  // namespace pagimo::app::testing
