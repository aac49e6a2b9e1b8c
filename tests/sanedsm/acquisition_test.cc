// Whole acquisitions through the application's TWAIN layer (TPageStripIO's acquisition) with
// this library as the source manager and the SANE test device as the scanner. Reference pictures
// come from scanimage, an independent SANE front end, scanning the same area.

#include <gtest/gtest.h>

#include <sane/sane.h>

#include <cstdlib>
#include <locale>
#include <sstream>

#include "dsm_client.h"
#include "imaging/page_strip_io.h"
#include "sane_fault_injection.h"
#include "sanedsm/sane_test_env.h"
#include "support/scan_thread.h"
#include "support/temp_dir.h"
#include "twain/acquire.h"
#include "twain/twain_params.h"

namespace pagimo::sanedsm::testing {
namespace {

using namespace twain;
using imaging::TPageBitmap;

// Millimetres in an inch; scanimage takes its scan area in millimetres while the frames here are
// in inches.
constexpr double kMillimetresPerInch = 25.4;

// A PNM picture as scanimage writes it.
struct Pnm {
    char kind = 0;  // '4' bitmap (1 = black), '5' grey, '6' colour
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;
    // Bytes in one row: P4 packs eight pixels to a byte, rounded up, so 300 pixels take 38 bytes;
    // P5 takes one byte a pixel and P6 three.
    std::size_t rowBytes() const { return kind == '4' ? (width + 7) / 8 : kind == '5' ? width : 3 * width; }
};

Pnm parsePnm(const std::string& bytes) {
    Pnm pnm;
    std::size_t at = 0;
    // Each call skips blanks and '#' comments up to the end of their line, then returns the run of
    // characters up to the next blank.
    auto token = [&]() {
        while (at < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                at = bytes.find('\n', at);
            else
                ++at;
        }
        const std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        return bytes.substr(start, at - start);
    };
    const std::string magic = token();
    // Anything that does not start with a two-character P magic gives an empty Pnm whose kind
    // stays 0, which the tests' kind checks then reject.
    if (magic.size() != 2 || magic[0] != 'P')
        return pnm;
    pnm.kind = magic[1];
    pnm.width = std::stoi(token());
    pnm.height = std::stoi(token());
    if (pnm.kind != '4')
        token();  // maximum value
    ++at;         // the single blank before the data
    // The data is everything after the header; std::min keeps the start inside the string when the
    // header runs to its end.
    pnm.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())), bytes.end());
    return pnm;
}

std::string number(double value) {
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point whatever the machine's language, and fixed
    // notation with six places turns 50.8 into 50.800000 for scanimage's arguments.
    out.imbue(std::locale::classic());
    out.precision(6);
    out << std::fixed << value;
    return out.str();
}

// What scanimage scans of the test device with these options, over the area the library sets
// for a frame of `widthInches` x `heightInches` at `dpi` (a quarter pixel beyond the edges).
Pnm scanimageReference(const std::string& options, double widthInches, double heightInches, int dpi) {
    pagimo::testing::TempDir dir;
    // A quarter pixel in millimetres: at 150 dpi that is 0.25 * 25.4 / 150, about 0.0423 mm, so a
    // 2-inch width is passed as 50.842333.
    const double nudge = 0.25 * kMillimetresPerInch / dpi;
    // Error output is discarded; the exit status is checked below, and the command is printed when
    // it fails.
    const std::string command = "scanimage -d test:0 --format=pnm --resolution " + std::to_string(dpi) + " -l 0 -t 0 -x " +
                                number(widthInches * kMillimetresPerInch + nudge) + " -y " +
                                number(heightInches * kMillimetresPerInch + nudge) + " " + options + " > " +
                                dir.file("reference.pnm") + " 2>/dev/null";
    EXPECT_EQ(pagimo::testing::runCommand(command), 0) << command;
    const std::string bytes = pagimo::testing::readFile(dir.file("reference.pnm"));
    EXPECT_FALSE(bytes.empty()) << command;
    return parsePnm(bytes);
}

// Reads bit x of row y, most significant bit first. In the page bitmap a set bit is white, the
// opposite of PNM P4, where a set bit is black.
bool isWhite(const TPageBitmap& page, int x, int y) { return (page.Scanline(y)[x / 8] >> (7 - x % 8)) & 1; }

class AcquisitionTest : public ::testing::Test {
protected:
    // Each test points PAGIMO_TWAIN_DSM at the library under test and selects the frontend-tester
    // source with no dialog and no progress indicators; TearDown removes the variable so it does
    // not reach later tests.
    void SetUp() override {
        useProjectSaneConfig();
        setenv("PAGIMO_TWAIN_DSM", libraryPath().c_str(), 1);
        ASSERT_TRUE(params().SelectSource("frontend-tester"));
        params().ShowDialog = false;
        params().SetProgressIndicators(false);
    }
    void TearDown() override {
        unsetenv("PAGIMO_TWAIN_DSM");
    }

    TTwainParams& params() { return m_acquisition.TwainParams(); }

    // The workstation's settings: pixel type, resolution, then either a standard size or a
    // frame from the top left corner; the test device's own options travel as source settings.
    void choose(TW_UINT16 pixelType, double dpi, std::vector<DeviceOption> deviceOptions, bool feeder = false) {
        // These three come first in the list; a test that needs another value, as the slow-read
        // test does with read-delay, lists the option again after them.
        deviceOptions.insert(deviceOptions.begin(), {{"read-return-value", 's', "Default"},
                                                     {"hand-scanner", 'b', "0"},
                                                     {"read-delay", 'b', "0"}});
        params().SourceSettingsData = deviceOptionsBlock(deviceOptions);
        params().PixelType().SetCurrent(pixelType);
        params().XResolution().SetCurrent(dpi);
        params().YResolution().SetCurrent(dpi);
        params().SetFeederEnabled(feeder);
        // kAllAvailablePages asks for every page the source has; a test that wants fewer sets its
        // own count afterwards.
        params().SetXferCount(kAllAvailablePages);
    }
    void useFrame(double widthInches, double heightInches) {
        params().SetUseAcquireFrame(true);
        params().SetAcquireFrame(TAcquireFrame{0, 0, widthInches, heightInches});
    }

    bool acquire() {
        // Every progress percentage is kept in order, so tests can check the reports between page
        // starts and the final 100.
        m_io.OnProgress = [this](void*, int percent) { m_progress.push_back(percent); };
        return m_acquisition.Acquire(true);
    }
    int pageCount() { return m_io.Pages().PageCount(); }
    std::shared_ptr<const TPageBitmap> page(int i) { return m_io.Pages().PageBitmap(i); }

    imaging::TPageStripIO m_io;
    // Declared after m_io because it is built with a reference to it, and members are constructed
    // in declaration order.
    TStripAcquisition m_acquisition{m_io};
    std::vector<int> m_progress;
};

TEST_F(AcquisitionTest, FeederBatchOfTenColourPagesAt150Dpi) {
    params().ShowDialog = true;  // no dialog of its own: the source scans as without one
    choose(TWPT_RGB, 150, {{"test-picture", 's', "Color pattern"}}, true);
    useFrame(2, 3);
    ASSERT_TRUE(acquire());
    ASSERT_EQ(pageCount(), 10);
    EXPECT_EQ(m_acquisition.LastOutcome().End, TAcquireEnd::Complete);  // the feeder ran empty
    EXPECT_EQ(m_acquisition.LastOutcome().Pages, 10);
    const Pnm reference = scanimageReference("--mode Color --test-picture 'Color pattern'", 2, 3, 150);
    ASSERT_EQ(reference.kind, '6');
    for (int i = 0; i < pageCount(); ++i) {
        SCOPED_TRACE(i);
        const auto bitmap = page(i);
        ASSERT_EQ(bitmap->Width(), 300);
        ASSERT_EQ(bitmap->Height(), 450);
        ASSERT_EQ(bitmap->PixelFormat(), imaging::pf24RGB);
        EXPECT_EQ(m_io.Pages().PageParams(i).DpiX, 150);
        EXPECT_EQ(m_io.Pages().PageParams(i).DpiY, 150);
        // Every page is checked for size and resolution; only the first and the last are compared
        // with the reference pixel by pixel.
        if (i != 0 && i != 9)
            continue;
        ASSERT_EQ(reference.width, 300);
        ASSERT_EQ(reference.height, 450);
        int differences = 0;
        for (int y = 0; y < 450; ++y)
            for (int x = 0; x < 300; ++x)
                for (int c = 0; c < 3; ++c)
                    differences += bitmap->Scanline(y)[3 * x + c] != reference.data[(y * 300 + x) * 3 + (2 - c)];
        EXPECT_EQ(differences, 0);
    }
}

// Runs once for each test picture named in INSTANTIATE_TEST_SUITE_P; GetParam() gives the device's
// test-picture value.
class BlackAndWhiteTest : public AcquisitionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BlackAndWhiteTest, OneBitPagesCarryTheDevicesBits) {
    choose(TWPT_BW, 300, {{"test-picture", 's', GetParam()}});
    // A frame of 1 by 1.5 inches at 300 dpi is 300 by 450 pixels.
    useFrame(1, 1.5);
    ASSERT_TRUE(acquire());
    ASSERT_EQ(pageCount(), 1);
    const auto bitmap = page(0);
    ASSERT_EQ(bitmap->PixelFormat(), imaging::pf1g);
    ASSERT_EQ(bitmap->Width(), 300);
    ASSERT_EQ(bitmap->Height(), 450);
    const Pnm reference =
        scanimageReference(std::string("--mode Gray --depth 1 --test-picture '") + GetParam() + "'", 1, 1.5, 300);
    ASSERT_EQ(reference.kind, '4');
    ASSERT_EQ(reference.width, 300);
    ASSERT_EQ(reference.height, 450);
    int differences = 0, white = 0;
    for (int y = 0; y < 450; ++y) {
        for (int x = 0; x < 300; ++x) {
            const bool referenceBlack = (reference.data[y * reference.rowBytes() + x / 8] >> (7 - x % 8)) & 1;
            // A difference is a page pixel that is white where the reference is black, or black
            // where it is white.
            differences += isWhite(*bitmap, x, y) == referenceBlack;
            white += isWhite(*bitmap, x, y);
        }
    }
    EXPECT_EQ(differences, 0);
    const std::string picture = GetParam();
    // Bounds on the white count: Solid white needs all 135000 pixels white, Solid black needs
    // none, and Grid needs between 1 and 134999, so both colours appear.
    const int expectedWhiteLow = picture == "Solid white" ? 300 * 450 : picture == "Grid" ? 1 : 0;
    const int expectedWhiteHigh = picture == "Solid black" ? 0 : picture == "Grid" ? 300 * 450 - 1 : 300 * 450;
    EXPECT_GE(white, expectedWhiteLow);
    EXPECT_LE(white, expectedWhiteHigh);
}

INSTANTIATE_TEST_SUITE_P(Pictures, BlackAndWhiteTest, ::testing::Values("Solid black", "Solid white", "Grid"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so spaces
                             // are removed: "Solid black" becomes "Solidblack".
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

TEST_F(AcquisitionTest, PaperSizesAt300DpiGiveTheExactPixelCounts) {
    struct Case {
        TW_UINT16 size;
        int width;
        int height;
    };
    // US Letter is 8.5 by 11 inches and US Legal 8.5 by 14, so at 300 dpi they give 2550 by 3300
    // and 2550 by 4200 pixels.
    for (const Case c : {Case{TWSS_USLETTER, 2550, 3300}, Case{TWSS_USLEGAL, 2550, 4200}}) {
        SCOPED_TRACE(c.size);
        // A new strip store and acquisition for each size, so no page or setting from the previous
        // case carries over.
        imaging::TPageStripIO io;
        TStripAcquisition acquisition(io);
        TTwainParams& p = acquisition.TwainParams();
        ASSERT_TRUE(p.SelectSource("frontend-tester"));
        p.ShowDialog = false;
        p.SourceSettingsData = deviceOptionsBlock({{"test-picture", 's', "Solid white"}, {"hand-scanner", 'b', "0"}});
        p.PixelType().SetCurrent(TWPT_BW);
        p.XResolution().SetCurrent(300);
        p.YResolution().SetCurrent(300);
        // No acquire frame is set here, so the page size comes from the chosen standard size.
        p.SupportedSizes().SetCurrent(c.size);
        p.SetFeederEnabled(false);
        ASSERT_TRUE(acquisition.Acquire(true));
        ASSERT_EQ(io.Pages().PageCount(), 1);
        EXPECT_EQ(io.Pages().PageBitmap(0)->Width(), c.width);
        EXPECT_EQ(io.Pages().PageBitmap(0)->Height(), c.height);
        EXPECT_EQ(io.Pages().PageParams(0).DpiX, 300);
    }
}

TEST_F(AcquisitionTest, UnknownPageLengthDeliversTheRowsReceived) {
    choose(TWPT_GRAY, 50, {{"test-picture", 's', "Grid"}});
    // With the page length unknown, the page must end where the device's data ends; the reference
    // is scanimage's scan with the test device's hand-scanner option on.
    params().UndefinedImageSize = true;
    useFrame(2, 3);
    ASSERT_TRUE(acquire());
    ASSERT_EQ(pageCount(), 1);
    const Pnm reference = scanimageReference("--mode Gray --hand-scanner=yes --test-picture Grid", 2, 3, 50);
    ASSERT_EQ(reference.kind, '5');
    const auto bitmap = page(0);
    EXPECT_EQ(bitmap->Width(), reference.width);
    EXPECT_EQ(bitmap->Height(), reference.height);
    // At least one row must have arrived. The loops below compare only the overlap of the two
    // pictures, so a size mismatch already reported cannot read past either one.
    EXPECT_GT(bitmap->Height(), 0);
    // Grey pages arrive as RGB triples of the grey level.
    for (int y = 0; y < std::min(bitmap->Height(), reference.height); ++y)
        for (int x = 0; x < std::min(bitmap->Width(), reference.width); ++x)
            ASSERT_EQ(bitmap->Scanline(y)[3 * x], reference.data[y * reference.width + x]) << x << "," << y;
}

TEST_F(AcquisitionTest, DeviceFaultsEndTheBatchKeepingThePagesBefore) {
    struct Case {
        const char* status;
        int atPage;
        int keptPages;
        int condition;
        TAcquireEnd end;
        SANE_Status startStatus = SANE_STATUS_GOOD;  // the fault comes from sane_start itself
        bool atEndOfFrame = false;  // the fault comes with the end of the page's frame
    };
    constexpr TAcquireEnd kFault = TAcquireEnd::DeviceFault;
    // Each case gives the status to inject, the page it strikes at, the pages kept, the condition
    // code expected and how the batch ends.
    for (const Case c : {Case{"SANE_STATUS_JAMMED", 3, 2, TWCC_PAPERJAM, kFault},
                         Case{"SANE_STATUS_NO_DOCS", 3, 2, TWCC_NOMEDIA, kFault},
                         Case{"SANE_STATUS_IO_ERROR", 3, 2, TWCC_CHECKDEVICEONLINE, kFault},
                         Case{"SANE_STATUS_JAMMED", 1, 0, TWCC_PAPERJAM, kFault},
                         // The page ends before its first row: a fault, not a white page.
                         Case{"SANE_STATUS_EOF", 3, 2, TWCC_PAGIMO_NODATA, kFault},
                         Case{"SANE_STATUS_EOF", 1, 0, TWCC_PAGIMO_NODATA, kFault},
                         Case{"jam at start", 3, 2, TWCC_PAPERJAM, kFault, SANE_STATUS_JAMMED},
                         Case{"cover open at start", 1, 0, TWCC_INTERLOCK, TAcquireEnd::NotStarted,
                              SANE_STATUS_COVER_OPEN},
                         // An empty feeder refuses to be enabled.
                         Case{"no documents at start", 1, 0, TWCC_NOMEDIA, TAcquireEnd::NotStarted,
                              SANE_STATUS_NO_DOCS},
                         // The page itself arrived whole, so it is kept; the fault ends the batch.
                         Case{"jam at end of frame", 3, 3, TWCC_PAPERJAM, kFault, SANE_STATUS_GOOD, true}}) {
        SCOPED_TRACE(std::string(c.status) + " at page " + std::to_string(c.atPage));
        imaging::TPageStripIO io;
        TStripAcquisition acquisition(io);
        TTwainParams& p = acquisition.TwainParams();
        ASSERT_TRUE(p.SelectSource("frontend-tester"));
        p.ShowDialog = false;
        p.SourceSettingsData = deviceOptionsBlock({{"read-return-value", 's', "Default"}, {"hand-scanner", 'b', "0"}});
        p.PixelType().SetCurrent(TWPT_GRAY);
        p.XResolution().SetCurrent(50);
        p.YResolution().SetCurrent(50);
        p.SetFeederEnabled(true);
        p.SetXferCount(kAllAvailablePages);
        p.SetUseAcquireFrame(true);
        p.SetAcquireFrame(TAcquireFrame{0, 0, 1, 1});
        // An end-of-frame case jams once page atPage's data is in. Otherwise the fault strikes
        // page atPage, and the status text is emptied when sane_start itself is to fail, so that
        // text then only names the case.
        const FaultInjection injection(c.atEndOfFrame ? FaultPlan{0, "", 0, c.atPage, SANE_STATUS_JAMMED}
                                                      : FaultPlan{c.atPage, c.startStatus ? "" : c.status, c.startStatus});
        // Acquire reports success exactly when a page was kept: a jam at page 3 keeps 2 pages and
        // returns true, while a jam at page 1 keeps none and returns false.
        EXPECT_EQ(acquisition.Acquire(true), c.keptPages > 0);
        EXPECT_EQ(io.Pages().PageCount(), c.keptPages);
        EXPECT_EQ(p.LastConditionCode, c.condition);
        EXPECT_EQ(injection.starts(), c.atPage);  // nothing started after the fault
        const TAcquireOutcome& outcome = acquisition.LastOutcome();
        EXPECT_EQ(outcome.End, c.end);
        EXPECT_EQ(outcome.Pages, c.keptPages);
        EXPECT_EQ(outcome.ConditionCode, c.condition);
        EXPECT_EQ(outcome.ConditionText, ConditionMessage(c.condition));
    }
}

// The device's reader keeps writing the page nobody reads: every batch must still end, whole
// and at once, and the next one start on a device in order.
TEST_F(AcquisitionTest, PagesWithNoDataEndEveryBatchOfManyCleanly) {
    // All batches run on the same fixture, so the device and the acquisition must be back in order
    // after each fault for the next batch to work.
    constexpr int kBatches = 12;
    for (int batch = 0; batch < kBatches; ++batch) {
        // The faulty page cycles 1, 2, 3 and the pixel type alternates between grey and RGB, so
        // batch index 4 is grey with no data at page 2.
        const int atPage = 1 + batch % 3;
        SCOPED_TRACE("batch " + std::to_string(batch + 1) + ", no data at page " + std::to_string(atPage));
        choose(batch % 2 == 0 ? TWPT_GRAY : TWPT_RGB, 50, {}, true);
        useFrame(2, 2);
        // Pages pile up in m_io across batches, so each batch counts only the pages it added,
        // which must be atPage - 1.
        const int before = pageCount();
        const FaultInjection injection(FaultPlan{atPage, "SANE_STATUS_EOF", 0});
        acquire();
        EXPECT_EQ(pageCount() - before, atPage - 1);
        EXPECT_EQ(m_acquisition.LastOutcome().ConditionCode, TWCC_PAGIMO_NODATA);
        EXPECT_EQ(injection.starts(), atPage);
    }
}

TEST_F(AcquisitionTest, SlowReadsStillDeliverEveryPageWithProgress) {
    // The device waits 50 ms after each buffer it fills: about 0.4 s a page.
    choose(TWPT_GRAY, 300, {{"test-picture", 's', "Grid"}, {"read-delay", 'b', "1"}, {"read-delay-duration", 'i', "50000"}},
           true);
    // Three pages of the feeder; a frame of 2 by 2 inches at 300 dpi gives 600 by 600 pixels.
    params().SetXferCount(3);
    useFrame(2, 2);
    ASSERT_TRUE(acquire());
    ASSERT_EQ(pageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page(i)->Width(), 600);
        EXPECT_EQ(page(i)->Height(), 600);
    }
    // A slow device still hands over strips as they come: progress within every page, then the
    // final 100 of the acquisition.
    ASSERT_GE(m_progress.size(), 4u);
    EXPECT_EQ(m_progress.back(), 100);
    // Reports strictly between 0 and 100 are counted; three pages need at least three of them.
    const long within = std::count_if(m_progress.begin(), m_progress.end(), [](int p) { return p > 0 && p < 100; });
    EXPECT_GE(within, 3);
}

// Live scanning: the acquisition on a scan thread, pages handed to this thread as they come.
TEST_F(AcquisitionTest, ScanThreadStoppedAfterTheThirdPageKeepsThreeAndTheNextBatchIsWhole) {
    choose(TWPT_GRAY, 50, {{"test-picture", 's', "Grid"}}, true);
    useFrame(1, 1);
    pagimo::testing::ScanThreadRun run;
    // The callback gets a zero-based index, so index 2 is the third page, and the stop is
    // requested from there.
    EXPECT_TRUE(run.run(m_acquisition, [&](int index, const pagimo::testing::ScannedPage&) {
        if (index == 2)
            m_acquisition.RequestStop();
    }));
    ASSERT_EQ(run.pages().size(), 3u);
    for (const pagimo::testing::ScannedPage& page : run.pages()) {
        EXPECT_TRUE(page.OnScanThread);
        EXPECT_EQ(page.Bitmap.Width(), 50);
        EXPECT_EQ(page.Bitmap.Height(), 50);
        EXPECT_EQ(page.Params.Width, 50);
        EXPECT_EQ(page.Params.DpiY, 50);
        EXPECT_EQ(page.Params.BitsPerSample, 8);
        EXPECT_EQ(page.Params.SamplesPerPixel, 1);
    }
    EXPECT_EQ(m_acquisition.LastOutcome().End, TAcquireEnd::Stopped);
    EXPECT_EQ(m_acquisition.LastOutcome().Pages, 3);
    // The pages went to the run's callback; none went into m_io's page store.
    EXPECT_EQ(pageCount(), 0);

    // This run has no callback and is not stopped, which shows the earlier stop does not carry
    // over to the next batch.
    EXPECT_TRUE(run.run(m_acquisition));
    EXPECT_EQ(run.pages().size(), 10u);  // the whole feeder
    EXPECT_EQ(m_acquisition.LastOutcome().End, TAcquireEnd::Complete);
}

// The capability report's questions, answered as the test device allows.
TEST_F(AcquisitionTest, CapabilityReportAsTheDeviceAllows) {
    struct Case {
        TW_UINT16 cap;
        bool supported;
    };
    for (const Case c : {Case{ACAP_XFERMECH, false}, Case{CAP_AUTOFEED, true}, Case{CAP_AUTOSCAN, true},
                         Case{CAP_DUPLEX, true}, Case{CAP_DUPLEXENABLED, false}, Case{CAP_MAXBATCHBUFFERS, false},
                         Case{CAP_PAGEMULTIPLEACQUIRE, false}, Case{CAP_PAPERDETECTABLE, true},
                         Case{ICAP_AUTOMATICBORDERDETECTION, false}, Case{ICAP_AUTOMATICROTATE, false},
                         Case{ICAP_UNDEFINEDIMAGESIZE, true}, Case{ICAP_AUTODISCARDBLANKPAGES, false}}) {
        EXPECT_EQ(params().SupportsCapability(c.cap), c.supported) << c.cap;
    }
    // And what the parameter set read from it.
    EXPECT_FALSE(params().DuplexSupported());
    // 360 mm expressed in inches, about 14.17.
    EXPECT_NEAR(params().PhysicalHeight(), 360 / kMillimetresPerInch, 1e-3);
    EXPECT_EQ(params().XResolution().RangeMax(), 1200.0);
    EXPECT_EQ(params().PixelType().Count(), 3);
}

}  // namespace
}  // namespace pagimo::sanedsm::testing
