/*
 * Checks TPageStripIO, which works on an attached page list, the strip, or on a list of its own.
 * The tests cover which pages it processes given the selection, how SignalFinishWork calls its
 * handlers, and how LoadFromFile inserts a file's pages at a position. A failed load must throw
 * and leave the list as it was. Pages made by fill carry captions "p0", "p1", ..., which show
 * where the pages already there end up, and the TIFF files come from writeTiff with bilevelPattern
 * and colourPattern.
 */
#include "imaging/page_strip_io.h"

#include "image_fixtures.h"
#include "platform/error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace pagimo::imaging {
namespace {

using pagimo::testing::TempDir;
using namespace pagimo::imaging::testing;

// The caption of each page is "p" and its index, so the order can be read back from the captions.
void fill(TPageList& list, int count)
{
    for (int i = 0; i < count; ++i) list.SetPageCaption(list.AppendPage(), "p" + std::to_string(i));
}

TEST(PageStripIO, WorksOnTheAttachedStripOrItsOwnList)
{
    TPageList strip;
    fill(strip, 3);
    // Given a pointer, io reads and changes that very list, which Pages then returns.
    TPageStripIO attached(&strip);
    EXPECT_EQ(attached.AttachedStrip(), &strip);
    EXPECT_EQ(&attached.Pages(), &strip);
    TPageStripIO alone;
    EXPECT_EQ(alone.AttachedStrip(), nullptr);
    EXPECT_EQ(alone.Pages().PageCount(), 0);
    alone.Pages().AppendPage();
    // With no strip there is no selection to follow, so asking for selected pages still gives all
    // of them.
    EXPECT_EQ(alone.PagesToProcess(true), 1);  // no strip: every page
    EXPECT_EQ(alone.PageToProcess(true, 0), 0);
}

TEST(PageStripIO, PagesToProcessFollowTheSelection)
{
    TPageList strip;
    fill(strip, 5);
    TPageStripIO io(&strip);
    // Nothing is selected yet, so the selected-only count is 0.
    EXPECT_EQ(io.PagesToProcess(true), 0);
    strip.SelectPage(3);
    strip.AddToSelection(1);
    // false ignores the selection: all five pages, and index i gives page i.
    EXPECT_EQ(io.PagesToProcess(false), 5);
    EXPECT_EQ(io.PageToProcess(false, 2), 2);
    EXPECT_EQ(io.PagesToProcess(true), 2);
    // Selected pages come in the order they were selected, 3 then 1, not sorted.
    EXPECT_EQ(io.PageToProcess(true, 0), 3);
    EXPECT_EQ(io.PageToProcess(true, 1), 1);
    strip.MultiSelect = false;  // the current page alone
    EXPECT_EQ(io.PagesToProcess(true), 1);
    // The current page is 1, the one added to the selection last.
    EXPECT_EQ(io.PageToProcess(true, 0), 1);
}

TEST(PageStripIO, SignalFinishWorkReportsHundredThenFinishes)
{
    TPageStripIO io;
    std::vector<std::string> calls;
    io.SignalFinishWork();  // no handlers: nothing happens
    io.OnProgress = [&](void* sender, int percent) {
        EXPECT_EQ(sender, &io);
        calls.push_back("progress " + std::to_string(percent));
    };
    io.OnFinishWork = [&](void* sender) {
        EXPECT_EQ(sender, &io);
        calls.push_back("finish");
    };
    io.SignalFinishWork();
    // Progress is reported at 100 before finish, and io passes itself as sender to both.
    EXPECT_EQ(calls, (std::vector<std::string>{"progress 100", "finish"}));
}

TEST(PageStripIO, LoadFromFileInsertsEveryPageInFileOrder)
{
    TempDir dir;
    std::vector<TiffPage> file(3);
    file[0].bitmap = bilevelPattern(40, 30, 1);
    file[0].resolutionX = file[0].resolutionY = 200;
    file[1].bitmap = colourPattern(20, 10, 2);
    file[2].bitmap = bilevelPattern(16, 16, 3);
    writeTiff(dir.file("three.tif"), file);

    TPageList strip;
    fill(strip, 2);
    // The selection is set before the load, to see it follow p1 when pages are inserted in front
    // of it.
    strip.SelectPage(1);
    TPageStripIO io(&strip);
    // Inserting at 1 puts the file's three pages at 1 to 3 and moves p1 to 4; the return is the
    // number inserted.
    EXPECT_EQ(io.LoadFromFile(dir.file("three.tif"), 1), 3);
    ASSERT_EQ(strip.PageCount(), 5);
    EXPECT_EQ(strip.PageCaption(0), "p0");
    EXPECT_EQ(strip.PageCaption(4), "p1");
    // The selection stays on p1 at its new index 4.
    EXPECT_EQ(strip.PageCaption(strip.SelectedIndex()), "p1");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(strip.PageBitmap(1 + i)->SameContent(file[static_cast<std::size_t>(i)].bitmap)) << i;
    EXPECT_EQ(strip.PageParams(1).DpiX, 200);
    // The bilevel page reads back as one sample of one bit; the colour page at index 2 has three
    // samples.
    EXPECT_EQ(strip.PageParams(1).BitsPerSample, 1);
    EXPECT_EQ(strip.PageParams(1).SamplesPerPixel, 1);
    EXPECT_EQ(strip.PageParams(1).Width, 40);
    EXPECT_EQ(strip.PageParams(2).DpiX, 300);
    EXPECT_EQ(strip.PageParams(2).SamplesPerPixel, 3);
    EXPECT_EQ(strip.PageParams(2).Height, 10);

    // A position past the end appends.
    EXPECT_EQ(io.LoadFromFile(dir.file("three.tif"), 99), 3);
    // 5 + 3 = 8, and the file's last page lands at index 7.
    EXPECT_EQ(strip.PageCount(), 8);
    EXPECT_TRUE(strip.PageBitmap(7)->SameContent(file[2].bitmap));
}

// A file that breaks partway must raise an error naming it and leave the pages, captions and
// selection as they were.
TEST(PageStripIO, FailedLoadLeavesNothingBehind)
{
    TempDir dir;
    // Two good pages, then a directory offset that points past the end of the file.
    writeTiff(dir.file("good.tif"), {TiffPage{colourPattern(30, 30, 1)}, TiffPage{colourPattern(30, 30, 2)}});
    std::string bytes = pagimo::testing::readFile(dir.file("good.tif"));
    // The second page's IFD offset sits in the first IFD's last four bytes: make it dangle.
    const std::uint32_t firstIfd = static_cast<std::uint8_t>(bytes[4]) | static_cast<std::uint8_t>(bytes[5]) << 8 |
                                   static_cast<std::uint8_t>(bytes[6]) << 16 | static_cast<std::uint8_t>(bytes[7]) << 24;
    // An IFD starts with its entry count in two bytes.
    const std::uint16_t entries = static_cast<std::uint8_t>(bytes[firstIfd]) | static_cast<std::uint8_t>(bytes[firstIfd + 1]) << 8;
    // Entries take 12 bytes each, and the next IFD's offset follows them.
    const std::size_t next = firstIfd + 2 + 12u * entries;
    ASSERT_LE(next + 4, bytes.size());
    // Setting the low three bytes to 0x7F makes the offset at least 8,355,711, far past a file of
    // two 30 x 30 pages.
    bytes[next] = bytes[next + 1] = bytes[next + 2] = '\x7F';
    pagimo::testing::writeFile(dir.file("broken.tif"), bytes);

    TPageList strip;
    fill(strip, 2);
    strip.SelectPage(0);
    TPageStripIO io(&strip);
    try {
        // The first page can be read before the dangling offset is reached, so a count of 2
        // afterwards shows none of it stayed.
        io.LoadFromFile(dir.file("broken.tif"), 0);
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        // The message has to contain the file's path.
        EXPECT_NE(std::string(error.what()).find(dir.file("broken.tif")), std::string::npos) << error.what();
    }
    EXPECT_EQ(strip.PageCount(), 2);
    EXPECT_EQ(strip.PageCaption(0), "p0");
    EXPECT_EQ(strip.SelectedIndex(), 0);
    // A file that does not exist also throws platform::Error and adds nothing.
    EXPECT_THROW(io.LoadFromFile(dir.file("absent.png"), 0), platform::Error);
    EXPECT_EQ(strip.PageCount(), 2);
}

}  // namespace
}  // namespace pagimo::imaging
