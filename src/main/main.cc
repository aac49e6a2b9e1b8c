// pagimo: the scanning workstation. Without arguments it is the interactive window. Started with
// any argument it runs from Kapi.ini in the program folder (the executable's folder, or
// $PAGIMO_HOME): with no display, or with Scancache set, without any window: scan, save into the
// configured folder, end. Exit status: 0 a document was saved, 1 the run failed (its journal is
// in the log file), 2 there was no page to save, 3 saved but the scanner stopped the batch early
// (the log file names the fault). SIGTERM, SIGINT and SIGHUP stop a run with status 1: a scan
// after its page, a save before its document appears; the pages stay for the next start.

#include "app/automatic_run.h"
#include "platform/stop_signal.h"

#ifdef PAGIMO_WITH_UI
#include "ui/run_window.h"
#endif

#include <iostream>

int main(int argc, char** argv) {
    // Before any thread starts: SIGTERM, SIGINT and SIGHUP end a run cleanly.
    pagimo::platform::InstallStopSignals();
    const int argumentCount = argc > 1 ? argc - 1 : 0;  // only their number matters
#ifdef PAGIMO_WITH_UI
    if (pagimo::ui::ShouldShowWindow(argumentCount)) return pagimo::ui::RunWindow(argc, argv);
#else
    (void)argv;
    if (argumentCount > 0 && pagimo::app::DisplayAvailable())
        std::cerr << "pagimo: the window is not part of this build; the run goes on without it\n";
#endif
    if (argumentCount == 0) {
        std::cerr << "pagimo: the interactive window needs a display (and a build with the Qt front end); "
                     "start pagimo with an argument for an unattended run from Kapi.ini\n";
        return pagimo::app::kExitFailed;
    }
    return pagimo::app::RunAutomatic(argumentCount, std::cerr);
}
