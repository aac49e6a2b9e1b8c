// Recognition from the window: the OCR box and its settings, and the PDF save that waits for
// every page's text, names the pages whose text could not be read and says once when a language
// is not installed. A TIFF save never waits.

#include "app/scan_fixture.h"
#include "app/window_fixture.h"
#include "imaging/page_list.h"
#include "imaging/page_store.h"
#include "imaging/page_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pagimo::app::testing {
namespace {

using Lines = std::vector<std::string>;

// True when any line contains `part` anywhere in it; an empty list gives false.
bool holds(const Lines& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

class TextSaveTest : public ScanTest {
protected:
    // Runs qpdf's structural check with its error output merged into `output`, which is printed
    // when the exit status is not 0.
    static void expectReadable(const std::string& pdf) {
        std::string output;
        EXPECT_EQ(pagimo::testing::runCommand("qpdf --check '" + pdf + "' 2>&1", &output), 0) << output;
    }
};

// One row: the first argument given to windowWithPages, the settings lines, whether the OCR box
// should be ticked, and the languages the window should report.
struct TSettingCase {
    int arguments;
    Lines settings;
    bool ticked;
    std::string languages;
};

class OcrSettingTest : public TextSaveTest, public ::testing::WithParamInterface<TSettingCase> {};

TEST_P(OcrSettingTest, TicksTheBoxInTheAutomaticModeOnlyAndNamesTheLanguages) {
    const TSettingCase& c = GetParam();
    TForm1& form = windowWithPages(c.arguments, c.settings, 0);
    EXPECT_EQ(form.num_ocr.Checked(), c.ticked) << joinLines(c.settings);
    EXPECT_EQ(form.OcrLanguages(), c.languages) << joinLines(c.settings);
}

// The box is ticked only in rows with argument 1, ScanManuel=O and ocr=O; "OCR=o" leaves it clear.
// The languages come from ocrlangue whether or not the box is ticked, and are fra+eng by default.
INSTANTIATE_TEST_SUITE_P(Settings, OcrSettingTest,
                         ::testing::Values(TSettingCase{1, {"ScanManuel=O", "ocr=O"}, true, "fra+eng"},
                                           TSettingCase{1, {"ScanManuel=O", "ocr=N"}, false, "fra+eng"},
                                           TSettingCase{1, {"ScanManuel=O", "OCR=o"}, false, "fra+eng"},
                                           TSettingCase{1, {"ScanManuel=O", "ocr=O", "ocrlangue=deu+eng"}, true, "deu+eng"},
                                           TSettingCase{0, {"ocr=O", "ocrlangue=spa"}, false, "spa"},
                                           TSettingCase{0, {}, false, "fra+eng"}));

TEST_F(TextSaveTest, TheBoxIsLabelledInFrench) {
    TForm1& form = windowWithPages(0, {}, 0);
    EXPECT_EQ(form.num_ocr.Caption(), "OCR");
    EXPECT_EQ(form.num_ocr.Hint(), "Reconnaître le texte des pages (PDF)");
    EXPECT_FALSE(form.num_ocr.Checked());
}

// Three pages read in English; clicking the PDF button and then the OCR box first makes this a
// save that must wait for the text.
TEST_F(TextSaveTest, APdfSaveWaitsForEveryPagesTextAndSaysHowFarItIs) {
    TForm1& form = windowWithPages(0, {"ocrlangue=eng"}, 3);
    form.num_pdf.Click();
    form.num_ocr.Click();
    Lines seen;
    // Records each status caption the save shows while it lets events run, skipping a repeat of
    // the last one, so the progress line for the last page can be looked for afterwards.
    m_toolkit.OnProcessMessages = [&] {
        if (seen.empty() || seen.back() != form.num_statut.Caption()) seen.push_back(form.num_statut.Caption());
    };
    const std::string pdf = home() + "/document.pdf";
    m_toolkit.SaveDialogAnswers.push_back(pdf);
    form.num_enregistre.Click();
    // Cleared before the test goes on, since the hook captures `seen` and `form` by reference.
    m_toolkit.OnProcessMessages = nullptr;

    // Each of the three pages ends with a result in the Done state; on failure the engine's reason
    // is printed.
    for (int i = 0; i < 3; ++i) {
        const auto result = form.Ii.Pages().Recognition(i);
        ASSERT_NE(result, nullptr) << i;
        EXPECT_EQ(result->Outcome, imaging::TPageRecognition::State::Done) << result->Failure;
    }
    EXPECT_TRUE(holds(seen, "Lecture du texte : page 3/3")) << joinLines(seen);
    EXPECT_EQ(form.ProgressBar1.Position(), 100);
    EXPECT_TRUE(m_toolkit.Messages.empty()) << joinLines(m_toolkit.Messages);
    expectReadable(pdf);
    EXPECT_EQ(form.RunEnd, TRunEnd::Saved);
}

TEST_F(TextSaveTest, PagesWhoseTextFailedAreNamedInTheJournal) {
    TForm1& form = windowWithPages(0, {"Langue=ANG"}, 3);
    form.num_pdf.Click();
    form.num_ocr.Click();
    // The second page's reading failed already, for its pixels as they are.
    imaging::TPageList& pages = form.Ii.Pages();
    auto failed = std::make_shared<imaging::TPageRecognition>();
    failed->Outcome = imaging::TPageRecognition::State::Failed;
    failed->Failure = "the engine gave up";
    // Stored under the key and current version of index 1, which the journal counts from one as
    // page 2; a false answer would mean nothing was stored, so the test stops.
    ASSERT_TRUE(pages.Store().setRecognition(pages.PageKey(1), pages.Store().version(pages.PageKey(1)), failed));
    const std::string pdf = home() + "/document.pdf";
    m_toolkit.SaveDialogAnswers.push_back(pdf);
    form.num_enregistre.Click();
    EXPECT_TRUE(holds(form.Memo1.Lines(), "Page 2: its text could not be read: the engine gave up"))
        << joinLines(form.Memo1.Lines());
    // Pages that were read without trouble get no line.
    EXPECT_FALSE(holds(form.Memo1.Lines(), "Page 1:"));
    expectReadable(pdf);
}

// A language that does not exist: one message naming the package to install, no line per page, and
// a document that qpdf still accepts.
TEST_F(TextSaveTest, AMissingLanguageIsToldOnceAndTheDocumentIsSavedWithoutText) {
    TForm1& form = windowWithPages(0, {"ocrlangue=zzz"}, 3);
    form.num_pdf.Click();
    form.num_ocr.Click();
    const std::string pdf = home() + "/document.pdf";
    m_toolkit.SaveDialogAnswers.push_back(pdf);
    form.num_enregistre.Click();
    ASSERT_EQ(m_toolkit.Messages.size(), 1u) << joinLines(m_toolkit.Messages);
    EXPECT_NE(m_toolkit.Messages[0].find("installez le paquet tesseract-ocr-zzz"), std::string::npos) << m_toolkit.Messages[0];
    // The missing language is told once in the message, not as a failure of each page.
    EXPECT_FALSE(holds(form.Memo1.Lines(), "Page 1"));
    expectReadable(pdf);
    EXPECT_EQ(form.RunEnd, TRunEnd::Saved);
}

// Waiting for a person (ScanManuel), the message box shows it too; the log is for the caller.
TEST_F(TextSaveTest, TheAutomaticSaveLogsAMissingLanguageAndSaves) {
    const std::string directory = home() + "/documents";
    // Argument 1, with ScanManuel, pdf, ocr and a directory set, saves into `directory` under
    // kFixedOutputStem, and no answer is queued for a save dialog.
    TForm1& form = windowWithPages(1, {"ScanManuel=O", "pdf=O", "ocr=O", "ocrlangue=fra+zzz", "directory=" + directory}, 2);
    form.num_enregistre.Click();
    expectReadable(directory + "/" + kFixedOutputStem + ".pdf");
    EXPECT_EQ(form.RunEnd, TRunEnd::Saved);
    // One message, and the only log file must name the missing package.
    EXPECT_EQ(m_toolkit.Messages.size(), 1u) << joinLines(m_toolkit.Messages);
    ASSERT_EQ(logFiles(), (Lines{kFixedLogName}));
    EXPECT_TRUE(holds(logLines(kFixedLogName), "tesseract-ocr-zzz")) << joinLines(logLines(kFixedLogName));
}

// Without the PDF button clicked the save is a TIFF: the OCR box is ticked, yet no page gets a
// recognition result and the status never shows the reading.
TEST_F(TextSaveTest, ATiffSaveDoesNotWaitForText) {
    TForm1& form = windowWithPages(0, {}, 2);
    form.num_ocr.Click();
    const std::string tif = home() + "/document.tif";
    m_toolkit.SaveDialogAnswers.push_back(tif);
    form.num_enregistre.Click();
    EXPECT_EQ(form.Ii.Pages().Recognition(0), nullptr);
    EXPECT_EQ(form.Ii.Pages().Recognition(1), nullptr);
    EXPECT_FALSE(holds({form.num_statut.Caption()}, "Lecture du texte"));
    EXPECT_EQ(form.RunEnd, TRunEnd::Saved);
}

}  // namespace
}  // namespace pagimo::app::testing
