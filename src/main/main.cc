// pagimo: the scanning workstation. Started with any argument it runs unattended from Kapi.ini
// in the program folder (the executable's folder, or $PAGIMO_HOME): scan, save into the
// configured folder, end. Exit status: 0 a document was saved, 1 the run failed (its journal is
// in the log file), 2 there was no page to save.

#include "app/automatic_run.h"
#include "tiff/lzw_encoder.h"
#ifdef PAGIMO_WITH_UI
#include "ui/run_window.h"
#endif

#include <iostream>

int main(int argc, char** argv) {
    (void)argv;  // only the number of arguments matters
    pagimo::tiff::InstallLzwCompressor();
    const int argumentCount = argc > 1 ? argc - 1 : 0;
#ifdef PAGIMO_WITH_UI
    // With a display the window shows, unless Kapi.ini hides it (Scancache): that run goes on
    // without any window, as below.
    if (pagimo::ui::ShouldShowWindow(argumentCount)) return pagimo::ui::RunWindow(argc, argv);
#endif
    if (argumentCount == 0) {
        // The interactive workstation needs its window, which this program does not have yet.
        std::cerr << "pagimo: the interactive window is not part of this build; start pagimo with an argument "
                     "for an unattended run (settings in Kapi.ini)\n";
        return pagimo::app::kExitFailed;
    }
    // With no window yet, every automatic run goes without one, with a display or not.
    if (pagimo::app::DisplayAvailable())
        std::cerr << "pagimo: the window is not part of this build; the run goes on without it\n";
    return pagimo::app::RunAutomatic(argumentCount, std::cerr);
}
