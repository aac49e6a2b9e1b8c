#pragma once
// What this test process holds: its child processes (zombies included, until reaped) and its
// open descriptors, so tests can tell that a driver host left nothing behind.

#include <filesystem>
#include <fstream>
#include <string>

namespace pagimo::sanedsm::testing {

inline int childProcessCount() {
    int children = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        for (std::string pid; list >> pid;)
            ++children;
    }
    return children;
}

inline int openFdCount() {
    int fds = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error); !error && it != decltype(it)();
         it.increment(error))
        ++fds;
    return fds;
}

}  // namespace pagimo::sanedsm::testing
