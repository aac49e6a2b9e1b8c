// Whole acquisitions through the application's TWAIN layer with the drivers in the driver host
// and a fake SANE library in it whose device hangs or crashes on command. A fault ends the batch
// with the pages before it kept and the driver's condition recorded; the host leaves no process
// and no descriptor behind, and the next acquisition runs on a fresh one.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "dsm_client.h"
#include "imaging/page_strip_io.h"
#include "sanedsm/fake_backend/fake_pixel.h"
#include "sanedsm/process_census.h"
#include "sanedsm/sane_test_env.h"
#include "twain/acquire.h"
#include "twain/twain_params.h"

namespace pagimo::sanedsm::testing {
namespace {

using namespace twain;

constexpr int kFeederPages = 5;  // the fake device's
constexpr int kPageSide = 50;    // one inch at 50 dpi

struct Batch {
    bool acquired = false;
    int pages = 0;
    int condition = 0;
    std::string conditionText;
    int wrongPixels = 0;  // of the pages kept, against the fake device's pattern
};

class DriverHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        useProjectSaneConfig();
        setenv("PAGIMO_TWAIN_DSM", libraryPath().c_str(), 1);
        setenv("PAGIMO_SANE_LIBRARY", PAGIMO_FAKE_SANE, 1);
        setenv("PAGIMO_DRIVER_TIMEOUT", "1", 1);
    }
    void TearDown() override {
        for (const char* name : {"PAGIMO_TWAIN_DSM", "PAGIMO_SANE_LIBRARY", "PAGIMO_DRIVER_TIMEOUT", "PAGIMO_FAKE_SANE_FAULT"})
            unsetenv(name);
    }

    // The whole feeder, grey at 50 dpi, one inch square, with the driver fault `fault` ("": none).
    static Batch acquire(const char* fault) {
        imaging::TPageStripIO io;
        TStripAcquisition acquisition(io);
        TTwainParams& p = acquisition.TwainParams();
        unsetenv("PAGIMO_FAKE_SANE_FAULT");
        EXPECT_TRUE(p.SelectSource("fault-tester"));
        p.ShowDialog = false;
        p.PixelType().SetCurrent(TWPT_GRAY);
        p.XResolution().SetCurrent(kPageSide);
        p.YResolution().SetCurrent(kPageSide);
        p.SetFeederEnabled(true);
        p.SetXferCount(kAllAvailablePages);
        p.SetUseAcquireFrame(true);
        p.SetAcquireFrame(TAcquireFrame{0, 0, 1, 1});
        setenv("PAGIMO_FAKE_SANE_FAULT", fault, 1);
        Batch batch;
        batch.acquired = acquisition.Acquire(true);
        batch.pages = io.Pages().PageCount();
        batch.condition = p.LastConditionCode;
        batch.conditionText = p.LastConditionText;
        for (int i = 0; i < batch.pages; ++i) {
            const auto page = io.Pages().PageBitmap(i);
            if (page->Width() != kPageSide || page->Height() != kPageSide) {
                ++batch.wrongPixels;
                continue;
            }
            // Grey pages arrive as RGB triples of the grey level.
            for (int y = 0; y < kPageSide; ++y)
                for (int x = 0; x < kPageSide; ++x)
                    batch.wrongPixels += page->Scanline(y)[3 * x] != fakePixel(i + 1, y, x);
        }
        return batch;
    }
};

TEST_F(DriverHostTest, DriverFaultsEndTheBatchKeepingThePagesBefore) {
    struct Case {
        const char* fault;
        int keptPages;
        int condition;
    };
    for (const Case c : {Case{"", kFeederPages, TWCC_SUCCESS},
                         Case{"hang-read:3", 2, TWCC_PAGIMO_DRIVERHUNG},
                         Case{"crash-read:3", 2, TWCC_PAGIMO_DRIVERENDED},
                         Case{"hang-start:1", 0, TWCC_PAGIMO_DRIVERHUNG},
                         Case{"crash-start:2", 1, TWCC_PAGIMO_DRIVERENDED},
                         Case{"hang-read:1", 0, TWCC_PAGIMO_DRIVERHUNG},
                         Case{"crash-open", 0, TWCC_PAGIMO_DRIVERENDED}}) {
        SCOPED_TRACE(*c.fault ? c.fault : "no fault");
        const int fds = openFdCount();
        const Batch batch = acquire(c.fault);
        EXPECT_EQ(batch.acquired, c.keptPages > 0);
        EXPECT_EQ(batch.pages, c.keptPages);
        if (c.condition != TWCC_SUCCESS) {
            EXPECT_EQ(batch.condition, c.condition);
            EXPECT_EQ(batch.conditionText.rfind("Scanner driver ", 0), 0u) << batch.conditionText;
        } else {  // a whole batch may still record an unsupported capability, never a driver fault
            EXPECT_TRUE(batch.condition != TWCC_PAGIMO_DRIVERHUNG && batch.condition != TWCC_PAGIMO_DRIVERENDED);
        }
        EXPECT_EQ(batch.wrongPixels, 0);
        EXPECT_EQ(childProcessCount(), 0);  // every host killed or ended, and reaped
        EXPECT_EQ(openFdCount(), fds);
    }
}

TEST_F(DriverHostTest, AfterAFaultTheNextAcquisitionRunsOnAFreshHost) {
    const Batch hung = acquire("hang-read:2");
    EXPECT_EQ(hung.pages, 1);
    EXPECT_EQ(hung.condition, TWCC_PAGIMO_DRIVERHUNG);
    const Batch next = acquire("");
    EXPECT_TRUE(next.acquired);
    EXPECT_EQ(next.pages, kFeederPages);
    EXPECT_EQ(next.wrongPixels, 0);
}

TEST_F(DriverHostTest, AHungExitDoesNotHoldTheEndOfTheBatch) {
    // Calls may take half a minute, yet the close waits only its short while for sane_exit.
    setenv("PAGIMO_DRIVER_TIMEOUT", "30", 1);
    const auto started = std::chrono::steady_clock::now();
    const Batch batch = acquire("hang-exit");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(batch.acquired);
    EXPECT_EQ(batch.pages, kFeederPages);
    EXPECT_EQ(batch.wrongPixels, 0);
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(childProcessCount(), 0);
}

}  // namespace
}  // namespace pagimo::sanedsm::testing
