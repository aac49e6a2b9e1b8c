// The scan command: the window's options become TWAIN parameters, each step goes into the
// journal, the pages are acquired into the strip, the paper-size analysis runs when the
// application decides the size, and the unattended run goes on to the save. Failures of a whole
// run are caught here.

#include "app/live_scan.h"
#include "app/main_window.h"
#include "app/number_format.h"
#include "app/paper_size_analysis.h"
#include "app/scan_journal.h"
#include "app/scan_outcome.h"
#include "twain/twain_params.h"

#include <exception>
#include <iostream>

namespace pagimo::app {

namespace {

// TWAIN values the scan sets.
constexpr std::int32_t kSizeUSLetter = 3;   // TWSS_USLETTER
constexpr std::int32_t kSizeUSLegal = 4;    // TWSS_USLEGAL
constexpr std::int32_t kPixelBlackAndWhite = 0;
constexpr std::int32_t kPixelRgb = 2;
constexpr std::int32_t kDiscardBlankPages = -1;  // automatic discard
constexpr const char* kAutoSaveIndent = "\n   ";
constexpr const char* kUnknownError = "Unknown error";

class TScanCommand {
public:
    explicit TScanCommand(TForm1& form) : m_form(form), m_english(form.English()) {}

    void Run();
    // The end of the command once the acquisition has ended, under the same guard.
    void Finish(const twain::TAcquireOutcome& outcome);

private:
    void journal(TJournalLine line, const std::string& tail = {}) {
        m_form.Memo1.Add(JournalText(line, m_english) + tail);
    }
    void guarded(const std::string& directory);
    void setSource(twain::TTwainParams& params);
    void setSize(twain::TTwainParams& params);
    void setResolution(twain::TTwainParams& params);
    void setSwitches(twain::TTwainParams& params);
    void acquire();
    void finishGuarded(const twain::TAcquireOutcome& outcome);
    void endByFailure();
    // Runs `steps`; a failure goes to the journal and, unattended, ends the run with the log.
    template <class Steps>
    void guard(Steps&& steps);

    TForm1& m_form;
    const bool m_english;
};

void TScanCommand::Run() {
    m_form.Memo1.Clear();
    const bool manual = m_form.SettingFlag("ScanManuel");
    if (m_form.Sources.ItemCount() == 0) {
        journal(TJournalLine::NoScanner);
        if (manual) return;
        SaveJournalAsLog(m_form, std::cerr);
        if (m_form.HasArguments()) {
            m_form.RunEnd = TRunEnd::Failed;
            m_form.Close();
            return;
        }
        // A person at the window is told; the window stays, with whatever pages it holds.
        m_form.PageControl1.SetActivePageIndex(kJournalTab);
        m_form.Toolkit().ShowWarning(JournalText(TJournalLine::NoScanner, m_english));
        return;
    }
    m_form.PageControl1.SetActivePageIndex(kJournalTab);
    const std::string directory = m_form.SettingsList.Value("directory");
    guard([&] { guarded(directory); });
}

void TScanCommand::Finish(const twain::TAcquireOutcome& outcome) {
    guard([&] { finishGuarded(outcome); });
}

template <class Steps>
void TScanCommand::guard(Steps&& steps) {
    std::string failure;
    try {
        steps();
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = kUnknownError;
    }
    // Interactively too: a scan that fails without a word leaves the user guessing.
    m_form.Memo1.Add(failure);
    if (m_form.HasArguments() && !m_form.SettingFlag("ScanManuel")) endByFailure();
}

void TScanCommand::endByFailure() {
    SaveJournalAsLog(m_form, std::cerr);
    m_form.RunEnd = TRunEnd::Failed;
    m_form.Close();
}

void TScanCommand::guarded(const std::string& directory) {
    twain::TTwainParams& params = m_form.Ii.TwainParams();
    setSource(params);
    setSize(params);
    setResolution(params);
    setSwitches(params);
    if (m_form.HasArguments()) {
        journal(TJournalLine::AutoSaveIn, kAutoSaveIndent + directory);
    }
    acquire();
}

void TScanCommand::setSource(twain::TTwainParams& params) {
    params.ResetParameters();
    // No match (an empty text among others) keeps the first source, as the reset left it.
    params.SelectSource(m_form.Sources.Text());
    journal(TJournalLine::ScanOn, params.SourceName(params.SelectedSourceIndex()));
    journal(TJournalLine::Initialisation);
}

void TScanCommand::setSize(twain::TTwainParams& params) {
    switch (m_form.num_taille.ItemIndex()) {
        case kSizeScannerAutomatic:
            params.UndefinedImageSize = true;
            params.SupportedSizes().SetCurrent(kSizeUSLegal);
            break;
        case kSizeApplicationAutomatic:
        case kSizeLegal:
            params.UndefinedImageSize = false;
            params.SupportedSizes().SetCurrent(kSizeUSLegal);
            break;
        case kSizeLetter:
            params.UndefinedImageSize = false;
            params.SupportedSizes().SetCurrent(kSizeUSLetter);
            break;
        default:
            break;  // no item selected: nothing is set
    }
}

void TScanCommand::setResolution(twain::TTwainParams& params) {
    const std::string resolution = m_form.ppp.Text();
    journal(TJournalLine::ResolutionOf, resolution + " ppp");
    const int dpi = StrToInt(resolution);
    params.XResolution().SetCurrent(dpi);
    params.YResolution().SetCurrent(dpi);
}

void TScanCommand::setSwitches(twain::TTwainParams& params) {
    const bool duplex = m_form.num_recto.Checked();
    journal(duplex ? TJournalLine::DuplexOn : TJournalLine::DuplexOff);
    params.SetDuplexEnabled(duplex);

    params.BufferedTransfer = true;
    params.SetXferCount(twain::kAllAvailablePages);
    params.SetAutoScan(true);

    const bool border = m_form.num_autoborder.Checked();
    journal(border ? TJournalLine::BorderOn : TJournalLine::BorderOff);
    params.SetAutomaticBorderDetection(border);

    const bool blank = m_form.num_vide.Checked();
    journal(blank ? TJournalLine::BlankOn : TJournalLine::BlankOff);
    params.SetAutoDiscardBlankPages(blank ? kDiscardBlankPages : twain::kLeaveAlone);

    const bool rotate = m_form.num_autorotate.Checked();
    journal(rotate ? TJournalLine::RotateOn : TJournalLine::RotateOff);
    params.SetAutomaticRotate(rotate);

    const bool glass = m_form.num_plateau.Checked();
    journal(glass ? TJournalLine::Glass : TJournalLine::Feeder);
    params.SetFeederEnabled(!glass);
    params.SetAutoFeed(!glass);

    const bool dialog = m_form.num_dialogue.Checked();
    journal(dialog ? TJournalLine::Dialog : TJournalLine::NoDialog);
    params.ShowDialog = dialog;
    params.SetProgressIndicators(false);

    if (m_form.num_couleur.Checked()) {
        params.PixelType().SetCurrent(kPixelRgb);
        journal(TJournalLine::Colour);
    } else {
        journal(TJournalLine::BlackAndWhite);
        params.PixelType().SetCurrent(kPixelBlackAndWhite);
    }
}

void TScanCommand::acquire() {
    journal(TJournalLine::Scanning);
    m_form.PageControl1.SetActivePageIndex(kPagesTab);
    m_form.StartLiveScan(m_english);
}

// A failed acquisition keeps the pages that arrived; the outcome says how the batch ended.
void TScanCommand::finishGuarded(const twain::TAcquireOutcome& outcome) {
    const std::optional<std::string> told = OutcomeLine(outcome, m_english);
    if (told) m_form.Memo1.Add(*told);
    const bool unattended = m_form.HasArguments() && !m_form.SettingFlag("ScanManuel");
    if (told && !m_form.HasArguments() && outcome.End != twain::TAcquireEnd::Stopped)
        m_form.Toolkit().ShowWarning(*told);
    if (m_form.num_taille.ItemIndex() == kSizeApplicationAutomatic) {
        AnalysePaperSizes(m_form.Ii.Pages(), m_form.i2, m_form.Memo1, m_english,
                          m_form.Toolkit().LargeViewClientSize().Height);
    }
    m_form.PageControl1.SetActivePageIndex(kPagesTab);
    if (!unattended) return;
    if (EndedByFault(outcome) && m_form.Ii.Pages().PageCount() == 0) {
        endByFailure();  // nothing to save, and the caller must learn why
        return;
    }
    m_form.num_enregistre.Click();
    if (EndedByFault(outcome) && m_form.RunEnd == TRunEnd::Saved) {
        m_form.RunEnd = TRunEnd::SavedPartly;
        SaveJournalAsLog(m_form, std::cerr);
    }
}

}  // namespace

void TForm1::BitBtn4Click(TControl&) {
    if (Scanning()) {
        StopScan();
        return;
    }
    if (!m_sourcesListed) return;  // the button waits for the search for scanners
    TScanCommand(*this).Run();
}

void TForm1::scanFinished(const twain::TAcquireOutcome& outcome) {
    m_liveScan.reset();
    setScanControls(false);
    ProgressBar1.SetPosition(0);
    TScanCommand(*this).Finish(outcome);
}

}  // namespace pagimo::app
