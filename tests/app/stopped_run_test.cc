// The unattended run stopped by SIGTERM, SIGINT or SIGHUP, during the scan (after the page under
// way) and during the save (before the document appears): it ends with status 1 and leaves no
// temporary file and no document; its pages stay in its session folder, which its log names
// beside the signal, and the next run saves them.

#include "app/program_fixture.h"
#include "platform/child_process.h"
#include "platform/stale_parts.h"
#include "platform/stop_signal.h"
#include "support/sane_test_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/wait.h>

namespace pagimo::app::testing {
namespace {

constexpr int kFeederPages = 10;  // the test device's batch

struct StopCase {
    int signal;
    bool duringSave;
};

std::string caseName(const ::testing::TestParamInfo<StopCase>& info) {
    return platform::SignalName(info.param.signal) + (info.param.duringSave ? "_DuringSave" : "_DuringScan");
}

class StoppedRunTest : public PagimoProgramTest, public ::testing::WithParamInterface<StopCase> {
protected:
    // Polls until `reached` answers true or the run ends by itself; whether it was reached.
    static bool waitFor(platform::ChildProcess& run, const std::function<bool()>& reached) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            if (reached()) return true;
            if (run.waitUntil(std::chrono::steady_clock::now())) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool partInOutput() const {
        for (const std::string& name : filesIn(out()))
            if (platform::IsPartName(name)) return true;
        return false;
    }
};

TEST_P(StoppedRunTest, KeepsItsPagesForTheNextRun) {
    const StopCase& c = GetParam();
    const std::string fast = m_saneConfig;
    Lines settings{"ScanSource=frontend-tester", "tiff=O", "directory=" + out()};
    if (c.duringSave) {
        // Colour pages at 300 dpi, 25 MB each: the save takes long enough to be caught at work,
        // even when the test itself waits for a core (at 200 dpi it ended first, now and then,
        // under a loaded ctest -j2).
        settings.insert(settings.end(), {"couleur=O", "ScanPPPCouleur=3"});
    } else {
        settings.push_back("ScanPPPNB=0");
        m_saneConfig = m_folder.file("slow-sane");
        std::filesystem::create_directory(m_saneConfig);
        // About a second a page: the signal comes while a page is under way.
        pagimo::testing::writeTestDeviceConfig(m_saneConfig, fast,
                                               {{"read-delay false", "read-delay true"},
                                                {"read-delay-duration 1000", "read-delay-duration 400000"}});
    }
    platform::ChildProcess run = platform::ChildProcess::spawn("/bin/sh", {"-c", "exec " + pagimoCommand(settings)}, {});
    const bool reached = waitFor(run, [&] {
        if (c.duringSave) return partInOutput();
        const std::optional<imaging::TManifest> listed = onlyManifest();
        return listed && !listed->Pages.empty();
    });
    ASSERT_TRUE(reached) << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    ASSERT_EQ(::kill(run.pid(), c.signal), 0);
    ASSERT_TRUE(run.waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(120)));
    const std::string said = pagimo::testing::readFile(m_folder.file("stderr.txt"));
    ASSERT_TRUE(WIFEXITED(run.waitStatus())) << "it ends by itself, not by the signal: " << said;
    EXPECT_EQ(WEXITSTATUS(run.waitStatus()), 1) << said;
    EXPECT_TRUE(filesIn(out()).empty()) << "neither a document nor a temporary file";

    const std::optional<imaging::TManifest> left = onlyManifest();
    ASSERT_TRUE(left) << said;
    if (c.duringSave) {
        EXPECT_EQ(static_cast<int>(left->Pages.size()), kFeederPages);
    } else {
        EXPECT_GE(left->Pages.size(), 1u);
        EXPECT_LT(static_cast<int>(left->Pages.size()), kFeederPages) << "the scan stopped after its page";
    }
    const std::string session = std::filesystem::directory_iterator(imaging::SessionsRoot())->path().string();
    const std::string log = logText();
    EXPECT_NE(log.find("arrêtée par " + platform::SignalName(c.signal)), std::string::npos) << log;
    EXPECT_NE(log.find(session), std::string::npos) << log;
    const std::vector<imaging::TPageBitmap> scanned = pagesLeft(*left);

    m_saneConfig = fast;
    ASSERT_EQ(runPagimo(settings), 0) << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    expectSavedAsLeft(*left, scanned, out());
    EXPECT_TRUE(filesIn(imaging::SessionsRoot()).empty()) << "both sessions are saved";
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRunTest,
                         ::testing::Values(StopCase{SIGTERM, false}, StopCase{SIGINT, false}, StopCase{SIGHUP, false},
                                           StopCase{SIGTERM, true}, StopCase{SIGINT, true}, StopCase{SIGHUP, true}),
                         caseName);

}  // namespace
}  // namespace pagimo::app::testing
