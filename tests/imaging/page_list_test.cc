/*
 * Tests for TPageList's page order, current page and selection, change callbacks and bitmap
 * handling. fill builds pages captioned by their first index, so a test can tell which page ended
 * up where after inserts and deletes shift indices. currentCaption turns the current index into a
 * caption, with "none" for -1. A parameterized table covers how DeletePage moves the current page,
 * and the other tests each cover one operation.
 */
#include "imaging/page_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace pagimo::imaging {
namespace {

// A list of `count` empty pages captioned "p0", "p1", ...
void fill(TPageList& list, int count)
{
    // AppendPage returns the new page's index, which takes its caption at once.
    for (int i = 0; i < count; ++i) list.SetPageCaption(list.AppendPage(), "p" + std::to_string(i));
}

std::string currentCaption(const TPageList& list)
{
    return list.SelectedIndex() < 0 ? "none" : list.PageCaption(list.SelectedIndex());
}

// pages to build, index made current, index deleted.
struct DeleteCase {
    const char* name;
    int pages, current, deleted;
    const char* currentAfter;  // caption of the page current afterwards
};

class DeletePageRule : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeletePageRule, CurrentPageAfterwards)
{
    const DeleteCase& c = GetParam();
    TPageList list;
    fill(list, c.pages);
    list.SelectPage(c.current);
    list.DeletePage(c.deleted);
    EXPECT_EQ(list.PageCount(), c.pages - 1);
    EXPECT_EQ(currentCaption(list), c.currentAfter);
    if (list.SelectedIndex() >= 0) {
        EXPECT_EQ(list.SelectedPageCount(), 1);
        EXPECT_EQ(list.SelectedPage(0), list.SelectedIndex());
    } else {
        EXPECT_EQ(list.SelectedPageCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeletePageRule,
    ::testing::Values(DeleteCase{"before_current", 3, 2, 0, "p2"}, DeleteCase{"after_current", 3, 0, 2, "p0"},
                      DeleteCase{"current_first_of_three", 3, 0, 0, "p1"},
                      DeleteCase{"current_middle", 3, 1, 1, "p2"},
                      DeleteCase{"current_last_of_three", 3, 2, 2, "p1"},
                      DeleteCase{"only_page", 1, 0, 0, "none"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageList, DeleteWithoutCurrentPageKeepsNone)
{
    TPageList list;
    fill(list, 3);
    list.DeletePage(1);
    EXPECT_EQ(list.SelectedIndex(), -1);
    EXPECT_EQ(list.PageCaption(1), "p2");
    // After deleting one of three pages, index 2 equals PageCount and is refused.
    EXPECT_THROW(list.DeletePage(2), std::out_of_range);
    EXPECT_THROW(list.DeletePage(-1), std::out_of_range);
}

TEST(PageList, SelectPageIgnoresOutOfRangeAndCurrent)
{
    TPageList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    fill(list, 3);
    // Reset so that any events from fill are not counted.
    changes = 0;
    list.SelectPage(1);
    EXPECT_EQ(list.SelectedIndex(), 1);
    EXPECT_EQ(changes, 1);
    // Indices outside 0 to PageCount - 1 and the page already current are ignored and raise no
    // OnChange.
    list.SelectPage(3);  // == PageCount
    list.SelectPage(-1);
    list.SelectPage(1);
    EXPECT_EQ(list.SelectedIndex(), 1);
    EXPECT_EQ(changes, 1);
}

TEST(PageList, InsertPageShiftsLaterPagesAndKeepsTheCurrentOne)
{
    TPageList list;
    fill(list, 3);
    list.SelectPage(1);
    list.PageParams(1).DpiX = 150;
    // The old page 1 moves to index 2 with its parameters, and the current page follows it there.
    list.InsertPage(1);
    ASSERT_EQ(list.PageCount(), 4);
    EXPECT_EQ(list.PageCaption(2), "p1");
    EXPECT_EQ(list.PageParams(2).DpiX, 150);
    EXPECT_EQ(currentCaption(list), "p1");
    EXPECT_EQ(list.SelectedPages(), std::vector<int>{2});
    // The new page: empty, default parameters.
    EXPECT_TRUE(list.PageBitmap(1)->IsEmpty());
    EXPECT_EQ(list.PageParams(1).JpegQuality, 80);
    EXPECT_EQ(list.PageParams(1).PdfPaperWidth, 595);
    EXPECT_EQ(list.PageParams(1).PdfPaperHeight, 842);
    EXPECT_EQ(list.PageParams(1).DpiX, 300);
    EXPECT_EQ(list.AppendPage(), 4);
    // With 5 pages, 6 is past the end.
    EXPECT_THROW(list.InsertPage(6), std::out_of_range);
    EXPECT_THROW(list.InsertPage(-1), std::out_of_range);
}

TEST(PageList, SelectionKeepsItsOrder)
{
    TPageList list;
    fill(list, 6);
    list.SelectPage(4);
    list.AddToSelection(1);
    list.AddToSelection(3);
    EXPECT_EQ(list.SelectedPages(), (std::vector<int>{4, 1, 3}));
    // The page added last becomes current.
    EXPECT_EQ(list.SelectedIndex(), 3);
    EXPECT_EQ(list.SelectedPageCount(), 3);
    EXPECT_EQ(list.SelectedPage(1), 1);
    list.AddToSelection(3);  // toggled off: the last selected before it becomes current
    EXPECT_EQ(list.SelectedPages(), (std::vector<int>{4, 1}));
    EXPECT_EQ(list.SelectedIndex(), 1);
    // SelectRange replaces the selection, running from 5 down to 2, and makes its second argument
    // current.
    list.SelectRange(5, 2);
    EXPECT_EQ(list.SelectedPages(), (std::vector<int>{5, 4, 3, 2}));
    EXPECT_EQ(list.SelectedIndex(), 2);
    EXPECT_THROW(list.SelectedPage(4), std::out_of_range);

    // Switching MultiSelect off cuts the selection down to the current page, and AddToSelection
    // then replaces it.
    list.MultiSelect = false;
    EXPECT_EQ(list.SelectedPageCount(), 1);
    EXPECT_EQ(list.SelectedPage(0), 2);
    list.AddToSelection(0);
    EXPECT_EQ(list.SelectedPages(), std::vector<int>{0});
}

TEST(PageList, DeleteSelectedPagesHighestFirst)
{
    TPageList list;
    fill(list, 6);
    list.SelectPage(1);
    list.AddToSelection(4);
    list.AddToSelection(2);
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    // Pages are deleted from the highest index down, so lower indices stay valid. p2, added last,
    // was current.
    list.DeleteSelectedPages();
    ASSERT_EQ(list.PageCount(), 3);
    EXPECT_EQ(list.PageCaption(0), "p0");
    EXPECT_EQ(list.PageCaption(1), "p3");
    EXPECT_EQ(list.PageCaption(2), "p5");
    EXPECT_EQ(currentCaption(list), "p3");  // the page that followed the current p2
    EXPECT_EQ(list.SelectedPages(), std::vector<int>{1});
    // One event for the whole deletion, not one per page.
    EXPECT_EQ(changes, 1);
}

TEST(PageList, DeleteSelectedPagesUpToTheEnd)
{
    TPageList list;
    fill(list, 3);
    list.SelectRange(1, 2);
    list.DeleteSelectedPages();
    EXPECT_EQ(list.PageCount(), 1);
    // The current p2 was last, so the page before the deleted ones becomes current.
    EXPECT_EQ(currentCaption(list), "p0");
    list.SelectPage(0);
    list.DeleteSelectedPages();
    EXPECT_EQ(list.PageCount(), 0);
    EXPECT_EQ(list.SelectedIndex(), -1);
    EXPECT_EQ(list.CurrentBitmap(), nullptr);
    list.DeleteSelectedPages();  // nothing selected: nothing happens
}

TEST(PageList, BitmapsAreCopiedInAndOut)
{
    TPageList list;
    fill(list, 2);
    int changedPage = -1;
    list.OnPageChanged = [&](int page) { changedPage = page; };
    TPageBitmap bitmap(30, 20, pf24RGB);
    bitmap.Fill(0x55);
    list.PageParams(1).DpiY = 200;
    // The bitmap is stored as a copy: the caller's Fill(0) later leaves the stored bytes at 0x55.
    // OnPageChanged gets the page index.
    list.SetPageBitmap(1, bitmap);
    EXPECT_EQ(changedPage, 1);
    EXPECT_EQ(list.PageParams(1).DpiY, 200);  // parameters unchanged
    bitmap.Fill(0);
    EXPECT_EQ(list.PageBitmap(1)->Scanline(5)[7], 0x55);
    TPageBitmap copy;
    list.CopyPageBitmap(1, copy);
    EXPECT_EQ(copy.PixelFormat(), pf24RGB);
    // Byte 89 is the last of row 19: 30 pixels x 3 bytes = 90 bytes per row.
    EXPECT_EQ(copy.Scanline(19)[89], 0x55);
    EXPECT_EQ(list.CurrentBitmap(), nullptr);
    list.SelectPage(1);
    EXPECT_EQ(list.CurrentBitmap()->Width(), 30);
    EXPECT_THROW(list.PageBitmap(2), std::out_of_range);
}

TEST(PageList, CropCurrentPage)
{
    TPageList list;
    fill(list, 2);
    TPageBitmap bitmap(10, 8, pf8g);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) bitmap.Scanline(y)[x] = static_cast<std::uint8_t>(10 * y + x);
    list.SetPageBitmap(1, std::move(bitmap));
    // Does nothing, since no page is current yet.
    list.CropCurrentPage(1, 1, 3, 3);  // no current page: nothing
    EXPECT_EQ(list.PageBitmap(1)->Width(), 10);
    list.SelectPage(1);
    int changedPage = -1;
    list.OnPageChanged = [&](int page) { changedPage = page; };
    // The crop keeps columns 2 to 5 and rows 3 to 4, giving 4 x 2. Byte (0, 0) is row 3, column 2:
    // 10 * 3 + 2 = 32. Byte (1, 3) is row 4, column 5: 45.
    list.CropCurrentPage(2, 3, 6, 5);
    const auto page = list.PageBitmap(1);
    ASSERT_EQ(page->Width(), 4);
    ASSERT_EQ(page->Height(), 2);
    EXPECT_EQ(page->Scanline(0)[0], 32);
    EXPECT_EQ(page->Scanline(1)[3], 45);
    EXPECT_EQ(changedPage, 1);
}

TEST(PageList, ClearEmptiesEverything)
{
    TPageList list;
    fill(list, 4);
    list.SelectPage(2);
    list.Clear();
    EXPECT_EQ(list.PageCount(), 0);
    EXPECT_EQ(list.SelectedIndex(), -1);
    EXPECT_TRUE(list.SelectedPages().empty());
}

}  // namespace
}  // namespace pagimo::imaging
