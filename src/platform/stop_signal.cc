#include "platform/stop_signal.h"

#include "platform/error.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace pagimo::platform {

namespace {

// Only lock-free atomics may be touched from a signal handler.
static_assert(std::atomic<int>::is_always_lock_free);

constexpr std::array kStopSignals = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_signal{0};
// The pipe the handler writes a byte into; its read end stays readable for every watcher.
std::atomic<int> g_wakeRead{-1};
std::atomic<int> g_wakeWrite{-1};

extern "C" void onStopSignal(int number) {
    const int savedErrno = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, number);
    const int wake = g_wakeWrite.load();
    if (wake >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &byte, 1);  // a full pipe is awake already
    }
    errno = savedErrno;
}

}  // namespace

void InstallStopSignals() {
    if (g_wakeRead.load() >= 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw Error("Cannot watch for stop signals: " + systemReason(errno));
    g_wakeRead.store(ends[0]);
    g_wakeWrite.store(ends[1]);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : kStopSignals) sigaddset(&action.sa_mask, number);
    // One-shot: the second signal of a kind gets the default action. Restarted calls keep
    // every blocking read and write of the program as it is.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (const int number : kStopSignals) ::sigaction(number, &action, nullptr);
}

int StopSignal() noexcept { return g_signal.load(); }

int StopSignalFd() noexcept { return g_wakeRead.load(); }

std::string SignalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

}  // namespace pagimo::platform
