// pagimo-save stopped by SIGTERM, SIGINT or SIGHUP while it writes: it ends with status 1 and a
// message naming the signal and the file, leaves no temporary file, and an existing document
// of that name stays as it was.

#include "platform/child_process.h"
#include "platform/stale_parts.h"
#include "platform/stop_signal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <sys/wait.h>

namespace pagimo {
namespace {

namespace fs = std::filesystem;
using pagimo::testing::TempDir;

std::string program() {
    if (const char* build = std::getenv("PAGIMO_BINARY_DIR")) return std::string(build) + "/pagimo-save";
    const fs::path self = fs::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path().parent_path() / "pagimo-save").string();
}

// A colour page of noise, which no encoder makes small: its save takes long enough to be caught.
void writeNoisePage(const std::string& path) {
    constexpr int kSide = 2500;
    std::string bytes = "P6\n" + std::to_string(kSide) + " " + std::to_string(kSide) + "\n255\n";
    std::mt19937 noise(7);
    for (int i = 0; i < kSide * kSide * 3; ++i) bytes += static_cast<char>(noise());
    pagimo::testing::writeFile(path, bytes);
}

// Our temporary files in the folder.
std::vector<std::string> partsIn(const std::string& folder) {
    std::vector<std::string> parts;
    for (const auto& entry : fs::directory_iterator(folder))
        if (platform::IsPartName(entry.path().filename().string())) parts.push_back(entry.path().string());
    return parts;
}

struct SignalCase {
    int signal;
    const char* output;
    bool existing;  // a document of that name is there before
};

std::string caseName(const ::testing::TestParamInfo<SignalCase>& info) {
    std::string name = platform::SignalName(info.param.signal) + "_" + fs::path(info.param.output).extension().string().substr(1);
    return info.param.existing ? name + "_Existing" : name;
}

class SaveToolSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SaveToolSignalTest, StopsTheSaveAndLeavesNoTemporaryFile) {
    const SignalCase& c = GetParam();
    TempDir dir;
    const std::string page = dir.file("noise.ppm");
    writeNoisePage(page);
    const std::string output = dir.file(c.output);
    if (c.existing) pagimo::testing::writeFile(output, "the earlier document");
    const std::string command = "exec '" + program() + "' '" + output + "' '" + page + "' '" + page + "' '" + page +
                                "' 2> '" + dir.file("stderr.txt") + "'";
    platform::ChildProcess save = platform::ChildProcess::spawn("/bin/sh", {"-c", command}, {});

    // Under way: its temporary file is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (partsIn(dir.path()).empty() && save.running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        save.waitUntil(std::chrono::steady_clock::now());
    }
    ASSERT_FALSE(partsIn(dir.path()).empty()) << pagimo::testing::readFile(dir.file("stderr.txt"));
    ASSERT_EQ(::kill(save.pid(), c.signal), 0);
    ASSERT_TRUE(save.waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(60)));

    const std::string said = pagimo::testing::readFile(dir.file("stderr.txt"));
    ASSERT_TRUE(WIFEXITED(save.waitStatus())) << "it ends by itself, not by the signal: " << said;
    EXPECT_EQ(WEXITSTATUS(save.waitStatus()), 1) << said;
    EXPECT_NE(said.find("stopped by " + platform::SignalName(c.signal)), std::string::npos) << said;
    EXPECT_NE(said.find("\"" + output + "\""), std::string::npos) << said;
    EXPECT_TRUE(partsIn(dir.path()).empty());
    if (c.existing) {
        EXPECT_EQ(pagimo::testing::readFile(output), "the earlier document");
    } else {
        EXPECT_FALSE(fs::exists(output));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SaveToolSignalTest,
                         ::testing::Values(SignalCase{SIGTERM, "out.tif", false}, SignalCase{SIGINT, "out.tif", false},
                                           SignalCase{SIGHUP, "out.tif", false}, SignalCase{SIGTERM, "out.pdf", false},
                                           SignalCase{SIGINT, "out.pdf", true}, SignalCase{SIGHUP, "out.tif", true}),
                         caseName);

}  // namespace
}  // namespace pagimo
