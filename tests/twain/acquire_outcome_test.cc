// How an acquisition ends (its outcome), pages handed to a sink instead of the page list, and
// a stop request, against the scripted source manager.

#include "scripted_dsm_fixture.h"

#include "imaging/page_strip_io.h"
#include "twain/acquire.h"
#include "twain/twain_params.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagimo::twain::testing {
namespace {

// Pixel value 3y + x, cut to 8 bits, for example 11 at y = 2, x = 5. It is handed to stripPage to
// fill the scripted pages.
std::uint8_t diagonal(std::int32_t y, std::int32_t x)
{
    return static_cast<std::uint8_t>(3 * y + x);
}

// Every test starts with one source, "Scripted Scanner", that offers the standard capabilities.
class AcquireOutcomeTest : public ScriptedDsmTest {
protected:
    void SetUp() override
    {
        ScriptedDsmTest::SetUp();
        dsm().Sources = {"Scripted Scanner"};
        addStandardCapabilities(dsm());
    }

    // Pages told apart by their widths.
    void scanWidths(std::initializer_list<std::int32_t> widths, int bitsPerPixel = 24)
    {
        // Each width becomes one scripted page, in the given order, so a page can be identified by
        // its width alone.
        for (std::int32_t width : widths)
            dsm().Pages.push_back(stripPage(width, 6, bitsPerPixel, 3, diagonal));
    }

    // m_io is declared before m_acquisition, which is built over it, because members are
    // initialised in declaration order.
    imaging::TPageStripIO m_io;
    TStripAcquisition m_acquisition{m_io};
};

// script edits the default three-page script. pages is both the count in the outcome and the
// number of pages in the list. A condition of 0 means no condition text is expected.
struct OutcomeCase {
    const char* name;
    void (*script)(scripted::Script&);
    TAcquireEnd end;
    int pages;
    int condition;
};

// Fails the second strip of the second page, so only the first page arrives complete and the
// outcome counts 1 page.
void failSecondPageStrip(scripted::Script& s, TW_UINT16 condition)
{
    s.Pages[1].Strips[1].ReturnCode = TWRC_FAILURE;
    s.Pages[1].Strips[1].ConditionCode = condition;
}

// Device faults keep the pages taken before them. A cancel from the source ends the batch as
// Complete, with 2 pages. Failures before any transfer, at open or at enable, give NotStarted. A
// failing image-info request is reported as TWCC_SEQERROR and a failing native transfer as
// TWCC_BUMMER.
const OutcomeCase kOutcomes[] = {
    {"whole batch", [](scripted::Script&) {}, TAcquireEnd::Complete, 3, 0},
    {"jam", [](scripted::Script& s) { failSecondPageStrip(s, TWCC_PAPERJAM); }, TAcquireEnd::DeviceFault, 1,
     TWCC_PAPERJAM},
    {"double feed", [](scripted::Script& s) { failSecondPageStrip(s, TWCC_PAPERDOUBLEFEED); },
     TAcquireEnd::DeviceFault, 1, TWCC_PAPERDOUBLEFEED},
    {"no media", [](scripted::Script& s) { failSecondPageStrip(s, TWCC_NOMEDIA); }, TAcquireEnd::DeviceFault, 1,
     TWCC_NOMEDIA},
    {"I/O error", [](scripted::Script& s) { failSecondPageStrip(s, TWCC_CHECKDEVICEONLINE); },
     TAcquireEnd::DeviceFault, 1, TWCC_CHECKDEVICEONLINE},
    {"cover open", [](scripted::Script& s) { failSecondPageStrip(s, TWCC_INTERLOCK); }, TAcquireEnd::DeviceFault, 1,
     TWCC_INTERLOCK},
    {"driver hung", [](scripted::Script& s) { failSecondPageStrip(s, TWCC_PAGIMO_DRIVERHUNG); },
     TAcquireEnd::DeviceFault, 1, TWCC_PAGIMO_DRIVERHUNG},
    {"driver ended", [](scripted::Script& s) { failSecondPageStrip(s, TWCC_PAGIMO_DRIVERENDED); },
     TAcquireEnd::DeviceFault, 1, TWCC_PAGIMO_DRIVERENDED},
    {"image info of the third page",
     [](scripted::Script& s) { s.Pages[2].InfoFails = true; }, TAcquireEnd::DeviceFault, 2, TWCC_SEQERROR},
    {"native page failing",
     [](scripted::Script& s) {
         s.Pages[0].Info.Compression = TWCP_GROUP4;  // from here on, pages travel natively
         s.Pages[0].NativeReturnCode = TWRC_FAILURE;
     },
     TAcquireEnd::DeviceFault, 0, TWCC_BUMMER},
    {"source cancels", [](scripted::Script& s) { s.Pages[2].Strips[0].ReturnCode = TWRC_CANCEL; },
     TAcquireEnd::Complete, 2, 0},
    {"source closes without pages", [](scripted::Script& s) { s.NoticeOnEnable = MSG_CLOSEDSREQ; },
     TAcquireEnd::Complete, 0, 0},
    {"empty feeder at enable",
     [](scripted::Script& s) {
         // Each entry names the group, data type and message to fail, then the return code and
         // condition code to answer with.
         s.Failures.push_back({DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE, TWCC_NOMEDIA});
     },
     TAcquireEnd::NotStarted, 0, TWCC_NOMEDIA},
    {"source cannot be opened",
     [](scripted::Script& s) {
         s.Failures.push_back({DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, TWRC_FAILURE, TWCC_MAXCONNECTIONS});
     },
     TAcquireEnd::NotStarted, 0, TWCC_MAXCONNECTIONS},
};

TEST_F(AcquireOutcomeTest, EachWayOfEndingHasItsOutcome)
{
    for (const OutcomeCase& c : kOutcomes) {
        SCOPED_TRACE(c.name);
        // The shared script, its failures and its enable notice are reset on each pass, because
        // the previous case may have changed them.
        dsm().Pages.clear();
        dsm().Failures.clear();
        dsm().NoticeOnEnable = MSG_XFERREADY;
        scanWidths({30, 31, 32});
        c.script(dsm());
        // The page list is cleared so that counts do not add up across cases.
        m_io.Pages().Clear();
        // In this table, Acquire returns true exactly when some pages arrived. A jam therefore
        // still returns true, with 1 page.
        EXPECT_EQ(m_acquisition.Acquire(false), c.pages > 0);
        const TAcquireOutcome& outcome = m_acquisition.LastOutcome();
        EXPECT_EQ(outcome.End, c.end);
        EXPECT_EQ(outcome.Pages, c.pages);
        EXPECT_EQ(m_io.Pages().PageCount(), c.pages);
        EXPECT_EQ(outcome.ConditionCode, c.condition);
        EXPECT_EQ(outcome.ConditionText, c.condition == 0 ? std::string() : ConditionMessage(c.condition));
    }
}

TEST_F(AcquireOutcomeTest, WithoutSourceManagerNothingStarts)
{
    // The source manager is pointed at a file that does not exist in the fixture's folder. A fresh
    // io and acquisition are built after the variable is set.
    setenv("PAGIMO_TWAIN_DSM", m_folder.file("absent.so").c_str(), 1);
    imaging::TPageStripIO io;
    TStripAcquisition acquisition(io);
    EXPECT_FALSE(acquisition.Acquire(false));
    EXPECT_EQ(acquisition.LastOutcome().End, TAcquireEnd::NotStarted);
    EXPECT_EQ(acquisition.LastOutcome().Pages, 0);
}

TEST_F(AcquireOutcomeTest, AnExceptionWhileStoringIsAFaultKeepingTheCount)
{
    scanWidths({30, 31, 32});
    // The handler throws after the second page (index 1). The outcome still counts 2 pages, yet
    // Acquire returns false.
    m_io.OnAfterAcquireBitmap = [](void*, int index) {
        if (index == 1)
            throw std::runtime_error("no room for the page");
    };
    EXPECT_FALSE(m_acquisition.Acquire(false));
    EXPECT_EQ(m_acquisition.LastOutcome().End, TAcquireEnd::DeviceFault);
    EXPECT_EQ(m_acquisition.LastOutcome().Pages, 2);
    EXPECT_EQ(m_acquisition.LastOutcome().ConditionCode, TWCC_BUMMER);
}

// What the page list holds after an acquisition without a sink: the reference for the sink.
struct StoredPage {
    std::int32_t width;
    std::int32_t height;
    imaging::TPixelFormat format;
    imaging::TImageParams params;
};

// Compares size, original size, sample layout, resolution and colour map count, field by field.
void expectSameParams(const imaging::TImageParams& actual, const imaging::TImageParams& expected)
{
    EXPECT_EQ(actual.Width, expected.Width);
    EXPECT_EQ(actual.Height, expected.Height);
    EXPECT_EQ(actual.OriginalWidth, expected.OriginalWidth);
    EXPECT_EQ(actual.OriginalHeight, expected.OriginalHeight);
    EXPECT_EQ(actual.BitsPerSample, expected.BitsPerSample);
    EXPECT_EQ(actual.SamplesPerPixel, expected.SamplesPerPixel);
    EXPECT_EQ(actual.DpiX, expected.DpiX);
    EXPECT_EQ(actual.DpiY, expected.DpiY);
    EXPECT_EQ(actual.ColorMapCount, expected.ColorMapCount);
}

// resolutionY is written into every scripted page. autoAdjust sets AutoAdjustDPI on both ios, so
// the list and the sink see the same adjustment.
struct SinkCase {
    const char* name;
    int bitsPerPixel;
    double resolutionY;
    bool autoAdjust;
};

TEST_F(AcquireOutcomeTest, TheSinkGetsWhatThePageListWouldHold)
{
    for (const SinkCase c : {SinkCase{"black and white", 1, 300, false}, SinkCase{"grey", 8, 300, false},
                             SinkCase{"colour", 24, 300, false}, SinkCase{"unequal resolutions", 24, 150, false},
                             SinkCase{"unequal resolutions adjusted", 24, 150, true},
                             SinkCase{"black and white adjusted", 1, 150, true}}) {
        SCOPED_TRACE(c.name);
        // Both acquisitions use the same scripted manager, so the two pages are rebuilt before
        // each run.
        auto script = [&] {
            dsm().Pages.clear();
            scanWidths({20, 21}, c.bitsPerPixel);
            for (scripted::Page& page : dsm().Pages)
                page.Info.YResolution = doubleToFix32(c.resolutionY);
        };
        imaging::TPageStripIO listIo;
        listIo.AutoAdjustDPI = c.autoAdjust;
        TStripAcquisition intoList(listIo);
        script();
        ASSERT_TRUE(intoList.Acquire(false));
        ASSERT_EQ(listIo.Pages().PageCount(), 2);

        imaging::TPageStripIO sinkIo;
        sinkIo.AutoAdjustDPI = c.autoAdjust;
        int afterEvents = 0;
        sinkIo.OnAfterAcquireBitmap = [&](void*, int) { ++afterEvents; };
        TStripAcquisition intoSink(sinkIo);
        std::vector<StoredPage> sunk;
        // The sink receives the bitmap and its params by rvalue. This sink keeps only the size,
        // pixel format and params for comparison.
        intoSink.SetPageSink([&](imaging::TPageBitmap&& page, imaging::TImageParams&& params) {
            sunk.push_back({page.Width(), page.Height(), page.PixelFormat(), params});
        });
        script();
        ASSERT_TRUE(intoSink.Acquire(false));
        // With a sink set, the page list stays empty and OnAfterAcquireBitmap is never called.
        EXPECT_EQ(sinkIo.Pages().PageCount(), 0);
        EXPECT_EQ(afterEvents, 0);
        ASSERT_EQ(sunk.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const auto stored = listIo.Pages().PageBitmap(i);
            EXPECT_EQ(sunk[i].width, stored->Width());
            EXPECT_EQ(sunk[i].height, stored->Height());
            EXPECT_EQ(sunk[i].format, stored->PixelFormat());
            expectSameParams(sunk[i].params, listIo.Pages().PageParams(i));
        }
        // A width of 21 on the second sunk page shows the pages arrive in scan order.
        EXPECT_EQ(sunk[1].width, 21);
        EXPECT_EQ(sunk[1].params.Width, 21);
        EXPECT_EQ(intoSink.LastOutcome().Pages, 2);
    }
}

TEST_F(AcquireOutcomeTest, PagesTheApplicationHandlesNeverReachTheSink)
{
    scanWidths({30, 31, 32});
    // Marking the 31-wide page as handled keeps it from the sink, so only 30 and 32 reach it.
    m_io.OnAcquireBitmap = [](void*, imaging::TPageBitmap& bitmap, int, int, bool& handled) {
        handled = bitmap.Width() == 31;
    };
    std::vector<std::int32_t> sunk;
    m_acquisition.SetPageSink(
        [&](imaging::TPageBitmap&& page, imaging::TImageParams&&) { sunk.push_back(page.Width()); });
    EXPECT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(sunk, (std::vector<std::int32_t>{30, 32}));
}

TEST_F(AcquireOutcomeTest, StopEndsTheBatchAfterThePageInHandThroughTheCancelPath)
{
    scanWidths({30, 31, 32, 33});
    std::vector<std::int32_t> sunk;
    m_acquisition.SetPageSink([&](imaging::TPageBitmap&& page, imaging::TImageParams&&) {
        sunk.push_back(page.Width());
        // The stop is requested from inside the sink, during the second page. That page is
        // finished, then the batch ends.
        if (sunk.size() == 2)
            m_acquisition.RequestStop();
    });
    EXPECT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(sunk, (std::vector<std::int32_t>{30, 31}));
    EXPECT_EQ(m_acquisition.LastOutcome().End, TAcquireEnd::Stopped);
    EXPECT_EQ(m_acquisition.LastOutcome().Pages, 2);
    EXPECT_EQ(m_acquisition.LastOutcome().ConditionCode, 0);
    // Two MSG_ENDXFER calls for the two finished pages, then one MSG_RESET that drops the
    // transfers still pending. Equal open and close counts show the source was closed.
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER), 2);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET), 1);
    EXPECT_EQ(traceCount("Twain_XferReadyMulti, ending : stop requested"), 1);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS), dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS));

    // The request is spent: the next acquisition takes the whole batch.
    sunk.clear();
    // The same acquisition is reused. The four pages below show the earlier stop request no longer
    // applies.
    m_acquisition.SetPageSink(
        [&](imaging::TPageBitmap&& page, imaging::TImageParams&&) { sunk.push_back(page.Width()); });
    EXPECT_TRUE(m_acquisition.Acquire(false));
    EXPECT_EQ(sunk, (std::vector<std::int32_t>{30, 31, 32, 33}));
    EXPECT_EQ(m_acquisition.LastOutcome().End, TAcquireEnd::Complete);
}

TEST_F(AcquireOutcomeTest, StopBeforeTheSourceSpeaksDisablesIt)
{
    scanWidths({30});
    // MSG_NULL means the source sends no notice when enabled, so only the stop request ends the
    // wait.
    dsm().NoticeOnEnable = MSG_NULL;  // the source would make the loop wait
    // Asked before Acquire: the modal event loop sees the request, disables the source and never
    // asks for image info.
    m_acquisition.RequestStop();
    EXPECT_FALSE(m_acquisition.Acquire(false));
    EXPECT_EQ(m_acquisition.LastOutcome().End, TAcquireEnd::Stopped);
    EXPECT_EQ(m_acquisition.LastOutcome().Pages, 0);
    EXPECT_EQ(traceCount("Twain_ModalEventLoop : stop requested"), 1);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS), 1);
    EXPECT_EQ(dsm().CallCount(DG_IMAGE, DAT_IMAGEINFO, MSG_GET), 0);
}

}  // namespace
}  // namespace pagimo::twain::testing
