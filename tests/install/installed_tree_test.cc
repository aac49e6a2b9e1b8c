// The tree `cmake --install --prefix` lays out: every file in its place, the desktop entry naming
// the program installed there, and nothing of the project's SANE configuration.

#include "install/installed_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pagimo::install::testing {
namespace {

namespace fs = std::filesystem;

// Each entry from installedFiles() is resolved under treeRoot() and checked by its kind.
// SCOPED_TRACE labels any failure with the entry's path. An ASSERT that fails inside the loop ends
// the whole test, so entries after it go unchecked.
TEST(InstalledTree, HoldsEachFileInItsPlace) {
    const fs::path program = fs::path(treeRoot()) / kProgramFolder / "pagimo";
    for (const InstalledFile& file : installedFiles()) {
        SCOPED_TRACE(file.path);
        const fs::path path = fs::path(treeRoot()) / file.path;
        switch (file.kind) {
        case Kind::Program:
            ASSERT_TRUE(fs::is_regular_file(path));
            // Only the others-execute bit is tested, so the program must be runnable by users
            // other than its owner.
            EXPECT_NE(fs::status(path).permissions() & fs::perms::others_exec, fs::perms::none);
            break;
        case Kind::File:
            EXPECT_TRUE(fs::is_regular_file(path));
            break;
        case Kind::LinkToProgram:
            // Relative, so that it holds wherever the tree is unpacked (DESTDIR, the package).
            ASSERT_TRUE(fs::is_symlink(path));
            // The link text is printed on failure, so an absolute target shows exactly what was
            // written.
            EXPECT_TRUE(fs::read_symlink(path).is_relative()) << fs::read_symlink(path);
            // fs::canonical throws on a path that does not exist, so the program is asserted to
            // exist before both paths are resolved.
            ASSERT_TRUE(fs::exists(program));
            // Both paths are fully resolved, so the link may take any relative route as long as it
            // ends at kProgramFolder/pagimo.
            EXPECT_EQ(fs::canonical(path), fs::canonical(program));
            break;
        }
    }
}

// The two files are compared as whole strings, so they must match byte for byte.
TEST(InstalledTree, LanguageFileIsTheProjects) {
    EXPECT_EQ(pagimo::testing::readFile(treeRoot() + "/" + kProgramFolder + "/Class_lang.txt"),
              pagimo::testing::readFile(sourceDir() + "/data/Class_lang.txt"));
}

TEST(InstalledTree, HoldsNothingOfTheProjectsSaneConfiguration) {
    // Every file and folder under the tree is checked by its path relative to the root, so the
    // check gives the same answer whatever prefix the tree was installed under.
    for (const auto& entry : fs::recursive_directory_iterator(treeRoot()))
        EXPECT_FALSE(isProjectSaneConfiguration(fs::relative(entry.path(), treeRoot()))) << entry.path();
}

TEST(InstalledDesktopEntry, RunsTheInstalledProgramAloneWithTheMachinesSane) {
    expectRunsProgramAlone(pagimo::testing::readFile(treeRoot() + "/" + kDesktopEntry), treeRoot() + "/" + kProgramLink);
}

TEST(InstalledDesktopEntry, PassesDesktopFileValidate) {
    // `command -v` exits nonzero when nothing by that name is found, which turns a missing
    // validator into a skip rather than a failure.
    if (pagimo::testing::runCommand("command -v desktop-file-validate") != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup.sh installs it)";
    std::string output;
    EXPECT_EQ(pagimo::testing::runCommand("desktop-file-validate '" + treeRoot() + "/" + kDesktopEntry + "'", &output), 0)
        << output;
    // A zero status alone would still let printed messages through, so the output must also be
    // empty.
    EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace pagimo::install::testing
