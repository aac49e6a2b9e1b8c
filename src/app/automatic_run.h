#pragma once
// The run with no window: start-up, the armed timer after its interval, the scan and save it
// starts, and the end of the run. A run that could only go on with a user at the window ends
// instead, its journal (with a line saying why) in the log file.

#include "app/headless_toolkit.h"
#include "app/main_window.h"

#include <chrono>
#include <iosfwd>
#include <string>

namespace pagimo::app {

// Exit statuses a calling program can tell apart.
inline constexpr int kExitSaved = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNothingSaved = 2;
inline constexpr int kExitSavedPartly = 3;  // saved, but the scanner stopped the batch early

int ExitStatusOf(TRunEnd end);

// A display to show the window on ($DISPLAY or $WAYLAND_DISPLAY set and not empty).
bool DisplayAvailable();

// The headless toolkit of a run with no window: the general error report and message boxes go
// to `report` (standard error) as well as to the record.
class TUnattendedToolkit final : public THeadlessToolkit {
public:
    explicit TUnattendedToolkit(std::ostream& report) : m_report(report) {}
    void ShowMessage(const std::string& text) override;
    void ShowException(const std::string& message) override;

private:
    std::ostream& m_report;
};

// Why a run that has not closed cannot go on without a user, as a journal line.
std::string WaitReason(const TForm1& form, bool startUpFailed);

// Runs the created window until it closes: runs what the scan thread posts while the search
// for scanners or a scan is under way, fires the timer at once (its interval is for a window to
// paint, and there is none); when
// nothing is armed, adds the start-up error (when there was one) and the reason to the
// journal, saves it as the log file (or to `report` when that fails) and ends the run as
// failed. The answer is the exit status.
int RunUntilClosed(TForm1& form, THeadlessToolkit& toolkit, const std::string& startUpError, std::ostream& report);

// The whole run of `pagimo` with arguments: the window created with no display, start-up,
// then RunUntilClosed.
int RunAutomatic(int argumentCount, std::ostream& report);

}  // namespace pagimo::app
