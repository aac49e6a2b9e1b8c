// The modal event loop while a source is enabled: the application's other messages and windows,
// a quit request, nested TWAIN operations.

#include "scripted_dsm_fixture.h"

#include "imaging/page_strip_io.h"
#include "platform/message_queue.h"
#include "platform/window_record.h"
#include "twain/acquire.h"
#include "twain/global_settings.h"
#include "twain/twain_params.h"

#include <gtest/gtest.h>

namespace pagimo::twain::testing {
namespace {

// Application-range message id that no part of the TWAIN layer handles; the test posts it to an
// ordinary window to check that the modal loop still dispatches it.
constexpr std::uint32_t kApplicationMessage = PAGIMO_WM_APP + 7;

// Every sample is 0x80, so page content never matters here; only page counts and callback timing
// are checked.
std::uint8_t flat(std::int32_t, std::int32_t)
{
    return 0x80;
}

// Each test starts with one source and two 8x4 24-bit pages, each sent as a single strip because
// rowsPerStrip equals the length. A successful acquisition therefore calls OnAfterAcquireBitmap
// exactly twice.
class TwainEventsTest : public ScriptedDsmTest {
protected:
    void SetUp() override
    {
        ScriptedDsmTest::SetUp();
        dsm().Sources = {"Scripted Scanner"};
        addStandardCapabilities(dsm());
        dsm().Pages = {stripPage(8, 4, 24, 4, flat), stripPage(8, 4, 24, 4, flat)};
    }

    // A message left queued, such as the quit posted by QuitEndsTheLoopAndStaysForTheApplication,
    // would otherwise end the next test's modal loop at once.
    void TearDown() override
    {
        // Leave no message behind for the next test.
        PagimoMessage message{};
        auto queue = platform::MessageQueue::forCurrentThread();
        while (queue->peek(message, platform::PeekMode::Remove)) {
        }
        ScriptedDsmTest::TearDown();
    }

    imaging::TPageStripIO m_io;
    // Built from m_io, so m_io must stay declared above it to be constructed first.
    TStripAcquisition m_acquisition{m_io};
};

TEST_F(TwainEventsTest, OtherMessagesReachTheirWindowsWhileTheSourceRuns)
{
    platform::Window main("Main");
    int handled = 0;
    main.setMessageHandler([&](const PagimoMessage& message) {
        if (message.message == kApplicationMessage)
            ++handled;
    });
    // Posted before Acquire, so it is already waiting when the loop starts. handled == 1 shows the
    // loop dispatched it exactly once, and two pages show the transfer was not disturbed.
    main.post(kApplicationMessage);  // queued before the source's MSG_XFERREADY
    EXPECT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(m_io.Pages().PageCount(), 2);
}

TEST_F(TwainEventsTest, OtherWindowsAreDisabledWhileTheSourceIsEnabled)
{
    platform::Window other("Other");
    other.setVisible(true);
    platform::Window active("Active");
    active.setVisible(true);
    active.activate();
    std::vector<bool> otherEnabled;
    std::vector<bool> activeEnabled;
    // Runs once per page while the source is still enabled, so each pair of samples shows window
    // state inside the loop.
    m_io.OnAfterAcquireBitmap = [&](void*, int) {
        otherEnabled.push_back(other.enabled());
        activeEnabled.push_back(active.enabled());
    };
    EXPECT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(otherEnabled, (std::vector<bool>{false, false}));
    EXPECT_EQ(activeEnabled, (std::vector<bool>{true, true}));
    // After the acquisition the disabled window is enabled again and activation is back on the
    // window that had it.
    EXPECT_TRUE(other.enabled());
    EXPECT_EQ(platform::activeWindow(), &active);
}

TEST_F(TwainEventsTest, NestedOperationsFailAtOnce)
{
    std::vector<bool> nested;
    // Called inside a running acquisition. A fresh parameter set and the acquisition's own set
    // must each refuse at once: no capability, no sources, no read. The busy flag must then be
    // clear once Acquire returns.
    m_io.OnAfterAcquireBitmap = [&](void*, int) {
        TTwainParams other(true);
        nested.push_back(other.SupportsCapability(CAP_DUPLEX) || other.SourceCount() > 0 ||
                         m_acquisition.TwainParams().ReadSourceCapabilities());
    };
    EXPECT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(nested, (std::vector<bool>{false, false}));
    EXPECT_FALSE(GlobalSettings().AcquisitionBusy);
}

TEST_F(TwainEventsTest, QuitEndsTheLoopAndStaysForTheApplication)
{
    // With no notice on enable, the posted quit is the only thing that can end the loop.
    dsm().NoticeOnEnable = MSG_NULL;  // the source would never speak
    auto queue = platform::MessageQueue::forCurrentThread();
    queue->postQuit(3);
    EXPECT_FALSE(m_acquisition.Acquire(false));
    // Equal counts show the source was still closed after the loop was left through a quit.
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS), dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS));
    PagimoMessage message{};
    // The quit must be back in the queue with its exit code 3, so the application's own loop still
    // sees it.
    ASSERT_TRUE(queue->peek(message, platform::PeekMode::Remove));
    EXPECT_TRUE(platform::isQuitMessage(message));
    EXPECT_EQ(message.wParam, 3u);
}

}  // namespace
}  // namespace pagimo::twain::testing
