#pragma once
// The thread that hands a caught stop signal (stop_signal.h) to the rest of the program.

#include "platform/unique_fd.h"

#include <functional>
#include <thread>

namespace pagimo::platform {

// A thread that waits for a stop signal and then calls `onSignal` with it, once, on itself.
// Its owner's going ends the wait.
class StopSignalWatcher {
public:
    explicit StopSignalWatcher(std::function<void(int signal)> onSignal);
    ~StopSignalWatcher();
    StopSignalWatcher(const StopSignalWatcher&) = delete;
    StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

private:
    void watch();

    std::function<void(int)> m_onSignal;
    UniqueFd m_quit;  // an eventfd the destructor makes readable
    std::jthread m_thread;
};

}  // namespace pagimo::platform
