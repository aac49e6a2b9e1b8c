// The scan command: the window's options become TWAIN parameters, each step goes into the
// journal, the pages are acquired into the strip, the paper-size analysis runs when the
// application decides the size, and the unattended run goes on to the save. Failures of a whole
// run are caught here.

#include "app/live_scan.h"
#include "app/main_window.h"
#include "app/paper_size_analysis.h"
#include "app/save_command.h"
#include "app/scan_journal.h"
#include "app/scan_outcome.h"
#include "app/scan_settings.h"
#include "imaging/page_list.h"
#include "platform/stop_signal.h"

#include <exception>
#include <iostream>

namespace pagimo::app {

namespace {

constexpr const char* kUnknownError = "Unknown error";

std::string keptInLine(int pages, const std::string& folder, bool english) {
    const std::string count = std::to_string(pages);
    if (english) return (pages == 1 ? "The page is kept in " : "The " + count + " pages are kept in ") + folder;
    return (pages == 1 ? "La page est conservée dans " : "Les " + count + " pages sont conservées dans ") + folder;
}

std::string stoppedLine(int signal, bool english) {
    const std::string name = platform::SignalName(signal);
    return english ? "The run was stopped by " + name : "L'exécution a été arrêtée par " + name;
}

class TScanCommand {
public:
    explicit TScanCommand(TForm1& form) : m_form(form), m_english(form.English()) {}

    void Run();
    // The end of a run a stop signal stopped.
    void Stopped();
    // The end of the command once the scan thread is done: the preparation's failure under the
    // command's guard, or the acquisition's outcome and what follows it.
    void Finish(const TScanEnd& end);

private:
    void journal(TJournalLine line) { m_form.Memo1.Add(JournalText(line, m_english)); }
    bool outputFolderUsable();
    void start();
    void finishGuarded(const twain::TAcquireOutcome& outcome);
    void failed(const std::string& failure);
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
    if (m_form.HasArguments() && !manual && !outputFolderUsable()) return;
    guard([this] { start(); });
}

// Unattended, a document that cannot be saved is pages scanned for nothing: the folder is tried
// before the scanner starts, and a run that could not save ends at once.
bool TScanCommand::outputFolderUsable() {
    const std::optional<std::string> problem =
        OutputFolderProblem(OutputFolder(m_form.SettingsList.Value("directory")), m_english);
    if (!problem) return true;
    m_form.Memo1.Add((m_english ? "Nothing scanned: " : "Rien n'a été numérisé : ") + *problem);
    endByFailure();
    return false;
}

// The settings reach the scanner from the scan thread, their journal lines posted back in
// order; then "scanning" and the pages tab, and the acquisition.
void TScanCommand::start() {
    const TScanOptions options = ReadScanOptions(m_form);
    TForm1& form = m_form;
    const bool english = m_english;
    m_form.SetScanCleaning({});
    m_form.StartLiveScan(m_english, [&form, options, english] {
        const auto post = [&form](std::string line) {
            form.PostToWindow([&form, line = std::move(line)] { form.Memo1.Add(line); });
        };
        const clean::TCleanSteps cleaning = ApplyScanOptions(options, form.Ii.TwainParams(), english, post);
        form.PostToWindow([&form, cleaning] { form.SetScanCleaning(cleaning); });
        form.PostToWindow([&form, english] {
            form.Memo1.Add(JournalText(TJournalLine::Scanning, english));
            form.PageControl1.SetActivePageIndex(kPagesTab);
        });
    });
}

void TScanCommand::Finish(const TScanEnd& end) {
    if (end.Failure) {
        failed(*end.Failure);
        return;
    }
    guard([&] { finishGuarded(end.Outcome); });
}

template <class Steps>
void TScanCommand::guard(Steps&& steps) {
    try {
        steps();
        return;
    } catch (const std::exception& error) {
        failed(error.what());
    } catch (...) {
        failed(kUnknownError);
    }
}

void TScanCommand::failed(const std::string& failure) {
    // Interactively too: a scan that fails without a word leaves the user guessing.
    m_form.Memo1.Add(failure);
    if (m_form.HasArguments() && !m_form.SettingFlag("ScanManuel")) endByFailure();
}

void TScanCommand::endByFailure() {
    if (const int signal = m_form.StopSignal(); signal != 0) m_form.Memo1.Add(stoppedLine(signal, m_english));
    // The session folder keeps the pages of a run that did not save them; the log says where.
    const imaging::TPageList& pages = m_form.Ii.Pages();
    const std::string session = pages.SessionPath();
    if (pages.PageCount() > 0 && !session.empty() && !pages.StoreFailure())
        m_form.Memo1.Add(keptInLine(pages.PageCount(), session, m_english));
    if (m_form.HasArguments()) SaveJournalAsLog(m_form, std::cerr);
    m_form.RunEnd = TRunEnd::Failed;
    m_form.Close();
}

// Interactively as well: the pages wait in the session folder, offered at the next start.
void TScanCommand::Stopped() { endByFailure(); }

// A failed acquisition keeps the pages that arrived; the outcome says how the batch ended.
void TScanCommand::finishGuarded(const twain::TAcquireOutcome& outcome) {
    if (outcome.DialogNotShown) m_form.Memo1.Add(JournalText(TJournalLine::DialogNotShown, m_english));
    if (outcome.DialogCancelled) m_form.Memo1.Add(JournalText(TJournalLine::DialogCancelled, m_english));
    const std::optional<std::string> told = OutcomeLine(outcome, m_english);
    if (told) m_form.Memo1.Add(*told);
    const bool unattended = m_form.HasArguments() && !m_form.SettingFlag("ScanManuel");
    if (told && !m_form.HasArguments() && outcome.End != twain::TAcquireEnd::Stopped)
        m_form.Toolkit().ShowWarning(*told);
    if (m_form.num_taille.ItemIndex() == kSizeApplicationAutomatic) {
        // On the pages as cleaned: a page the analysis cuts would not take its cleaning after.
        m_form.AwaitCleaning();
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

void TForm1::scanFinished(const TScanEnd& end) {
    m_liveScan.reset();
    setScanControls(false);
    ProgressBar1.SetPosition(0);
    if (StopSignal() != 0) {
        TScanCommand(*this).Stopped();
        return;
    }
    TScanCommand(*this).Finish(end);
}

void TForm1::StopBySignal(int signal) {
    if (m_closed) return;
    m_stopSignal = signal;
    if (m_saving) {
        // Comes back once the save has failed; unattended, its failure has ended the run by then.
        PostToWindow([this, signal] { StopBySignal(signal); });
        return;
    }
    if (Scanning()) {
        StopScan();  // the scan's end closes the run
        return;
    }
    TScanCommand(*this).Stopped();
}

int TForm1::StopSignal() const { return m_stopSignal != 0 ? m_stopSignal : platform::StopSignal(); }

}  // namespace pagimo::app
