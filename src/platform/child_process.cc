#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

#include "platform/error.h"

extern char** environ;

namespace pagimo::platform {
namespace {

// Descriptors are first copied this high, so that putting one at its number in the child never
// overwrites another that is still to be handed over.
constexpr int kFirstStagingFd = 100;

[[noreturn]] void fail(const std::string& program, const std::string& what, int error) {
    throw Error("starting \"" + program + "\": " + what + ": " + systemReason(error));
}

// posix_spawn's file actions and attributes, destroyed when the spawn is over.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The child starts with every signal at its default and none blocked, whatever the
// application did with its own.
int resetSignals(posix_spawnattr_t& attributes) {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    int error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0)
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    return error;
}

}  // namespace

ChildProcess ChildProcess::spawn(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<Inherited>& inherited) {
    SpawnSetup setup;
    std::vector<UniqueFd> staged;
    int error = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int highest = STDERR_FILENO;
    for (const Inherited& handed : inherited) {
        staged.emplace_back(::fcntl(handed.fd, F_DUPFD_CLOEXEC, kFirstStagingFd));
        if (!staged.back())
            fail(program, "copying a descriptor", errno);
        if (error == 0)
            error = posix_spawn_file_actions_adddup2(&setup.actions, staged.back().get(), handed.childFd);
        highest = std::max(highest, handed.childFd);
    }
    // Descriptors the application opened without O_CLOEXEC stay out of the child all the same.
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, highest + 1);
    if (error == 0)
        error = resetSignals(setup.attributes);
    if (error != 0)
        fail(program, "preparing the child", error);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (error != 0)
        fail(program, "posix_spawn", error);
    // glibc's wrapper lacks C linkage in C++ here; the system call is the same.
    UniqueFd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!exitFd) {
        const int reason = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        fail(program, "pidfd_open", reason);
    }
    return ChildProcess(pid, std::move(exitFd));
}

ChildProcess::~ChildProcess() { kill(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_exit(std::move(other.m_exit)),
      m_waitStatus(std::exchange(other.m_waitStatus, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        kill();
        m_pid = std::exchange(other.m_pid, -1);
        m_exit = std::move(other.m_exit);
        m_waitStatus = std::exchange(other.m_waitStatus, -1);
    }
    return *this;
}

bool ChildProcess::reap() {
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0)
        return false;
    // Reaped, or (ECHILD) reaped by someone else: either way there is no child any more.
    if (done == m_pid) m_waitStatus = status;
    m_pid = -1;
    m_exit.reset();
    return true;
}

bool ChildProcess::waitUntil(Clock::time_point deadline) {
    while (running()) {
        if (reap())
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd exited{m_exit.get(), POLLIN, 0};
        ::poll(&exited, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    }
    return true;
}

void ChildProcess::kill(Clock::duration wait) {
    if (!running())
        return;
    ::kill(m_pid, SIGKILL);
    waitUntil(Clock::now() + wait);
}

}  // namespace pagimo::platform
