#pragma once
// SIGTERM, SIGINT and SIGHUP ask the program to stop. The handler only records the first one
// and makes a pipe readable; the program's own threads act on it: the savers look at
// StopSignal() between rows and pages, a watcher thread (stop_signal_watcher.h) hands the stop
// to the window's thread. Once caught, a signal of that kind has its default action again, so that a second one ends
// a program that is slow to stop, as a user of Unix expects.

#include <string>

namespace pagimo::platform {

// Installs the handlers. Early in main, before any thread starts; later calls do nothing.
void InstallStopSignals();

// The first stop signal caught; 0 while none came (or none was installed).
int StopSignal() noexcept;

// Readable once a stop signal came, and from then on; -1 before InstallStopSignals.
int StopSignalFd() noexcept;

// "SIGTERM", "SIGINT", "SIGHUP"; another signal as "signal N".
std::string SignalName(int signal);

}  // namespace pagimo::platform
