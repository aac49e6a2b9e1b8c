// The temporary files a dead writer left: a new save removes ours whose lock is free, and
// nothing else.

#include "platform/stale_parts.h"
#include "platform/temp_file.h"
#include "platform/unique_fd.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace pagimo::platform {
namespace {

namespace fs = std::filesystem;
using pagimo::testing::TempDir;

// How the case's entry is made: a plain file nobody locks, a file locked through another open
// description, a symbolic link, or a folder.
enum class Entry { Free, Locked, Link, Folder };

// One case gives a label for the failure output, the entry's name in the folder, how the entry is
// made, and whether the next save must remove it.
struct StaleCase {
    const char* what;
    const char* name;
    Entry entry;
    bool removed;
};

class StalePartTest : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StalePartTest, TheNextSaveInTheFolderRemovesOnlyOursWithAFreeLock) {
    const StaleCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.name);
    UniqueFd holder;  // another open file description, as a live writer has
    switch (c.entry) {
        case Entry::Free: pagimo::testing::writeFile(path, "left by a dead writer"); break;
        case Entry::Locked:
            pagimo::testing::writeFile(path, "being written");
            // Opening the file a second time gives a separate description. Locking it stands for a
            // live writer, and the lock lasts as long as holder stays open, which covers the save
            // below.
            holder.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_TRUE(holder);
            ASSERT_TRUE(LockPart(holder.get()));
            break;
        case Entry::Link:
            pagimo::testing::writeFile(dir.file("linked"), "not ours");
            fs::create_symlink(dir.file("linked"), path);
            break;
        case Entry::Folder: fs::create_directory(path); break;
    }
    {
        // Any save in the folder sweeps it. The target "out.tif" matches no case's name, so only
        // the sweep can remove the entry.
        AtomicOutputFile file(dir.file("out.tif"));
        file.stream().write("x", 1);
        file.commit();
    }
    // symlink_status looks at the link itself, so a removed link counts as gone and a kept one
    // counts as present whatever it points to.
    EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c.removed) << c.what;
    EXPECT_TRUE(fs::exists(dir.file("out.tif")));
    // Removing a link must never reach the file it points to.
    if (c.entry == Entry::Link) {
        EXPECT_EQ(pagimo::testing::readFile(dir.file("linked")), "not ours");
    }
}

// Every removed name is a dot, a name, a dot, six uppercase hex digits and ".part", and belongs to
// an unlocked plain file. Each kept case breaks one part of that form or is not a free plain file.
INSTANTIATE_TEST_SUITE_P(
    Entries, StalePartTest,
    ::testing::Values(StaleCase{"a dead writer's file", ".a.tif.0A1B2C.part", Entry::Free, true},
                      StaleCase{"a dead writer's file of another document", ".report.pdf.999999.part", Entry::Free, true},
                      StaleCase{"a live writer's file", ".b.tif.ABCDEF.part", Entry::Locked, false},
                      StaleCase{"a link", ".c.tif.123456.part", Entry::Link, false},
                      StaleCase{"a folder", ".d.tif.654321.part", Entry::Folder, false},
                      StaleCase{"no digits", ".e.tif.part", Entry::Free, false},
                      StaleCase{"lowercase digits", ".f.tif.abcdef.part", Entry::Free, false},
                      StaleCase{"seven digits", ".g.tif.1234567.part", Entry::Free, false},
                      StaleCase{"not hidden", "h.tif.123456.part", Entry::Free, false},
                      StaleCase{"no name before the digits", "..123456.part", Entry::Free, false},
                      StaleCase{"another ending", ".i.tif.123456.partial", Entry::Free, false}));

// A writer's own temporary file is locked from the moment it is created until commit renames it,
// so a concurrent save's sweep passes over it.
TEST(StalePartTest, AWriterKeepsItsLockUntilItsFileIsRenamedAndAnotherSaveLeavesIt) {
    TempDir dir;
    AtomicOutputFile first(dir.file("first.tif"));
    const std::string temporary = first.temporaryPath();
    {
        const UniqueFd other(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(other);
        // The lock attempt fails before any byte is written, so the writer holds the lock from
        // construction on.
        EXPECT_FALSE(LockPart(other.get())) << "the writer holds the lock";
    }
    // This commit runs the sweep while first is still unfinished.
    AtomicOutputFile second(dir.file("second.tif"));
    second.commit();
    ASSERT_TRUE(fs::exists(temporary)) << "a live writer's file stays";
    first.stream().write("x", 1);
    first.commit();
    EXPECT_TRUE(fs::exists(dir.file("first.tif")));
    // Commit renamed the temporary into place, so nothing is left under its old name.
    EXPECT_FALSE(fs::exists(temporary));
}

}  // namespace
}  // namespace pagimo::platform
