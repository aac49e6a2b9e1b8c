// Moving pages, and undoing and redoing every kind of change of the page list: the pages come
// back bit for bit, in order, with their parameters, and earlier versions wait in the store's
// files rather than in memory.

#include "imaging/page_list.h"
#include "imaging/page_store.h"
#include "imaging/session_folder.h"
#include "imaging/session_manifest.h"
#include "numbered_pages.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pagimo::imaging {
namespace {

using testing::numberedPage;

// fillNumbered gives page n a DpiX of 100 + n and the pixels of numberedPage(n), as the session
// test below confirms.
void fill(TPageList& list, int count) { testing::fillNumbered(list, count); }

// What a page is: its number by resolution, and whether its pixels are still those of that
// number ("3" or "3*" when they changed).
std::string pages(const TPageList& list)
{
    std::string shown;
    for (int i = 0; i < list.PageCount(); ++i) {
        // The number comes from the resolution: DpiX 103 reads as page 3.
        const int n = list.PageParams(i).DpiX - 100;
        if (!shown.empty()) shown += ' ';
        shown += std::to_string(n);
        // Reading the bitmap may bring it back from the store's file when the cache is small.
        if (!list.PageBitmap(i)->SameContent(numberedPage(n))) shown += '*';
    }
    return shown;
}

// moving lists indexes in the old order, before is the old index to insert them in front of, order
// is the expected result and first is where the first moved page lands.
struct MoveCase {
    const char* name;
    std::vector<int> moving;
    int before;
    const char* order;
    int first;
};

class MovePagesRule : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovePagesRule, PagesMoveTogetherWithTheirParameters)
{
    const MoveCase& c = GetParam();
    TPageList list;
    fill(list, 5);
    EXPECT_EQ(list.MovePages(c.moving, c.before), c.first);
    EXPECT_EQ(pages(list), c.order);
    // After a move the moved pages are selected, and the first of them becomes current.
    EXPECT_EQ(list.SelectedIndex(), c.first);
    const std::set<int> distinct(c.moving.begin(), c.moving.end());
    // An index named twice counts once, so TwiceNamedOnce selects a single page.
    EXPECT_EQ(list.SelectedPageCount(), static_cast<int>(distinct.size()));
}

// Moved pages keep the list's order, not the order named: ScatteredKeepTheirOrder moves 0, 3 and 4
// in front of page 2, giving "1 0 3 4 2" with the first at index 1; a before inside or just after
// the moved block changes nothing.
INSTANTIATE_TEST_SUITE_P(PageList, MovePagesRule,
                         ::testing::Values(MoveCase{"LastToFront", {4}, 0, "4 0 1 2 3", 0},
                                           MoveCase{"FirstToEnd", {0}, 5, "1 2 3 4 0", 4},
                                           MoveCase{"OneDown", {1}, 3, "0 2 1 3 4", 2},
                                           MoveCase{"OneUp", {3}, 2, "0 1 3 2 4", 2},
                                           MoveCase{"OntoItself", {2}, 2, "0 1 2 3 4", 2},
                                           MoveCase{"JustAfterItself", {2}, 3, "0 1 2 3 4", 2},
                                           MoveCase{"ScatteredKeepTheirOrder", {3, 0, 4}, 2, "1 0 3 4 2", 1},
                                           MoveCase{"SelectionIntoItsMiddle", {1, 2, 3}, 2, "0 1 2 3 4", 1},
                                           MoveCase{"TwiceNamedOnce", {1, 1}, 0, "1 0 2 3 4", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// before may equal the page count, as FirstToEnd does with 5, but not exceed it, and a moved index
// must be below the count.
TEST(PageList, MovePagesRefusesIndexesOutOfRange)
{
    TPageList list;
    fill(list, 3);
    EXPECT_THROW(list.MovePages({0}, 4), std::out_of_range);
    EXPECT_THROW(list.MovePages({3}, 0), std::out_of_range);
    // A refused move leaves the order as it was.
    EXPECT_EQ(pages(list), "0 1 2");
}

// edit runs inside an undo step; after is the expected pages() string, where "*" marks pages whose
// pixels no longer match their number.
struct EditCase {
    const char* name;
    std::function<void(TPageList&)> edit;
    const char* after;
};

class UndoEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(UndoEdit, UndoRestoresThePagesAndRedoTheEdit)
{
    const EditCase& c = GetParam();
    TPageList list(2);  // most pages out of memory: undo must read them back from files
    fill(list, 5);
    // Undo has to restore this selection, and Crop acts on this current page.
    list.SelectPage(1);
    // The name becomes the undo label, then the redo label once undone.
    list.BeginUndoStep(c.name);
    c.edit(list);
    ASSERT_EQ(pages(list), c.after);
    ASSERT_TRUE(list.CanUndo());
    EXPECT_EQ(list.UndoLabel(), c.name);

    ASSERT_TRUE(list.Undo());
    EXPECT_EQ(pages(list), "0 1 2 3 4");
    EXPECT_EQ(list.SelectedIndex(), 1);
    // One edit makes one step, so nothing is left to undo.
    EXPECT_FALSE(list.CanUndo());
    EXPECT_EQ(list.RedoLabel(), c.name);

    ASSERT_TRUE(list.Redo());
    EXPECT_EQ(pages(list), c.after);
    EXPECT_FALSE(list.CanRedo());
    // Undoing after a redo must bring the pages back the same way again.
    ASSERT_TRUE(list.Undo());
    EXPECT_EQ(pages(list), "0 1 2 3 4");
}

// The bitmap is a copy taken from the list, and storing it back is the change the step records.
void turnPage(TPageList& list, int i)
{
    TPageBitmap bitmap;
    list.CopyPageBitmap(i, bitmap);
    bitmap.Rotate90CounterClockwise();
    list.SetPageBitmap(i, std::move(bitmap));
}

// SwapImages swaps pixels but not parameters, so slots 1 and 2 keep DpiX 101 and 102 with each
// other's pixels and both show "*"; Parameters sets DpiX 109, so pages() compares page 2 with
// numberedPage(9) and shows "9*".
INSTANTIATE_TEST_SUITE_P(
    PageList, UndoEdit,
    ::testing::Values(EditCase{"Delete", [](TPageList& l) { l.DeletePage(1); }, "0 2 3 4"},
                      EditCase{"DeleteSelection",
                               [](TPageList& l) {
                                   // Deleting this range leaves "0 4", so it covers pages 1 to 3.
                                   l.SelectRange(1, 3);
                                   l.DeleteSelectedPages();
                               },
                               "0 4"},
                      EditCase{"Move", [](TPageList& l) { l.MovePages({1, 3}, 0); }, "1 3 0 2 4"},
                      EditCase{"SwapImages", [](TPageList& l) { l.SwapPageImages(1, 2); }, "0 1* 2* 3 4"},
                      EditCase{"Rotate", [](TPageList& l) { turnPage(l, 1); }, "0 1* 2 3 4"},
                      EditCase{"Crop", [](TPageList& l) { l.CropCurrentPage(1, 1, 10, 8); }, "0 1* 2 3 4"},
                      EditCase{"Paste",
                               [](TPageList& l) {
                                   const int i = l.AppendPage();
                                   l.PageParams(i).DpiX = 107;
                                   l.SetPageBitmap(i, numberedPage(7));
                               },
                               "0 1 2 3 4 7"},
                      EditCase{"Parameters", [](TPageList& l) { l.PageParams(2).DpiX = 109; }, "0 1 9* 3 4"},
                      EditCase{"Clear", [](TPageList& l) { l.Clear(); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Twelve steps of three kinds: each state is recorded, then undone one by one back to the start
// and redone to the end.
TEST(PageList, UndoGoesBackStepByStepAsDeepAsTheList)
{
    TPageList list(2);
    fill(list, 3);
    list.SelectPage(0);
    std::vector<std::string> seen{pages(list)};
    for (int step = 0; step < 12; ++step) {
        list.BeginUndoStep("step " + std::to_string(step));
        // Step % 3 picks the kind: 0 turns a page, 1 moves the first page to the end, 2 deletes
        // the first page and adds one more through fill.
        if (step % 3 == 0) turnPage(list, step % list.PageCount());
        if (step % 3 == 1) list.MovePages({0}, list.PageCount());
        if (step % 3 == 2) list.DeletePage(0), fill(list, 1);
        seen.push_back(pages(list));
    }
    // With a cache of two, the versions kept for undo must wait in the store's files.
    EXPECT_LE(list.Store().decodedCount(), 2u) << "earlier versions wait in files";
    for (int step = 11; step >= 0; --step) {
        EXPECT_EQ(list.UndoLabel(), "step " + std::to_string(step));
        ASSERT_TRUE(list.Undo());
        // seen[step] is the state from before that step.
        EXPECT_EQ(pages(list), seen[static_cast<std::size_t>(step)]);
    }
    // Every step has been undone, so nothing is left.
    EXPECT_FALSE(list.Undo());
    for (int step = 0; step < 12; ++step) ASSERT_TRUE(list.Redo());
    EXPECT_EQ(pages(list), seen.back());
}

TEST(PageList, AStepWithoutChangeIsDroppedAndANewStepEndsRedo)
{
    TPageList list;
    fill(list, 3);
    list.BeginUndoStep("nothing");
    list.SelectPage(2);  // the selection alone is no change of pages
    // A step that changes no page is not kept.
    EXPECT_FALSE(list.CanUndo());
    list.BeginUndoStep("delete");
    list.DeletePage(0);
    list.BeginUndoStep("nothing either");
    // The empty "nothing either" step is dropped, so "delete" stays on top.
    EXPECT_EQ(list.UndoLabel(), "delete");
    ASSERT_TRUE(list.Undo());
    EXPECT_TRUE(list.CanRedo());
    list.BeginUndoStep("move");
    list.MovePages({2}, 0);
    // Beginning a new step after an undo drops the redo.
    EXPECT_FALSE(list.CanRedo());
    // The undo brought back "0 1 2", then page 2 moved to the front.
    EXPECT_EQ(pages(list), "2 0 1");
}

// A deleted page stays in the store while an undo step refers to it, and leaves once the steps are
// cleared.
TEST(PageList, PagesHeldOnlyByUndoStepsLeaveTheStoreWithThem)
{
    TPageList list;
    fill(list, 2);
    // PageKey gives the store's key for the page, which contains then looks up.
    const std::uint64_t deleted = list.PageKey(1);
    list.BeginUndoStep("delete");
    list.DeletePage(1);
    EXPECT_TRUE(list.Store().contains(deleted)) << "the step can bring it back";
    list.ClearUndo();
    EXPECT_FALSE(list.Store().contains(deleted));
}

TEST(PageList, AnUndonePageIsListedInTheSessionAgain)
{
    pagimo::testing::TempDir root;
    TPageList list;
    // Create makes a session folder inside root; the first entry of root is taken below as that
    // folder.
    list.AttachSession(TSessionFolder::Create(root.path(), {}), {});
    fill(list, 3);
    list.BeginUndoStep("delete");
    list.DeletePage(1);
    // No new step begins, so the turn joins the "delete" step and one Undo reverts both.
    turnPage(list, 0);
    // The first flush lists two pages; after the undo, the second must list three again.
    list.Flush();
    list.Undo();
    list.Flush();
    const std::string folder = std::filesystem::directory_iterator(root.path())->path().string();
    std::ifstream file(folder + "/manifest", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const TManifest manifest = DecodeManifest(bytes.data(), bytes.size());
    ASSERT_EQ(manifest.Pages.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        const TManifestPage& page = manifest.Pages[static_cast<std::size_t>(n)];
        // Order and parameters are restored, and each listed page file exists in the folder.
        EXPECT_EQ(page.Params.DpiX, 100 + n);
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + page.File)) << page.File;
    }
}

}  // namespace
}  // namespace pagimo::imaging
