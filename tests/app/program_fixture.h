#pragma once
// The built pagimo run as a child against the SANE test device: its Kapi.ini, environment and
// output, the session folder a run leaves, and the document a later run saves from it.

#include "app/save_command.h"
#include "imaging/page_file.h"
#include "imaging/page_strip_io.h"
#include "imaging/session_folder.h"
#include "imaging/session_manifest.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace pagimo::app::testing {

using Lines = std::vector<std::string>;

// The program's environment with no screen to show a window on.
inline constexpr const char* kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

inline std::string treeDir(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}

class PagimoProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = treeDir("PAGIMO_BINARY_DIR", PAGIMO_TEST_BINARY_DIR) + "/pagimo";
        m_saneConfig = treeDir("PAGIMO_SOURCE_DIR", PAGIMO_TEST_SOURCE_DIR) + "/config/sane";
        std::filesystem::create_directory(home());
        ASSERT_TRUE(std::filesystem::exists(m_program)) << m_program;
    }
    std::string home() const { return m_folder.file("home"); }
    std::string out() const { return m_folder.file("out"); }

    // Runs pagimo with one argument and Kapi.ini made of `settings` (and `environment` besides
    // its own); its exit status.
    int runPagimo(const Lines& settings, const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        return pagimo::testing::runCommand(pagimoCommand(settings, environment));
    }
    // The shell command of such a run, Kapi.ini written.
    std::string pagimoCommand(const Lines& settings, const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        std::string text;
        for (const std::string& line : settings) text += line + "\n";
        pagimo::testing::writeFile(home() + "/Kapi.ini", text);
        std::string variables;
        for (const auto& [name, value] : environment) variables += name + "='" + value + "' ";
        // Leak checks stay off in the child: the SANE backends keep their allocations.
        return std::string(kNoDisplay) + " -u PAGIMO_TWAIN_DSM " + variables + "PAGIMO_HOME='" + home() +
               "' SANE_CONFIG_DIR='" + m_saneConfig + "' ASAN_OPTIONS=detect_leaks=0 '" + m_program +
               "' unattended > '" + m_folder.file("stderr.txt") + "' 2>&1";
    }
    std::vector<std::string> filesIn(const std::string& folder) const {
        std::vector<std::string> names;
        if (!std::filesystem::is_directory(folder)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // The text of the one log file beside Kapi.ini, named by its time; empty when there is none.
    std::string logText() const {
        std::vector<std::string> logs = filesIn(home());
        std::erase(logs, "Kapi.ini");
        EXPECT_EQ(logs.size(), 1u);
        if (logs.size() != 1) return {};
        EXPECT_TRUE(std::regex_match(logs[0], std::regex("kapi_[0-9]{6}aa[0-9]{9}\\.log"))) << logs[0];
        return pagimo::testing::readFile(home() + "/" + logs[0]);
    }
    // The one document of a saved run, named by its time: its path, or empty.
    std::string savedDocument(const std::string& extension) const {
        const std::vector<std::string> files = filesIn(out());
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1) return {};
        EXPECT_TRUE(std::regex_match(files[0], std::regex("[0-9]{8}_[0-9]{9}\\" + extension))) << files[0];
        return out() + "/" + files[0];
    }

    pagimo::testing::TempDir m_folder;
    std::string m_program;
    std::string m_saneConfig;
};

// The session folder's manifest, when there is exactly one folder and its manifest reads.
inline std::optional<imaging::TManifest> onlyManifest() {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(imaging::SessionsRoot(), error)) folders.push_back(entry.path());
    if (folders.size() != 1) return std::nullopt;
    std::ifstream in(folders[0] / "manifest", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    try {
        return imaging::DecodeManifest(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The pages of the one session folder, as `left` lists them.
inline std::vector<imaging::TPageBitmap> pagesLeft(const imaging::TManifest& left) {
    const std::string folder = std::filesystem::directory_iterator(imaging::SessionsRoot())->path().string();
    std::vector<imaging::TPageBitmap> pages;
    for (const imaging::TManifestPage& page : left.Pages) pages.push_back(imaging::ReadPageFile(folder + "/" + page.File));
    return pages;
}

// The document a later run saved from the session `left` describes: named from that run's
// start, its pages bit for bit those of the folder.
inline void expectSavedAsLeft(const imaging::TManifest& left, const std::vector<imaging::TPageBitmap>& scanned,
                              const std::string& folder, TSaveFormat format = TSaveFormat::Tiff) {
    const std::string recovered = folder + "/" + OutputFileName(left.Info.Started, format);
    ASSERT_TRUE(std::filesystem::exists(recovered)) << recovered;
    imaging::TPageStripIO io;
    io.LoadFromFile(recovered, 0);
    ASSERT_EQ(io.Pages().PageCount(), static_cast<int>(scanned.size()));
    for (std::size_t i = 0; i < scanned.size(); ++i)
        EXPECT_TRUE(io.Pages().PageBitmap(static_cast<int>(i))->SameContent(scanned[i])) << "page " << i + 1;
}

}  // namespace pagimo::app::testing
