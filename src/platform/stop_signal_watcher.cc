/*
 * Runs a thread that waits with poll on two descriptors: the stop-signal pipe and an eventfd owned
 * here. A caught signal leads to one call of the callback on that thread. The destructor writes to
 * the eventfd so that the wait ends, and then joins the thread.
 */
#include "platform/stop_signal_watcher.h"

#include "platform/error.h"
#include "platform/stop_signal.h"

#include <array>
#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pagimo::platform {

StopSignalWatcher::StopSignalWatcher(std::function<void(int)> onSignal)
    : m_onSignal(std::move(onSignal)), m_quit(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_quit) throw Error("Cannot watch for stop signals: " + systemReason(errno));
    m_thread = std::jthread([this] { watch(); });
}

StopSignalWatcher::~StopSignalWatcher() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_quit.get(), &one, sizeof one);
    m_thread.join();
}

void StopSignalWatcher::watch() {
    std::array<pollfd, 2> waits{{{StopSignalFd(), POLLIN, 0}, {m_quit.get(), POLLIN, 0}}};
    for (;;) {
        // A signal caught before the watcher started counts as well.
        if (const int signal = StopSignal(); signal != 0) {
            m_onSignal(signal);
            return;
        }
        // An interrupted poll loops back and checks StopSignal() again; any other poll failure
        // ends the watcher without a call.
        if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) return;
        if (waits[1].revents != 0) return;
    }
}

}  // namespace pagimo::platform
