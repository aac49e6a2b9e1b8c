// The bin of pages set aside: pages leave the document and come back where they stood, with
// their pixels and parameters; undo and redo take binning and putting back like other edits;
// the session's manifest lists the bin so that a crash loses none of it.

#include "imaging/page_list.h"
#include "imaging/page_store.h"
#include "imaging/session_folder.h"
#include "imaging/session_manifest.h"
#include "numbered_pages.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace pagimo::imaging {
namespace {

using testing::numberedPage;

void fill(TPageList& list, int count) { testing::fillNumbered(list, count); }

// A page shown by its number, with "?" when its pixels are not those of that number.
std::string shown(int n, const TPageBitmap& pixels)
{
    // The page is rebuilt with numberedPage(n), whose size, format and seed all come from n, so it
    // has the same pixels as the original. Any mismatch, including an n read from the wrong DpiX,
    // shows as "3?" instead of "3".
    return std::to_string(n) + (pixels.SameContent(numberedPage(n)) ? "" : "?");
}

std::string document(const TPageList& list)
{
    std::string text;
    // Each page's number is read back from DpiX, which fillNumbered set to 100 + n, so a page with
    // DpiX 103 shows as "3". An empty list gives "".
    for (int i = 0; i < list.PageCount(); ++i)
        text += (i > 0 ? " " : "") + shown(list.PageParams(i).DpiX - 100, *list.PageBitmap(i));
    return text;
}

// Each binned page as its number and where it stood: "1@1".
std::string bin(const TPageList& list)
{
    std::string text;
    // Binned pages are listed in bin order, entry 0 first, each with the index it was binned from,
    // for instance "4@4 0@0".
    for (int k = 0; k < list.BinnedCount(); ++k)
        text += (k > 0 ? " " : "") + shown(list.BinnedParams(k).DpiX - 100, *list.BinnedBitmap(k)) + "@" +
                std::to_string(list.BinnedStoodAt(k));
    return text;
}

// Steps, each one undo step: "B i" bins page i, "P k" puts binned page k back, "C" clears the
// list; "U" and "R" undo and redo.
void run(TPageList& list, const std::string& script)
{
    std::istringstream steps(script);
    std::string step;
    while (steps >> step) {
        // Undo and redo must succeed, and they open no undo step of their own.
        if (step == "U") {
            ASSERT_TRUE(list.Undo());
            continue;
        }
        if (step == "R") {
            ASSERT_TRUE(list.Redo());
            continue;
        }
        // Every other step, "C" included, opens its own undo step named by its letter, so a single
        // "U" is expected to revert it.
        list.BeginUndoStep(step);
        if (step == "C") {
            list.Clear();
            continue;
        }
        int index = 0;
        // A missing index fails here and ends the script.
        ASSERT_TRUE(steps >> index) << step << " needs an index";
        if (step == "B")
            list.BinPage(index);
        else {
            const int at = list.PutBack(index);
            EXPECT_EQ(at, list.SelectedIndex()) << "the page put back is current";
        }
    }
}

// One script run on five numbered pages. document and bin are the expected outputs of document()
// and bin(), and current is the expected SelectedIndex, -1 once the list is empty.
struct BinCase {
    const char* name;
    const char* script;  // on pages 0..4, page 1 current
    const char* document;
    const char* bin;
    int current;
};

class PageBin : public ::testing::TestWithParam<BinCase> {};

TEST_P(PageBin, PagesLeaveAndComeBackWhereTheyStood)
{
    const BinCase& c = GetParam();
    TPageList list(2);  // most pages out of memory: the bin's must read back from files
    fill(list, 5);
    // Page 1 starts as current, so each case can tell whether binning or putting back moves the
    // selection.
    list.SelectPage(1);
    run(list, c.script);
    EXPECT_EQ(document(list), c.document);
    EXPECT_EQ(bin(list), c.bin);
    EXPECT_EQ(list.SelectedIndex(), c.current);
}

// In TwoFromOnePlaceBackInOrder, both "B 1" steps bin from index 1, so the bin reads "1@1 2@1".
// Each "P 0" then puts the oldest entry back at 1, ahead of nothing and then ahead of page 1,
// giving "0 2 1 3 4". In APlacePastTheEndIsTheEnd, page 4 stood at 4 but only two pages remain, so
// it lands at index 2.
INSTANTIATE_TEST_SUITE_P(
    PageList, PageBin,
    ::testing::Values(BinCase{"BinTheCurrentPage", "B 1", "0 2 3 4", "1@1", 1},
                      BinCase{"BinAnotherPage", "B 3", "0 1 2 4", "3@3", 1},
                      BinCase{"BinTheLastPage", "B 4", "0 1 2 3", "4@4", 1},
                      BinCase{"PutBack", "B 1 P 0", "0 1 2 3 4", "", 1},
                      BinCase{"PutBackMakesItCurrent", "B 3 P 0", "0 1 2 3 4", "", 3},
                      BinCase{"TwoFromOnePlaceBackInReverse", "B 1 B 1 P 1 P 0", "0 1 2 3 4", "", 1},
                      BinCase{"TwoFromOnePlaceBackInOrder", "B 1 B 1 P 0 P 0", "0 2 1 3 4", "", 1},
                      BinCase{"APlacePastTheEndIsTheEnd", "B 4 B 0 B 0 P 0", "2 3 4", "0@0 1@0", 2},
                      BinCase{"EveryPage", "B 0 B 0 B 0 B 0 B 0", "", "0@0 1@0 2@0 3@0 4@0", -1},
                      BinCase{"UndoBin", "B 2 U", "0 1 2 3 4", "", 1},
                      BinCase{"RedoBin", "B 2 U R", "0 1 3 4", "2@2", 1},
                      BinCase{"UndoPutBackBinsAgain", "B 2 P 0 U", "0 1 3 4", "2@2", 1},
                      BinCase{"RedoPutBack", "B 2 P 0 U R", "0 1 2 3 4", "", 2},
                      BinCase{"UndoBothSteps", "B 2 P 0 U U", "0 1 2 3 4", "", 1},
                      BinCase{"ClearEmptiesTheBin", "B 2 C", "", "", -1},
                      BinCase{"UndoClearRefillsIt", "B 2 C U", "0 1 3 4", "2@2", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageBin, IndexesOutsideTheListOrTheBinAreRefused)
{
    TPageList list;
    fill(list, 2);
    // Index 2 is one past the last page. After every refusal, only the successful BinPage(0) has
    // changed the list, leaving "1".
    EXPECT_THROW(list.BinPage(2), std::out_of_range);
    EXPECT_THROW(list.BinPage(-1), std::out_of_range);
    EXPECT_THROW(list.PutBack(0), std::out_of_range);
    list.BinPage(0);
    EXPECT_THROW(list.PutBack(1), std::out_of_range);
    EXPECT_THROW(list.BinnedBitmap(1), std::out_of_range);
    EXPECT_THROW(list.BinnedParams(-1), std::out_of_range);
    EXPECT_EQ(document(list), "1");
}

TEST(PageBin, KeysFindPagesInTheDocumentOnly)
{
    TPageList list;
    fill(list, 4);
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < 4; ++i) keys.push_back(list.PageKey(i));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.IndexOfKey(keys[static_cast<std::size_t>(i)]), i);

    list.BinPage(1);
    EXPECT_EQ(list.IndexOfKey(keys[1]), std::nullopt) << "in the bin";
    EXPECT_EQ(list.IndexOfKey(keys[2]), 1);
    // After binning, the document is "0 2 3". Moving page 0 to place 3 gives "2 3 0", so key 0 is
    // at index 2. Putting page 1 back at its old place 1 gives "2 1 3 0".
    list.MovePages({0}, 3);
    EXPECT_EQ(list.IndexOfKey(keys[0]), 2);
    EXPECT_EQ(list.PutBack(0), 1);
    EXPECT_EQ(list.IndexOfKey(keys[1]), 1);
    EXPECT_EQ(list.IndexOfKey(keys[3] + 1000), std::nullopt);
}

TEST(PageBin, BinningAndPuttingBackAreChanges)
{
    TPageList list;
    fill(list, 3);
    int shapeEvents = 0;
    // Binning and putting back must each raise exactly one change notification. Generation is
    // checked only after binning; EditCount is checked after both.
    list.OnChange = [&] { ++shapeEvents; };
    const std::uint64_t generation = list.Generation();
    const std::uint64_t edits = list.EditCount();
    list.BinPage(0);
    EXPECT_EQ(shapeEvents, 1);
    EXPECT_GT(list.Generation(), generation);
    EXPECT_GT(list.EditCount(), edits);
    const std::uint64_t binnedEdits = list.EditCount();
    list.PutBack(0);
    EXPECT_EQ(shapeEvents, 2);
    EXPECT_GT(list.EditCount(), binnedEdits);
}

TEST(PageBin, ABinnedPageHasItsThumbnailAndKeepsItsPixelsInTheStore)
{
    TPageList list(1);
    fill(list, 3);
    const std::uint64_t key = list.PageKey(2);
    list.BinPage(2);
    // Dropping the undo history leaves the bin as the page's only holder, so the store must still
    // contain it. After Clear and a second ClearUndo, nothing refers to the page and the store
    // must drop it.
    list.ClearUndo();
    EXPECT_TRUE(list.Store().contains(key)) << "the bin holds it";
    const auto thumbnail = list.BinnedThumbnail(0, 16);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->PixelFormat(), pf24RGB);
    // Page 2 is 42 by 22, so its thumbnail's longer side must shrink to 16 or less.
    EXPECT_LE(std::max(thumbnail->Width(), thumbnail->Height()), 16);
    list.Clear();
    list.ClearUndo();
    EXPECT_FALSE(list.Store().contains(key)) << "nothing holds it any more";
}

TManifest manifestIn(const std::string& root)
{
    // The session folder is taken as the first entry under root, which must hold nothing else. The
    // manifest is read whole and decoded, and every file it names must exist beside it.
    const std::string folder = std::filesystem::directory_iterator(root)->path().string();
    std::ifstream file(folder + "/manifest", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    TManifest manifest = DecodeManifest(bytes.data(), bytes.size());
    for (const TManifestPage& page : manifest.Pages)
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + page.File)) << page.File;
    for (const TManifestBinnedPage& binned : manifest.Binned)
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + binned.Page.File)) << binned.Page.File;
    return manifest;
}

TEST(PageBin, TheSessionListsTheBinApartFromTheDocument)
{
    pagimo::testing::TempDir root;
    TPageList list;
    list.AttachSession(TSessionFolder::Create(root.path(), {}), {});
    fill(list, 4);
    list.SetPageCaption(3, "Verso");
    list.BinPage(3);
    list.BinPage(1);
    list.Flush();
    TManifest manifest = manifestIn(root.path());
    ASSERT_EQ(manifest.Pages.size(), 2u);
    // The document keeps pages 0 and 2, so the second has DpiX 102. Binned entries follow binning
    // order: page 3 with its caption, then page 1, whose width of 41 comes from numberedPage(1).
    EXPECT_EQ(manifest.Pages[1].Params.DpiX, 102);
    ASSERT_EQ(manifest.Binned.size(), 2u);
    EXPECT_EQ(manifest.Binned[0].StoodAt, 3);
    EXPECT_EQ(manifest.Binned[0].Page.Params.DpiX, 103);
    EXPECT_EQ(manifest.Binned[0].Page.Caption, "Verso");
    EXPECT_EQ(manifest.Binned[1].StoodAt, 1);
    EXPECT_EQ(manifest.Binned[1].Page.Width, numberedPage(1).Width());

    list.PutBack(1);
    list.Flush();
    manifest = manifestIn(root.path());
    EXPECT_EQ(manifest.Pages.size(), 3u);
    EXPECT_EQ(manifest.Binned.size(), 1u);
    list.CloseSession(true);
}

TEST(PageBin, StoredPagesGoBackIntoTheBin)
{
    pagimo::testing::TempDir root;
    std::vector<std::string> files;
    {
        TPageList crashed;
        crashed.AttachSession(TSessionFolder::Create(root.path(), {}), {});
        fill(crashed, 2);
        crashed.Flush();
        // File paths are taken from the first session's manifest before it is closed, then fed to
        // a list that has no session.
        for (const TManifestPage& page : manifestIn(root.path()).Pages) files.push_back(crashed.SessionPath() + "/" + page.File);
        crashed.CloseSession(false);
    }
    ASSERT_EQ(files.size(), 2u);
    TPageList list;
    TImageParams params;
    params.DpiX = 101;
    list.AppendStoredPage(files[0], TImageParams(), "");
    // Page 1's file is binned with DpiX 101 and place 4, so bin() shows "1@4" with its own pixels.
    // Putting it back into a one-page document lands it at the end, index 1.
    list.BinStoredPage(files[1], params, "Blanche", 4);
    EXPECT_EQ(list.PageCount(), 1);
    ASSERT_EQ(list.BinnedCount(), 1);
    EXPECT_EQ(bin(list), "1@4");
    EXPECT_EQ(list.BinnedCaption(0), "Blanche");
    EXPECT_EQ(list.PutBack(0), 1);
    EXPECT_EQ(list.PageCount(), 2);
}

}  // namespace
}  // namespace pagimo::imaging
