#pragma once
// The program with its window: Qt's application, the main window bound to the window model,
// start-up, then Qt's event loop until the window closes.

#include <string>

namespace pagimo::ui {

// Whether this run shows the window: a screen to show it on (a Qt platform chosen in
// $QT_QPA_PLATFORM other than offscreen or minimal, else $DISPLAY or $WAYLAND_DISPLAY), and
// either no argument or a Kapi.ini in the program folder without the Scancache flag (a hidden
// run goes without any window).
bool ShouldShowWindow(int argumentCount);

// Runs the window; the answer is the program's exit status (as the unattended run's).
int RunWindow(int argc, char** argv);

}  // namespace pagimo::ui
