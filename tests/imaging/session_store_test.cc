// Pages kept in a session folder: written as they arrive, listed by a manifest that follows the
// list, found again after the process died, at whatever point it died.

#include "imaging/page_file.h"
#include "imaging/page_list.h"
#include "imaging/page_store.h"
#include "imaging/session_folder.h"
#include "imaging/store_faults.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <random>
#include <set>

#include <sys/resource.h>
#include <unistd.h>

namespace pagimo::imaging {
namespace {

TPageBitmap numberedPage(int n) {
    TPageBitmap page(50 + n, 30 + n, n % 2 == 0 ? pf24RGB : pf1g);
    std::mt19937 random(static_cast<unsigned>(n));
    for (std::size_t i = 0; i < page.ByteSize(); ++i) page.Bits()[i] = static_cast<std::uint8_t>(random());
    return page;
}

TSessionInfo automaticInfo() {
    TSessionInfo info;
    info.Kind = TSessionKind::Automatic;
    info.Started = {2026, 12, 13, 10, 30, 5, 250};
    info.Directory = "/srv/scans";
    info.Output = TSessionOutput::Tiff;
    return info;
}

// A list kept in a new session under `root`, with `count` pages, each with its own resolution.
void fill(TPageList& list, int from, int count) {
    for (int n = from; n < from + count; ++n) {
        const int i = list.AppendPage();
        list.PageParams(i).DpiX = 100 + n;
        list.SetPageBitmap(i, numberedPage(n));
        list.SetPageCaption(i, "page " + std::to_string(n));
    }
}

std::unique_ptr<TSessionFolder> onlyDeadSession(const std::string& root) {
    std::vector<std::unique_ptr<TSessionFolder>> dead = AdoptDeadSessions(root);
    EXPECT_EQ(dead.size(), 1u);
    return dead.empty() ? nullptr : std::move(dead.front());
}

// Every page the manifest names reads back whole and is the page that was stored there.
void expectConsistent(const TSessionFolder& folder, const TManifest& manifest) {
    for (std::size_t i = 0; i < manifest.Pages.size(); ++i) {
        const TManifestPage& page = manifest.Pages[i];
        const int n = page.Params.DpiX - 100;
        EXPECT_EQ(n, static_cast<int>(i)) << "the pages keep their order";
        EXPECT_EQ(page.Caption, "page " + std::to_string(n));
        const TPageBitmap pixels = ReadPageFile(folder.FilePath(page.File));
        EXPECT_TRUE(pixels.SameContent(numberedPage(n))) << "page " << n;
        EXPECT_EQ(page.Width, pixels.Width());
        EXPECT_EQ(page.Format, pixels.PixelFormat());
    }
}

TEST(SessionStore, PagesAndTheirListAreOnTheDiskAndOutliveTheProcessThatWroteThem) {
    testing::TempDir root;
    std::string path;
    {
        TPageList list(2);
        list.AttachSession(TSessionFolder::Create(root.path(), automaticInfo().Started), automaticInfo());
        fill(list, 0, 5);
        list.Flush();
        EXPECT_LE(list.Store().decodedCount(), 2u) << "the decoded pages stay bounded";
        EXPECT_TRUE(AdoptDeadSessions(root.path()).empty()) << "a live session is nobody's to take";
        // The folder of a list that ends without closing its session is what a crash leaves.
    }
    std::unique_ptr<TSessionFolder> dead = onlyDeadSession(root.path());
    ASSERT_TRUE(dead);
    const std::optional<TManifest> manifest = dead->ReadManifest();
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->Info, automaticInfo());
    ASSERT_EQ(manifest->Pages.size(), 5u);
    expectConsistent(*dead, *manifest);
    EXPECT_TRUE(AdoptDeadSessions(root.path()).empty()) << "adopted: its lock is held";
}

TEST(SessionStore, AnEditedPageGetsANewFileAndTheOldOneGoesWithTheNextList) {
    testing::TempDir root;
    TPageList list;
    list.AttachSession(TSessionFolder::Create(root.path(), {}), {});
    fill(list, 0, 3);
    list.Flush();
    TPageBitmap turned = numberedPage(1);
    turned.Crop(0, 0, 10, 10);
    list.SetPageBitmap(1, std::move(turned));
    list.DeletePage(2);
    list.Flush();

    const std::string folder = std::filesystem::directory_iterator(root.path())->path().string();
    EXPECT_FALSE(TSessionFolder::TryAdopt(folder)) << "the list's own process holds the lock";
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.insert(entry.path().filename().string());
    EXPECT_EQ(files.count("manifest"), 1u);
    EXPECT_EQ(files.size(), 2u + 2u) << "lock, manifest and the two pages' present files";
}

TEST(SessionStore, ClosingASavedSessionRemovesItsFolderAndAnUnsavedOneStays) {
    for (const bool remove : {true, false}) {
        testing::TempDir root;
        TPageList list;
        list.AttachSession(TSessionFolder::Create(root.path(), {}), {});
        fill(list, 0, 2);
        list.CloseSession(remove);
        EXPECT_EQ(list.PageCount(), 0);
        EXPECT_EQ(std::filesystem::is_empty(root.path()), remove);
        if (!remove) {
            std::unique_ptr<TSessionFolder> dead = onlyDeadSession(root.path());
            ASSERT_TRUE(dead);
            EXPECT_EQ(dead->ReadManifest()->Pages.size(), 2u);
        }
    }
}

TEST(SessionStore, APageTakenOverFromACrashedSessionIsListedWithoutDecoding) {
    testing::TempDir root;
    {
        TPageList crashed;
        crashed.AttachSession(TSessionFolder::Create(root.path(), {}), {});
        fill(crashed, 0, 2);
        crashed.Flush();
    }
    std::unique_ptr<TSessionFolder> dead = onlyDeadSession(root.path());
    ASSERT_TRUE(dead);
    const TManifest old = *dead->ReadManifest();
    TPageList list;
    list.AttachSession(TSessionFolder::Create(root.path(), {}), {});
    for (const TManifestPage& page : old.Pages) list.AppendStoredPage(dead->FilePath(page.File), page.Params, page.Caption);
    list.Flush();
    dead->Remove();  // its files are ours now too
    EXPECT_EQ(list.Store().decodedCount(), 0u);
    ASSERT_EQ(list.PageCount(), 2);
    EXPECT_EQ(list.PageParams(1).DpiX, 101);
    EXPECT_TRUE(list.PageBitmap(1)->SameContent(numberedPage(1)));
}

// Pages added faster than the writer writes them wait for it beyond the budget: memory does not
// grow with a burst of pages.
TEST(SessionStore, ABurstOfPagesWaitsForTheWriterBeyondItsBudget) {
    testing::TempDir root;
    TPageStore store(1);
    store.attachSession(TSessionFolder::Create(root.path(), {}), {});
    constexpr std::size_t kBudget = 256 * 1024;
    store.setUnwrittenBudget(kBudget);
    std::size_t most = 0;
    for (int n = 0; n < 12; ++n) {
        TPageBitmap page(600, 200, pf24RGB);  // 360 KB, more than the budget on its own
        page.Fill(static_cast<std::uint8_t>(n));
        store.add(std::move(page));
        most = std::max(most, store.unwrittenBytes());
    }
    EXPECT_LE(most, std::size_t{600 * 3 * 200}) << "never more than the one page just added";
    store.flush();
    EXPECT_EQ(store.unwrittenBytes(), 0u);
    EXPECT_EQ(store.spilledCount(), 12u);
}

// A write that fails (here a file-size limit, as a full disk would) keeps the page in memory
// and out of the manifest, and the store says why.
TEST(SessionStore, AFailedWriteKeepsThePageInMemoryAndOutOfTheList) {
    testing::TempDir root;
    TPageList list;
    list.AttachSession(TSessionFolder::Create(root.path(), {}), {});
    list.OnNeedsCommit = [] {};  // lists only when told, so the page's write fails first
    fill(list, 0, 1);
    list.Commit();
    list.Flush();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    tiny.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    fill(list, 1, 1);
    list.Flush();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    ASSERT_TRUE(list.StoreFailure());
    EXPECT_NE(list.StoreFailure()->find("page-"), std::string::npos) << *list.StoreFailure();
    EXPECT_TRUE(list.PageBitmap(1)->SameContent(numberedPage(1)));
    // The manifest on the disk names the first page only.
    list.Commit();
    list.Flush();
    list.CloseSession(false);
    std::unique_ptr<TSessionFolder> dead = onlyDeadSession(root.path());
    ASSERT_TRUE(dead);
    const TManifest manifest = *dead->ReadManifest();
    ASSERT_EQ(manifest.Pages.size(), 1u);
    expectConsistent(*dead, manifest);
}

// Crash points: the process ends there (what was not synced is cut, as a power cut would lose
// it), and the session found afterwards lists the old set of pages or the new one.
struct CrashCase {
    const char* name;
    TStoreCrashPoint point;
    std::size_t pagesAfter;  // 2 before the third page's list is in place, 3 after
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

TStoreCrashPoint g_crashAt;

void crashHere(TStoreCrashPoint point, const std::string& path) {
    if (point != g_crashAt) return;
    const bool unsynced = point == TStoreCrashPoint::PageWrittenNotSynced || point == TStoreCrashPoint::ManifestWrittenNotSynced;
    if (unsynced) std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    ::_exit(42);
}

class CrashPoints : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashPoints, LeaveTheOldListOrTheNewOne) {
    testing::TempDir root;
    EXPECT_EXIT(
        {
            TPageList list;
            list.AttachSession(TSessionFolder::Create(root.path(), automaticInfo().Started), automaticInfo());
            list.OnNeedsCommit = [] {};  // one list after the page, as the window commits
            fill(list, 0, 2);
            list.Commit();
            list.Flush();
            g_crashAt = GetParam().point;
            SetStoreCrashHook(crashHere);
            fill(list, 2, 1);
            list.Commit();
            list.Flush();
            ::_exit(0);  // the crash point was never reached
        },
        ::testing::ExitedWithCode(42), "");
    std::unique_ptr<TSessionFolder> dead = onlyDeadSession(root.path());
    ASSERT_TRUE(dead);
    const std::optional<TManifest> manifest = dead->ReadManifest();
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->Pages.size(), GetParam().pagesAfter);
    expectConsistent(*dead, *manifest);
}

INSTANTIATE_TEST_SUITE_P(
    Store, CrashPoints,
    ::testing::Values(CrashCase{"PageWrittenNotSynced", TStoreCrashPoint::PageWrittenNotSynced, 2},
                      CrashCase{"PageSynced", TStoreCrashPoint::PageSynced, 2},
                      CrashCase{"ManifestWrittenNotSynced", TStoreCrashPoint::ManifestWrittenNotSynced, 2},
                      CrashCase{"ManifestSyncedNotRenamed", TStoreCrashPoint::ManifestSyncedNotRenamed, 2},
                      CrashCase{"ManifestRenamed", TStoreCrashPoint::ManifestRenamed, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagimo::imaging
