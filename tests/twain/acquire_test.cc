// The acquisition entry: where scanned pages go in the page list, the delivery events, and the
// end of the work.

#include "scripted_dsm_fixture.h"

#include "imaging/page_strip_io.h"
#include "twain/acquire.h"
#include "twain/global_settings.h"
#include "twain/twain_params.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pagimo::twain::testing {
namespace {

// Makes a pixel value from the sum of row and column. The cast to uint8 wraps modulo 256, so row
// 2, column 3 gives 5, and row 200, column 100 gives 44. It only gives the scanned pages some
// content.
std::uint8_t shade(std::int32_t y, std::int32_t x)
{
    return static_cast<std::uint8_t>(y + x);
}

// Pages are told apart by their widths.
class AcquireTest : public ScriptedDsmTest {
protected:
    // Runs after the base SetUp, so the scripted manager exists before it is given one source and
    // the standard capabilities. The two hooks record each progress percentage and count the
    // finish events for the assertions.
    void SetUp() override
    {
        ScriptedDsmTest::SetUp();
        dsm().Sources = {"Scripted Scanner"};
        addStandardCapabilities(dsm());
        m_io.OnProgress = [this](void*, int percent) { m_progress.push_back(percent); };
        m_io.OnFinishWork = [this](void*) { ++m_finished; };
    }

    // Queues one scripted page per width, each six rows high. Pages are scanned in the order they
    // are queued, which is the order the tests expect.
    void scanWidths(std::initializer_list<std::int32_t> widths)
    {
        for (std::int32_t width : widths)
            dsm().Pages.push_back(stripPage(width, 6, 24, 3, shade));
    }

    // Fills the list with pages that exist before the scan, each two rows high, so their widths
    // show where the scanned pages were inserted.
    void addPages(std::initializer_list<std::int32_t> widths)
    {
        for (std::int32_t width : widths) {
            const int i = m_list.AppendPage();
            m_list.SetPageBitmap(i, imaging::TPageBitmap(width, 2, imaging::pf24RGB));
        }
    }

    // Reads the page widths back in index order, which is how the tests compare page placement.
    std::vector<std::int32_t> widths()
    {
        std::vector<std::int32_t> result;
        for (int i = 0; i < m_list.PageCount(); ++i)
            result.push_back(m_list.PageBitmap(i)->Width());
        return result;
    }

    // The declaration order matters because members are built in that order. The list comes first
    // because m_io takes its address, and m_acquisition comes after the m_io it is bound to.
    imaging::TPageList m_list;
    imaging::TPageStripIO m_io{&m_list};
    TStripAcquisition m_acquisition{m_io};
    std::vector<int> m_progress;
    int m_finished = 0;
};

// In an empty list the batch lands in scan order. The finish event fires exactly once, and the
// last progress report is 100.
TEST_F(AcquireTest, EmptyStripReceivesTheBatchInScanOrder)
{
    scanWidths({30, 31, 32});
    EXPECT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(widths(), (std::vector<std::int32_t>{30, 31, 32}));
    EXPECT_EQ(m_finished, 1);
    EXPECT_EQ(m_progress.back(), 100);
}

// The selection is index 2, the page of width 3. Both scanned pages go in at 2 and 3, and pages 3,
// 4 and 5 move behind them. The after-events report the index where each page landed, and each
// page keeps its own parameters, including the 300 dpi of the scripted page.
TEST_F(AcquireTest, NewPagesGoInFrontOfTheSelectedPage)
{
    addPages({1, 2, 3, 4, 5});
    m_list.SelectPage(2);
    scanWidths({30, 31});
    std::vector<int> afterIndexes;
    m_io.OnAfterAcquireBitmap = [&](void*, int index) { afterIndexes.push_back(index); };
    EXPECT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(widths(), (std::vector<std::int32_t>{1, 2, 30, 31, 3, 4, 5}));
    EXPECT_EQ(afterIndexes, (std::vector<int>{2, 3}));
    EXPECT_EQ(m_list.PageParams(2).Width, 30);
    EXPECT_EQ(m_list.PageParams(3).DpiX, 300);
}

// With append set, the selection is ignored. The earlier 30 wide page is still in the script, so
// erasing it leaves only the 40 wide page for the second acquisition.
TEST_F(AcquireTest, AppendingOrNoSelectionPutsPagesAtTheEnd)
{
    addPages({1, 2, 3});
    m_list.SelectPage(1);
    scanWidths({30});
    EXPECT_TRUE(m_acquisition.Acquire(true));
    EXPECT_EQ(widths(), (std::vector<std::int32_t>{1, 2, 3, 30}));

    imaging::TPageStripIO ownList;  // no strip attached: the companion's own list
    TStripAcquisition acquisition(ownList);
    scanWidths({40});
    dsm().Pages.erase(dsm().Pages.begin());
    EXPECT_TRUE(acquisition.Acquire(false));
    ASSERT_EQ(ownList.Pages().PageCount(), 1);
    EXPECT_EQ(ownList.Pages().PageBitmap(0)->Width(), 40);
}

// A handler that sets isHandled takes the page away. The list keeps its two pages, and no
// after-event fires for handled pages.
TEST_F(AcquireTest, HandledPagesLeaveTheListUnchanged)
{
    addPages({1, 2});
    scanWidths({30, 31, 32});
    std::vector<std::int32_t> handled;
    m_io.OnAcquireBitmap = [&](void*, imaging::TPageBitmap& bitmap, int resolutionX, int resolutionY, bool& isHandled) {
        handled.push_back(bitmap.Width());
        EXPECT_EQ(resolutionX, 300);
        EXPECT_EQ(resolutionY, 300);
        isHandled = true;
    };
    int after = 0;
    m_io.OnAfterAcquireBitmap = [&](void*, int) { ++after; };
    EXPECT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(widths(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(handled, (std::vector<std::int32_t>{30, 31, 32}));
    EXPECT_EQ(after, 0);
}

// A zero X resolution is stored as 0 rather than being replaced by a default.
TEST_F(AcquireTest, ResolutionZeroIsWrittenAsZero)
{
    scanWidths({30});
    dsm().Pages[0].Info.XResolution = TW_FIX32{0, 0};
    dsm().Pages[0].Info.YResolution = doubleToFix32(200.5);  // halves go to the even neighbour
    EXPECT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(m_list.PageParams(0).DpiX, 0);
    EXPECT_EQ(m_list.PageParams(0).DpiY, 200);
}

// The throw comes from the after-event of index 1, so page 31 is already stored and page 32 never
// arrives. Even so, progress still ends at 100, the finish event fires once, and the busy flag is
// cleared.
TEST_F(AcquireTest, ExceptionWhileStoringKeepsEarlierPagesAndAnswersFalse)
{
    scanWidths({30, 31, 32});
    m_io.OnAfterAcquireBitmap = [](void*, int index) {
        if (index == 1)
            throw std::runtime_error("no room for the page");
    };
    EXPECT_FALSE(m_acquisition.Acquire(false));
    EXPECT_EQ(widths(), (std::vector<std::int32_t>{30, 31}));
    EXPECT_EQ(m_progress.back(), 100);
    EXPECT_EQ(m_finished, 1);
    EXPECT_FALSE(GlobalSettings().AcquisitionBusy);
    // The source still holding transfers is told to end them and is closed.
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET), 1);
    // Every opened source has been closed again.
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS), dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS));
}

// Ignores the column, so source rows 0 to 3 carry 0, 40, 80 and 120.
std::uint8_t rowShade(std::int32_t y, std::int32_t)
{
    return static_cast<std::uint8_t>(y * 40);
}

// The source reports X at 300 dpi and Y at 150 dpi, so Y is doubled: 4 rows become 8 and both axes
// read 300 dpi. Unfiltered, rows repeat, so rows 2 and 3 both hold 40. Filtered, they are blended
// between source rows. The last row is 120 either way. Each pass clears the list so the page is
// always at index 0.
TEST_F(AcquireTest, AutoAdjustDpiStretchesTheCoarserAxis)
{
    for (bool filtered : {false, true}) {
        SCOPED_TRACE(filtered);
        dsm().Pages = {stripPage(10, 4, 24, 4, rowShade)};
        dsm().Pages[0].Info.YResolution = doubleToFix32(150.0);
        m_io.AutoAdjustDPI = true;
        m_io.FilteredAdjustDPI = filtered;
        m_list.Clear();
        ASSERT_TRUE(m_acquisition.Acquire(false));
        const auto page = m_list.PageBitmap(0);
        ASSERT_EQ(page->Width(), 10);
        ASSERT_EQ(page->Height(), 8);
        const imaging::TImageParams& params = m_list.PageParams(0);
        EXPECT_EQ(params.DpiX, 300);
        EXPECT_EQ(params.DpiY, 300);
        EXPECT_EQ(params.Height, 8);
        // Red of rows 2 and 3 (from source row 1, shade 40) and their neighbours.
        const auto red = [&](std::int32_t y) { return page->Scanline(y)[2]; };
        if (filtered) {
            EXPECT_EQ(red(0), 0);
            EXPECT_EQ(red(2), 30);  // a quarter of the way from row 0 to row 1
            EXPECT_EQ(red(3), 50);
            EXPECT_EQ(red(7), 120);
        } else {
            EXPECT_EQ(red(2), 40);
            EXPECT_EQ(red(3), 40);
            EXPECT_EQ(red(7), 120);
        }
    }
}

// Nothing is selected yet, but the effective API already resolves to TWAIN. Selecting a source by
// name then records TWAIN as the selected API.
TEST_F(AcquireTest, SelectingASourceSwitchesTheFrontToTwain)
{
    TAcquireParams& front = m_acquisition.AcquireParams();
    EXPECT_EQ(front.SelectedApi, AcquireApiNone);
    EXPECT_EQ(front.EffectiveApi(), AcquireApiTwain);  // a source is installed
    ASSERT_TRUE(m_acquisition.TwainParams().SelectSource("Scripted Scanner"));
    EXPECT_EQ(front.SelectedApi, AcquireApiTwain);
}

// Giving a target bitmap takes only the first page, 30 by 6, into that bitmap and leaves the page
// list empty. The pending second transfer is reset.
TEST_F(AcquireTest, SingleImageLandsInTheTargetBitmap)
{
    scanWidths({30, 31});
    imaging::TPageBitmap target;
    TAcquireParams& front = m_acquisition.AcquireParams();
    EXPECT_TRUE(front.Acquire(false, &target, false, nullptr, nullptr));
    EXPECT_EQ(target.Width(), 30);
    EXPECT_EQ(target.Height(), 6);
    EXPECT_EQ(m_list.PageCount(), 0);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET), 1);  // the second page is dropped
}

}  // namespace
}  // namespace pagimo::twain::testing
