// An acquisition on a scan thread of its own while this thread keeps its queue and windows,
// against the scripted source manager.

#include "scripted_dsm_fixture.h"
#include "support/scan_thread.h"

#include "imaging/page_strip_io.h"
#include "platform/message_queue.h"
#include "platform/window_record.h"
#include "twain/acquire.h"
#include "twain/global_settings.h"
#include "twain/twain_params.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace pagimo::twain::testing {
namespace {

constexpr std::uint32_t kApplicationMessage = PAGIMO_WM_APP + 7;

std::uint8_t flat(std::int32_t, std::int32_t)
{
    return 0x40;
}

class AcquireThreadTest : public ScriptedDsmTest {
protected:
    void SetUp() override
    {
        ScriptedDsmTest::SetUp();
        dsm().Sources = {"Scripted Scanner"};
        addStandardCapabilities(dsm());
        for (std::int32_t width : {30, 31, 32, 33, 34})
            dsm().Pages.push_back(stripPage(width, 4, 24, 2, flat));
    }

    // Runs Acquire on a thread of its own, as the application's scan thread does.
    bool acquireOnScanThread()
    {
        bool result = false;
        std::thread scan([&] { result = m_acquisition.Acquire(false); });
        scan.join();
        return result;
    }

    imaging::TPageStripIO m_io;
    TStripAcquisition m_acquisition{m_io};
};

TEST_F(AcquireThreadTest, TheProxyFollowsTheThreadRunningTheAcquisition)
{
    platform::Window main("Main");
    main.setVisible(true);
    int mainEnabledChanges = 0;
    main.setBinding({nullptr, [&](bool) { ++mainEnabledChanges; }, nullptr});
    // The proxy is made here, on this thread, by the first short operation.
    ASSERT_EQ(m_acquisition.TwainParams().SourceCount(), 1);

    ASSERT_TRUE(acquireOnScanThread());
    EXPECT_EQ(m_io.Pages().PageCount(), 5);
    EXPECT_EQ(traceCount("CreateProxyWindow : bound to this thread"), 1);
    // The source's notifications went to the scan thread: nothing waits here.
    EXPECT_EQ(platform::MessageQueue::forCurrentThread()->pending(), 0u);
    // A window of another thread is never touched from the scan thread.
    EXPECT_EQ(mainEnabledChanges, 0);
    EXPECT_TRUE(main.enabled());

    // Back on this thread, the proxy comes back with it.
    m_io.Pages().Clear();
    ASSERT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(m_io.Pages().PageCount(), 5);
    EXPECT_EQ(traceCount("CreateProxyWindow : bound to this thread"), 2);
    // Same thread, same proxy: nothing to bind.
    ASSERT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(traceCount("CreateProxyWindow : bound to this thread"), 2);
    EXPECT_EQ(mainEnabledChanges, 4);  // disabled and enabled again by each acquisition on this thread
}

TEST_F(AcquireThreadTest, OtherThreadsSeeTheLayerBusyWhileTheScanRuns)
{
    std::promise<void> inSink;
    std::promise<void> goOn;
    std::future<void> goOnSignal = goOn.get_future();
    m_acquisition.SetPageSink([&, first = true](imaging::TPageBitmap&&, imaging::TImageParams&&) mutable {
        if (!first)
            return;
        first = false;
        inSink.set_value();
        goOnSignal.wait();
    });
    bool result = false;
    std::thread scan([&] { result = m_acquisition.Acquire(false); });
    inSink.get_future().wait();
    EXPECT_TRUE(GlobalSettings().AcquisitionBusy);
    TTwainParams other(true);
    EXPECT_EQ(other.SourceCount(), 0);  // refused at once, not queued behind the scan
    goOn.set_value();
    scan.join();
    EXPECT_TRUE(result);
    EXPECT_FALSE(GlobalSettings().AcquisitionBusy);
    EXPECT_EQ(m_acquisition.LastOutcome().Pages, 5);
}

TEST_F(AcquireThreadTest, PagesReachTheWindowThreadInOrderAndAStopAfterTheThirdKeepsThree)
{
    pagimo::testing::ScanThreadRun run;
    run.window().post(kApplicationMessage);  // this thread's own business goes on meanwhile
    const bool result = run.run(m_acquisition, [&](int index, const pagimo::testing::ScannedPage&) {
        if (index == 2)
            m_acquisition.RequestStop();
    });
    EXPECT_TRUE(result);
    std::vector<std::int32_t> widths;
    for (const pagimo::testing::ScannedPage& page : run.pages()) {
        widths.push_back(page.Bitmap.Width());
        EXPECT_TRUE(page.OnScanThread);
        EXPECT_EQ(page.Params.Width, page.Bitmap.Width());
        EXPECT_EQ(page.Params.Height, 4);
        EXPECT_EQ(page.Params.DpiX, 300);
    }
    EXPECT_EQ(widths, (std::vector<std::int32_t>{30, 31, 32}));
    EXPECT_EQ(m_acquisition.LastOutcome().End, TAcquireEnd::Stopped);
    EXPECT_EQ(m_acquisition.LastOutcome().Pages, 3);
    EXPECT_EQ(run.otherMessagesTaken(), 1);
    EXPECT_EQ(m_io.Pages().PageCount(), 0);  // the page list is the window thread's business
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET), 1);

    // The next acquisition on a new scan thread takes the whole batch.
    EXPECT_TRUE(run.run(m_acquisition));
    EXPECT_EQ(run.pages().size(), 5u);
    EXPECT_EQ(m_acquisition.LastOutcome().End, TAcquireEnd::Complete);
}

}  // namespace
}  // namespace pagimo::twain::testing
