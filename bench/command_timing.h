#pragma once
// For the benchmarks that time whole programs: a scratch folder of their own and the median
// wall time of a shell command.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagimo::bench {

// A folder under the temporary folder, removed with everything in it at the end.
class Folder {
public:
    explicit Folder(const std::string& stem)
        : m_path(std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_path);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Median wall time of a shell command, run `runs` times after `prepare` (untimed) each time.
inline double medianSeconds(const std::string& command, int runs, const std::string& prepare = {}) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        if (!prepare.empty() && std::system(prepare.c_str()) != 0) throw std::runtime_error("failed: " + prepare);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace pagimo::bench
