#pragma once
// A program started as a child process, with some of our descriptors handed to it at chosen
// numbers. The owner kills and reaps the child when it goes, so no child outlives its owner as a
// zombie. Waits are bounded: a child stuck in the kernel may not die at once even when killed.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace pagimo::platform {

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    // A descriptor of ours and the number it has in the child.
    struct Inherited {
        int fd;
        int childFd;
    };

    // Starts `program` with `arguments` (after the program's name) and the current environment.
    // Standard input is /dev/null; standard output and error are ours; only `inherited`
    // descriptors pass beyond those. Throws Error naming the program and the reason.
    static ChildProcess spawn(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<Inherited>& inherited);

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0; }
    // Readable once the child has ended (a pidfd), for waiting on it beside other descriptors.
    int exitFd() const { return m_exit.get(); }

    // Reaps the child if it ends before `deadline`; answers whether it is gone.
    bool waitUntil(Clock::time_point deadline);
    // The status waitpid gave when the child was reaped here; -1 before, or when someone else
    // reaped it.
    int waitStatus() const { return m_waitStatus; }
    // SIGKILL, then reaps the child, waiting at most `wait` for it to die.
    void kill(Clock::duration wait = std::chrono::seconds(2));

private:
    ChildProcess(pid_t pid, UniqueFd exitFd) : m_pid(pid), m_exit(std::move(exitFd)) {}
    bool reap();

    pid_t m_pid = -1;
    UniqueFd m_exit;
    int m_waitStatus = -1;
};

}  // namespace pagimo::platform
