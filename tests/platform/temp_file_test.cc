/*
 * Tests temporary and atomic output files. temporaryFolder follows TMPDIR with a trailing slash
 * and falls back to /tmp/ when TMPDIR is empty. TempFile gives a uniquely named file that is
 * already gone from the folder yet still usable. AtomicOutputFile writes to a hidden .part file
 * beside the target, and only commit moves it onto the target. Commit follows links and keeps
 * permissions, a failure leaves no temporary file behind, and NoReplace mode never overwrites a
 * file that someone else made. ProbeFolder answers the errno that would stop a file from being
 * made in a folder.
 */
#include "platform/error.h"
#include "platform/temp_file.h"
#include "scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagimo::platform {
namespace {

using pagimo::testing::TempDir;
namespace fs = std::filesystem;

// symlink_status does not follow links, so a dangling link still counts as existing.
bool exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

// Counts hidden entries too, so a leftover ".part" file raises the count.
std::size_t entryCount(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

class TemporaryFolderOverride : public testing::ScopedEnvironment {
public:
    // Points TMPDIR at the given folder for one scope and restores the old value afterwards.
    explicit TemporaryFolderOverride(const std::string& folder) : ScopedEnvironment("TMPDIR", folder.c_str()) {}
};

TEST(TemporaryFolder, FollowsTmpdirAndEndsWithSlash) {
    TempDir dir;
    {
        TemporaryFolderOverride override(dir.path());
        EXPECT_EQ(temporaryFolder(), dir.path() + "/");
    }
    {
        // An empty TMPDIR counts as unset, so the folder falls back to "/tmp/".
        TemporaryFolderOverride override("");
        EXPECT_EQ(temporaryFolder(), "/tmp/");
    }
}

TEST(TempFile, NamedLikeTheSystemAndGoneFromTheFolder) {
    TempDir dir;
    TemporaryFolderOverride override(dir.path());
    TempFile first;
    TempFile second;
    // Escapes the regex special characters in the folder path so it matches literally. The name
    // must then be "~pgtemp-", eight uppercase hex digits and ".tmp".
    const std::regex namePattern(std::regex_replace(dir.path(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                 R"(/~pgtemp-[0-9A-F]{8}\.tmp)");
    EXPECT_TRUE(std::regex_match(first.name(), namePattern)) << first.name();
    EXPECT_NE(first.name(), second.name());
    // The file is unlinked right after it is made, so the folder stays empty while the open file
    // stays usable.
    EXPECT_FALSE(exists(first.name()));
    EXPECT_EQ(entryCount(dir.path()), 0u);

    // Still a working file with its data, although nameless.
    const std::string text(100'000, 'q');
    // Writing 100 000 bytes, seeking back and reading them all shows the data pass through the
    // nameless file intact.
    ASSERT_TRUE(first.writeAll(text.data(), text.size()));
    EXPECT_EQ(first.seek(0, SeekOrigin::Begin), 0);
    std::string back(text.size(), '\0');
    ASSERT_TRUE(first.readAll(back.data(), back.size()));
    EXPECT_EQ(back, text);
}

TEST(TempFile, MissingFolderIsReported) {
    TempDir dir;
    // A folder that does not exist. The message names it with the trailing slash that
    // temporaryFolder adds.
    TemporaryFolderOverride override(dir.file("absent"));
    try {
        TempFile file;
        FAIL() << "created " << file.name();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create a temporary file in \"" + dir.file("absent") + "/\": No such file or directory");
    }
}

TEST(AtomicOutputFile, TargetAppearsOnlyAtCommit) {
    TempDir dir;
    const std::string target = dir.file("out.pdf");
    AtomicOutputFile output(target);
    ASSERT_TRUE(output.stream().writeAll("%PDF", 4));
    // Before commit the bytes live only in the temporary file, so the target does not exist yet.
    EXPECT_FALSE(exists(target));
    const std::string temporary = output.temporaryPath();
    // The temporary sits in the target's own folder, since rename only moves files within one file
    // system. Its name is a dot, the target's name, six uppercase hex digits and ".part", the form
    // that the stale-part sweep looks for.
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(dir.path()));
    EXPECT_TRUE(std::regex_match(fs::path(temporary).filename().string(), std::regex(R"(\.out\.pdf\.[0-9A-F]{6}\.part)")))
        << temporary;
    output.commit();
    EXPECT_EQ(pagimo::testing::readFile(target), "%PDF");
    EXPECT_FALSE(exists(temporary));
    // Only the target is left.
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

// A name as long as the file system allows: the temporary name is cut to fit, not refused.
TEST(AtomicOutputFile, TheLongestNameTheFolderTakes) {
    TempDir dir;
    // 251 + 4 = 255 characters. Adding the leading dot, the digits and ".part" would make 268, so
    // the temporary name has to be shortened.
    const std::string target = dir.file(std::string(251, 'n') + ".pdf");
    AtomicOutputFile output(target);
    ASSERT_TRUE(output.stream().writeAll("%PDF", 4));
    EXPECT_LE(fs::path(output.temporaryPath()).filename().string().size(), 255u);
    output.commit();
    EXPECT_EQ(pagimo::testing::readFile(target), "%PDF");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

// A target that is a symbolic link: the file it leads to is replaced, the link stays a link.
TEST(AtomicOutputFile, ALinkedTargetReplacesTheFileItLeadsTo) {
    TempDir dir;
    fs::create_directory(dir.file("real"));
    pagimo::testing::writeFile(dir.file("real/out.pdf"), "old");
    // chain.pdf leads to link.pdf, which leads to real/out.pdf. Relative links resolve from the
    // folder that holds them.
    fs::create_symlink("real/out.pdf", dir.file("link.pdf"));
    fs::create_symlink("link.pdf", dir.file("chain.pdf"));
    AtomicOutputFile output(dir.file("chain.pdf"));
    ASSERT_TRUE(output.stream().writeAll("new", 3));
    output.commit();
    EXPECT_TRUE(fs::is_symlink(dir.file("chain.pdf")));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.pdf")));
    // Commit followed both links and replaced the final file.
    EXPECT_EQ(pagimo::testing::readFile(dir.file("real/out.pdf")), "new");
    EXPECT_EQ(entryCount(dir.file("real")), 1u) << "no temporary file left beside it";
}

// A folder holding the file that a save is about to replace.
class ExistingTarget : public ::testing::Test {
protected:
    // Runs after the members are built, so target already holds its path.
    void SetUp() override { pagimo::testing::writeFile(target, "old content"); }
    std::string content() const { return pagimo::testing::readFile(target); }

    TempDir dir;
    // Declared after dir because it is built from dir, and members are initialized in declaration
    // order.
    const std::string target = dir.file("out.tif");
};

TEST_F(ExistingTarget, CommitReplacesItKeepingItsPermissions) {
    ::chmod(target.c_str(), 0640);
    // The 0640 mode set just above must survive the replace.
    AtomicOutputFile output(target);
    output.stream().write("new", 3);
    // Writing alone leaves the target untouched.
    EXPECT_EQ(content(), "old content");
    output.commit();
    EXPECT_EQ(content(), "new");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST_F(ExistingTarget, WithoutCommitItStaysAndNoTemporaryIsLeft) {
    {
        AtomicOutputFile output(target);
        // The output is destroyed here without a commit, so its temporary file is discarded.
        output.stream().write("half a file", 11);
    }
    EXPECT_EQ(content(), "old content");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST_F(ExistingTarget, FailedWriteKeepsItAndNamesIt) {
    // A file size limit makes the device refuse the bytes, as a full disk would.
    constexpr rlim_t kLimit = 16 * 1024;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going past the limit makes the write fail with EFBIG, "File too
    // large", instead of killing the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    std::string temporary;
    {
        AtomicOutputFile output(target);
        temporary = output.temporaryPath();
        const std::string bytes(100'000, 'n');
        // 100 000 bytes against a 16 KiB limit: the write answers 0.
        EXPECT_EQ(output.stream().write(bytes.data(), bytes.size()), 0u);
        try {
            output.commit();
        } catch (const Error& error) {
            message = error.what();
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored right after the output is destroyed, so the checks below and later tests run
    // without the limit.
    std::signal(SIGXFSZ, oldHandler);
    // The error names the target, not the temporary file.
    EXPECT_EQ(message, "Cannot write \"" + target + "\": File too large");
    EXPECT_EQ(content(), "old content");
    // The temporary file is gone even though commit threw.
    EXPECT_FALSE(exists(temporary));
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST_F(ExistingTarget, FailedRenameKeepsNoTemporaryAndNamesIt) {
    AtomicOutputFile output(target);
    output.stream().write("new", 3);
    // A folder in the way makes the rename fail after the data were written.
    fs::remove(target);
    // A non-empty folder now stands where the target was, so renaming a file over it fails.
    fs::create_directory(target);
    pagimo::testing::writeFile(target + "/keep", "x");
    try {
        output.commit();
        FAIL() << "commit over a folder succeeded";
    } catch (const Error& error) {
        // rfind at 0 tests for a prefix, so the system reason after the colon is left open.
        EXPECT_EQ(std::string(error.what()).rfind("Cannot replace \"" + target + "\": ", 0), 0u) << error.what();
    }
    EXPECT_FALSE(exists(output.temporaryPath()));
    // The folder in the way and its content survive the failed commit.
    EXPECT_EQ(pagimo::testing::readFile(target + "/keep"), "x");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

struct ClaimCase {
    const char* Name;
    CommitMode Mode;
    bool TakenAtStart;      // a file of the target's name before the output is made
    bool TakenMeanwhile;    // ... made while the output is written
    int Error;              // errno of the failure, 0 when the commit succeeds
    const char* Content;    // of the target afterwards
};

// Makes gtest print a case by its name rather than its raw bytes.
void PrintTo(const ClaimCase& c, std::ostream* out) { *out << c.Name; }

class ClaimTest : public ::testing::TestWithParam<ClaimCase> {};

// A claimed name never replaces another's file, whenever that file came; a replacing commit does.
TEST_P(ClaimTest, TakesTheNameOnlyAsTheModeAllows) {
    const ClaimCase& c = GetParam();
    TempDir dir;
    const std::string target = dir.file("20240315_143012123.pdf");
    if (c.TakenAtStart) pagimo::testing::writeFile(target, "theirs");
    int error = 0;
    std::string message;
    try {
        AtomicOutputFile output(target, c.Mode);
        output.stream().write("ours", 4);
        // The name is taken after the output exists but before commit, so NoReplace must check
        // when it commits, not only when the output is made.
        if (c.TakenMeanwhile) pagimo::testing::writeFile(target, "theirs");
        output.commit();
    } catch (const FileError& failure) {
        error = failure.errorNumber();
        message = failure.what();
    }
    // 0 means no FileError was thrown.
    EXPECT_EQ(error, c.Error) << message;
    if (c.Error != 0) {
        // A refused claim reads "Cannot create" with the target's path and the reason for the
        // case's errno.
        EXPECT_EQ(message, "Cannot create \"" + target + "\": " + systemReason(c.Error));
    }
    EXPECT_EQ(pagimo::testing::readFile(target), c.Content);
    EXPECT_EQ(entryCount(dir.path()), 1u) << "no temporary file left";
}

// NoReplace refuses with EEXIST whether the name was taken before the output was made or while it
// was written. Replace overwrites in both cases.
INSTANTIATE_TEST_SUITE_P(
    Modes, ClaimTest,
    ::testing::Values(ClaimCase{"FreeClaimed", CommitMode::NoReplace, false, false, 0, "ours"},
                      ClaimCase{"TakenRefusedAtOnce", CommitMode::NoReplace, true, false, EEXIST, "theirs"},
                      ClaimCase{"TakenMeanwhileRefused", CommitMode::NoReplace, false, true, EEXIST, "theirs"},
                      ClaimCase{"FreeCreated", CommitMode::Replace, false, false, 0, "ours"},
                      ClaimCase{"TakenReplaced", CommitMode::Replace, true, false, 0, "ours"},
                      ClaimCase{"TakenMeanwhileReplaced", CommitMode::Replace, false, true, 0, "ours"}),
    [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.Name); });

TEST(ProbeFolder, AnswersWhyNoFileCanBeMadeAndLeavesNothing) {
    struct Case {
        const char* folder;  // under the test's folder
        int error;
    };
    // An existing folder answers 0, a missing one ENOENT, and a plain file in place of a folder
    // ENOTDIR.
    const Case cases[] = {{"folder", 0}, {"missing", ENOENT}, {"a-file", ENOTDIR}};
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir.file("folder"));
        pagimo::testing::writeFile(dir.file("a-file"), "");
        EXPECT_EQ(ProbeFolder(dir.file(c.folder)), c.error) << c.folder;
        // Probing leaves no file behind: the folder stays empty and the test folder keeps its two
        // entries.
        EXPECT_TRUE(fs::is_empty(dir.file("folder"))) << c.folder;
        EXPECT_EQ(entryCount(dir.path()), 2u) << c.folder;
    }
}

TEST(AtomicOutputFile, RefusalsNameTheTargetAndTheReason) {
    struct Case {
        const char* target;
        const char* reason;
    };
    // A trailing slash still names the folder, so "folder/" is refused as a directory.
    const Case cases[] = {
        {"no/such/out.pdf", "No such file or directory"},
        {"folder", "Is a directory"},
        {"folder/", "Is a directory"},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir.file("folder"));
        // An empty target stays empty instead of becoming the test folder's path with a slash.
        const std::string target = *c.target == '\0' ? std::string() : dir.file(c.target);
        try {
            AtomicOutputFile output(target);
            ADD_FAILURE() << "created " << output.temporaryPath();
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot create \"" + target + "\": " + c.reason);
        }
        // Each refusal comes from the constructor and leaves no temporary file in the folder.
        EXPECT_EQ(entryCount(dir.path()), 1u) << c.target;
    }
}

TEST_F(ExistingTarget, ReadOnlyIsNotReplaced) {
    // The superuser ignores permission bits, so the refusal could not be seen.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
    ::chmod(target.c_str(), 0444);
    // The constructor already refuses a read-only target, before any byte is written.
    EXPECT_THROW(AtomicOutputFile output(target), Error);
    EXPECT_EQ(content(), "old content");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

}  // namespace
}  // namespace pagimo::platform
