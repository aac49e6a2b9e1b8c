#pragma once
// What an installation of Pagimo holds below its prefix, where ctest's fixtures put the installed
// tree and the Debian package (stage.cmake), and what its desktop entry may and may not say.

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace pagimo::install::testing {

enum class Kind { Program, File, LinkToProgram };

struct InstalledFile {
    std::string path;  // below the prefix
    Kind kind;
};

inline const std::string kProgramFolder = std::string(PAGIMO_INSTALL_LIBDIR) + "/pagimo";
inline const std::string kDesktopEntry = std::string(PAGIMO_INSTALL_DATADIR) + "/applications/pagimo.desktop";
inline const std::string kProgramLink = std::string(PAGIMO_INSTALL_BINDIR) + "/pagimo";

inline std::vector<InstalledFile> installedFiles() {
    return {
        {kProgramFolder + "/pagimo", Kind::Program},
        {kProgramFolder + "/libpagimo_sanedsm.so", Kind::File},  // loaded from the program's folder
        {kProgramFolder + "/pagimo-sane-host", Kind::Program},    // started from the library's folder
        {kProgramFolder + "/libpagimo_source_dialog.so", Kind::File},  // loaded from the library's folder
        {kProgramFolder + "/Class_lang.txt", Kind::File},         // read from the program's folder
        {kProgramLink, Kind::LinkToProgram},
        {std::string(PAGIMO_INSTALL_BINDIR) + "/pagimo-save", Kind::Program},
        {kDesktopEntry, Kind::File},
        {std::string(PAGIMO_INSTALL_DATADIR) + "/icons/hicolor/scalable/apps/pagimo.svg", Kind::File},
    };
}

inline std::string sourceDir() {
    const char* source = std::getenv("PAGIMO_SOURCE_DIR");
    return source != nullptr && *source != '\0' ? source : PAGIMO_TEST_SOURCE_DIR;
}
// The tree `cmake --install --prefix` laid out.
inline std::string treeRoot() { return std::string(PAGIMO_INSTALL_STAGE) + "/tree"; }
// The folder cpack wrote the package into.
inline std::string packageFolder() { return std::string(PAGIMO_INSTALL_STAGE) + "/package"; }

// A path that belongs to the project's SANE configuration (config/sane), which is for the demo
// and the tests: a folder named sane, or a file named like one of that folder's.
inline bool isProjectSaneConfiguration(const std::filesystem::path& path) {
    for (const auto& part : path)
        if (part == "sane") return true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sourceDir() + "/config/sane", error))
        if (entry.path().filename() == path.filename()) return true;
    return false;
}

// The entry starts `program` alone: SANE keeps the machine's own configuration.
inline void expectRunsProgramAlone(const std::string& entry, const std::string& program) {
    std::istringstream lines(entry);
    std::vector<std::string> execs;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Exec=", 0) == 0) execs.push_back(line);
    EXPECT_EQ(execs, std::vector<std::string>{"Exec=" + program}) << entry;
    for (const char* named : {"SANE_CONFIG_DIR", "config/sane", "pagimo/sane"})
        EXPECT_EQ(entry.find(named), std::string::npos) << "the desktop entry names " << named << ":\n" << entry;
}

}  // namespace pagimo::install::testing
