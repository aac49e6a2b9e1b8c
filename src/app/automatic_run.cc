/*
 * Runs the program with no window. RunAutomatic builds the form over a toolkit that copies
 * messages and errors to the report stream, starts a watcher that turns a stop signal into work
 * posted to the window, runs FormCreate and, only if it succeeded, FormActivate, then hands over
 * to RunUntilClosed. That loop runs posted work while scanners are listed or a scan runs, fires an
 * armed timer at once, and otherwise journals why nobody can go on, saves the journal and closes
 * the run as failed. ExitStatusOf turns the run's end into the exit status.
 */
#include "app/automatic_run.h"

#include "app/scan_journal.h"
#include "platform/stop_signal_watcher.h"

#include <cstdlib>
#include <ostream>

namespace pagimo::app {

namespace {

constexpr const char* kReportPrefix = "pagimo: ";

// A variable counts only when present and not empty, so DISPLAY set to "" means no display.
bool variableSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

// Saved, Open and any value outside the switch all give kExitSaved.
int ExitStatusOf(TRunEnd end) {
    switch (end) {
        case TRunEnd::Failed: return kExitFailed;
        case TRunEnd::NothingToSave: return kExitNothingSaved;
        case TRunEnd::SavedPartly: return kExitSavedPartly;
        case TRunEnd::Saved:
        case TRunEnd::Open: break;
    }
    return kExitSaved;
}

bool DisplayAvailable() { return variableSet("DISPLAY") || variableSet("WAYLAND_DISPLAY"); }

// The base toolkit records the text first; std::endl then flushes the report line at once.
void TUnattendedToolkit::ShowMessage(const std::string& text) {
    THeadlessToolkit::ShowMessage(text);
    m_report << kReportPrefix << text << std::endl;
}

void TUnattendedToolkit::ShowException(const std::string& message) {
    THeadlessToolkit::ShowException(message);
    m_report << kReportPrefix << message << std::endl;
}

// The first matching case wins: a failed start-up, then ScanManuel, then a missing source, else
// the general reason.
std::string WaitReason(const TForm1& form, bool startUpFailed) {
    const bool english = form.English();
    if (startUpFailed)
        return english ? "Start-up failed; with no display nobody can go on"
                       : "Le démarrage a échoué; sans écran personne ne peut continuer";
    if (form.SettingFlag("ScanManuel"))
        return english ? "ScanManuel asks for manual operation; with no display nobody can scan or save"
                       : "ScanManuel demande le mode manuel; sans écran personne ne peut numériser ni enregistrer";
    if (!form.SourceFound()) {
        const std::string source = form.SettingsList.Value("ScanSource");
        return english ? "No source is named \"" + source + "\" (ScanSource); with no display nobody can choose one"
                       : "Aucune source ne s'appelle \"" + source +
                             "\" (ScanSource); sans écran personne ne peut en choisir une";
    }
    return english ? "Nothing more happens without a user, and there is no display"
                   : "Plus rien ne se passe sans utilisateur, et il n'y a pas d'écran";
}

int RunUntilClosed(TForm1& form, THeadlessToolkit& toolkit, const std::string& startUpError, std::ostream& report) {
    constexpr std::chrono::milliseconds kPostedWait{100};
    while (!form.Closed()) {
        // Waits up to 100 ms at a time for posted work, such as a stop request or what the scan
        // thread sends.
        if (!form.SourcesListed() || form.Scanning()) {
            toolkit.RunPosted(kPostedWait);
            continue;
        }
        if (form.Timer1.TimerEnabled()) {
            // The timer's wait lets a window paint before the scan; with no window it fires at
            // once, after what is already posted (a stop signal).
            toolkit.RunPosted();
            // Checked again because the posted work just run may have closed the form or disarmed
            // the timer.
            if (!form.Closed() && form.Timer1.TimerEnabled()) form.RunEvent([&form] { form.Timer1.Fire(); });
            continue;
        }
        // Reached only with nothing listing, scanning or armed: the run cannot go on by itself.
        if (!startUpError.empty()) form.Memo1.Add(startUpError);
        form.Memo1.Add(WaitReason(form, !startUpError.empty()));
        SaveJournalAsLog(form, report);
        // Set before Close, so the loop's answer after Closed() turns true is kExitFailed.
        form.RunEnd = TRunEnd::Failed;
        form.Close();
    }
    return ExitStatusOf(form.RunEnd);
}

// Declaration order makes the watcher, whose callback holds the form, go before the form, and the
// form before its toolkit.
int RunAutomatic(int argumentCount, std::ostream& report) {
    TUnattendedToolkit toolkit(report);
    TForm1 form(toolkit, argumentCount);
    const platform::StopSignalWatcher stopWatcher([&form](int signal) {
        form.PostToWindow([&form, signal] { form.StopBySignal(signal); });
    });
    const bool started = form.RunEvent([&form] { form.FormCreate(form); });
    if (started) form.RunEvent([&form] { form.FormActivate(form); });
    // Relies on a failed FormCreate having left at least one entry in toolkit.Errors; otherwise an
    // empty error is passed.
    return RunUntilClosed(form, toolkit, started ? std::string() : toolkit.Errors.back(), report);
}

}  // namespace pagimo::app
