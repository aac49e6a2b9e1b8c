/*
 * Checks that the program folder is the executable's folder unless the home variable names another
 * one, which is then used with its trailing slashes dropped. It also checks that joinPath puts
 * exactly one slash between a folder and a name.
 */
#include "platform/program_folder.h"
#include "scoped_environment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pagimo::platform {
namespace {

class HomeOverride : public testing::ScopedEnvironment {
public:
    explicit HomeOverride(const char* value) : ScopedEnvironment(kProgramHomeVariable, value) {}
};

TEST(ProgramFolder, IsTheExecutablesFolderUnlessHomeIsSet) {
    const std::string folder = executableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::exists(folder + "/platform_tests")) << folder;
    {
        // A null value clears the variable. Clearing it and setting it to an empty string both
        // fall back to the executable's folder.
        HomeOverride home(nullptr);
        EXPECT_EQ(programFolder(), folder);
    }
    {
        HomeOverride home("");
        EXPECT_EQ(programFolder(), folder);
    }
    {
        // Trailing slashes are dropped, so "/srv/pagimo//" becomes "/srv/pagimo". The root "/"
        // below stays "/" instead of shrinking to an empty string.
        HomeOverride home("/srv/pagimo//");
        EXPECT_EQ(programFolder(), "/srv/pagimo");
    }
    {
        HomeOverride home("/");
        EXPECT_EQ(programFolder(), "/");
    }
}

TEST(ProgramFolder, JoinPutsOneSlashBetween) {
    EXPECT_EQ(joinPath("/a/b", "Kapi.ini"), "/a/b/Kapi.ini");
    EXPECT_EQ(joinPath("/a/b/", "Kapi.ini"), "/a/b/Kapi.ini");
    EXPECT_EQ(joinPath("/", "Kapi.ini"), "/Kapi.ini");
    // An empty folder gives the bare name, not "/Kapi.ini".
    EXPECT_EQ(joinPath("", "Kapi.ini"), "Kapi.ini");
}

}  // namespace
}  // namespace pagimo::platform
