// The Debian package cpack makes: its control fields, dependencies that Debian has, and the
// installed tree's files under /usr, with a desktop entry that starts /usr/bin/pagimo alone.

#include "install/installed_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pagimo::install::testing {
namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(" \t\n"));
    text.erase(text.find_last_not_of(" \t\n") + 1);
    return text;
}

class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& entry : fs::directory_iterator(packageFolder()))
            if (entry.path().extension() == ".deb") m_packages.push_back(entry.path().string());
        ASSERT_EQ(m_packages.size(), 1u) << "one package in " << packageFolder();
    }
    const std::string& package() const { return m_packages.front(); }
    // The output of a command run on the package; the command must succeed.
    std::string ask(const std::string& before, const std::string& after = "") const {
        std::string output;
        const std::string command = before + " '" + package() + "'" + after;
        EXPECT_EQ(pagimo::testing::runCommand(command, &output), 0) << command << ":\n" << output;
        return output;
    }
    std::string field(const std::string& name) const { return trimmed(ask("dpkg-deb -f", " " + name)); }
    // The package names of Depends, alternatives included, without versions.
    std::set<std::string> dependencies() const {
        std::set<std::string> names;
        std::string depends = field("Depends");
        std::replace(depends.begin(), depends.end(), '|', ',');
        std::istringstream parts(depends);
        for (std::string part; std::getline(parts, part, ',');) {
            part = trimmed(part);
            names.insert(part.substr(0, part.find_first_of(" (:")));
        }
        return names;
    }

    std::vector<std::string> m_packages;
};

TEST_F(DebianPackage, SaysWhatItIs) {
    std::string architecture;
    ASSERT_EQ(pagimo::testing::runCommand("dpkg --print-architecture", &architecture), 0);
    const struct {
        const char* name;
        std::string value;
    } fields[] = {{"Package", "pagimo"},
                  {"Version", PAGIMO_PROJECT_VERSION},
                  {"Section", "graphics"},
                  {"Architecture", trimmed(architecture)}};
    for (const auto& expected : fields) EXPECT_EQ(field(expected.name), expected.value) << expected.name;
    EXPECT_NE(field("Maintainer"), "");
    EXPECT_NE(field("Description"), "");
}

TEST_F(DebianPackage, DependsOnDebianPackagesOnly) {
    const std::set<std::string> names = dependencies();
    // SANE's drivers, loaded at run time; the libraries of the window and of the image files.
    for (const char* needed : {"libsane1", "libqt6widgets6", "libtiff6", "libjpeg62-turbo", "libpng16-16"})
        EXPECT_EQ(names.count(needed), 1u) << needed << " is not among " << field("Depends");
    // From the machine's package database or its package lists, so that no network is needed.
    for (const std::string& name : names)
        EXPECT_EQ(pagimo::testing::runCommand("dpkg-query -W '" + name + "' || apt-cache show '" + name + "'"), 0)
            << name << " is no Debian package here";
}

TEST_F(DebianPackage, HoldsTheInstalledFilesUnderUsr) {
    std::set<std::string> paths;
    std::istringstream listing(ask("dpkg-deb -c"));
    for (std::string line; std::getline(listing, line);) {
        // Mode, owner, size, date, time, then the path (and " -> target" for a link).
        std::istringstream columns(line);
        std::string column, path;
        for (int i = 0; i < 5; ++i) columns >> column;
        columns >> path;
        if (path.back() != '/') paths.insert(path);
    }
    for (const InstalledFile& file : installedFiles())
        EXPECT_EQ(paths.count("./usr/" + file.path), 1u) << file.path;
    for (const std::string& path : paths) EXPECT_FALSE(isProjectSaneConfiguration(path)) << path;
}

TEST_F(DebianPackage, ItsDesktopEntryStartsTheProgramUnderUsr) {
    const std::string entry = ask("dpkg-deb --fsys-tarfile", " | tar -xOf - './usr/" + kDesktopEntry + "'");
    expectRunsProgramAlone(entry, "/usr/" + kProgramLink);
}

}  // namespace
}  // namespace pagimo::install::testing
