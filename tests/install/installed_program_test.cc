// The installed program started through its link, as the desktop entry starts it: it finds its
// source manager, driver host and language file in its own folder. Each run writes Kapi.ini
// into that folder of the installed tree (ctest lets one such test run at a time).

#include "install/installed_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pagimo::install::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class InstalledProgram : public ::testing::Test {
protected:
    void TearDown() override {
        // The tree goes back to what the install gave, for the other checks.
        for (const auto& entry : fs::directory_iterator(folder())) {
            const std::string name = entry.path().filename().string();
            if (name == "Kapi.ini" || name.rfind("kapi_", 0) == 0) fs::remove(entry.path());
        }
    }
    std::string folder() const { return treeRoot() + "/" + kProgramFolder; }
    std::string out() const { return m_out.path(); }

    // Runs the program through its link with one argument and Kapi.ini made of `settings`, with
    // nothing in the environment pointing at the build tree; the test device from the project's
    // SANE configuration. Its exit status.
    int run(const Lines& settings) {
        std::string text;
        for (const std::string& line : settings) text += line + "\n";
        pagimo::testing::writeFile(folder() + "/Kapi.ini", text);
        // Leak checks stay off: the SANE backends keep their allocations.
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u PAGIMO_HOME -u PAGIMO_TWAIN_DSM "
            "-u PAGIMO_SANE_HOST -u PAGIMO_SANE_LIBRARY SANE_CONFIG_DIR='" + sourceDir() + "/config/sane' "
            "ASAN_OPTIONS=detect_leaks=0 '" + treeRoot() + "/" + kProgramLink + "' unattended";
        return pagimo::testing::runCommand(command, &m_output);
    }
    // The log files the last run left beside Kapi.ini.
    std::vector<std::string> logs() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder()))
            if (entry.path().filename().string().rfind("kapi_", 0) == 0) found.push_back(entry.path().string());
        return found;
    }

    pagimo::testing::TempDir m_out;
    std::string m_output;
};

TEST_F(InstalledProgram, ScansThroughItsInstalledSourceManagerAndDriverHost) {
    ASSERT_EQ(run({"ScanSource=frontend-tester", "pdf=O", "ScanPPPNB=0", "directory=" + out()}), 0) << m_output;
    std::vector<fs::path> documents;
    for (const auto& entry : fs::directory_iterator(out())) documents.push_back(entry.path());
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].extension(), ".pdf");
    EXPECT_TRUE(logs().empty());
}

TEST_F(InstalledProgram, FindsItsLanguageFileBesideIt) {
    // A run that fails leaves its journal: without the language file its first line would say
    // the file is missing.
    ASSERT_EQ(run({"Langue=ANG", "ScanSource=No such scanner", "directory=" + out()}), 1) << m_output;
    const std::vector<std::string> written = logs();
    ASSERT_EQ(written.size(), 1u) << m_output;
    EXPECT_EQ(pagimo::testing::readFile(written[0]),
              "No source is named \"No such scanner\" (ScanSource); with no display nobody can choose one\n");
}

}  // namespace
}  // namespace pagimo::install::testing
