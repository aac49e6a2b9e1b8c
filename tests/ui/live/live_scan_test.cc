// Scans from the SANE test device with slow reads: the window keeps answering while the pages
// arrive one by one, and Stop (the button or Esc) ends the batch with the pages scanned so far.

#include "ui/live/latency_probe.h"
#include "ui/page_strip_view.h"
#include "ui/sane_fixture.h"

#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <semaphore>
#include <thread>

#include <time.h>

namespace pagimo::ui::testing {
namespace {

// The device waits this many microseconds after every buffer it hands over.
std::vector<std::pair<std::string, std::string>> slowReads(int microseconds) {
    return {{"read-delay false", "read-delay true"},
            {"read-delay-duration 1000", "read-delay-duration " + std::to_string(microseconds)}};
}
constexpr int kSlow = 100000;    // about a quarter of a second a page
constexpr int kSlower = 400000;  // about a second a page: time to stop while one is under way
constexpr int kResolution100 = 0;  // item of ppp
constexpr int kFeederPages = 10;   // the test device's feeder

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// The longest the program may keep the window's thread from its events during a batch. The
// sanitizers make the window's own work two to three times slower than the program a user runs.
#ifdef PAGIMO_SANITIZED
constexpr qint64 kLongestStall = 250;
#else
constexpr qint64 kLongestStall = 100;
#endif

// The probe itself sees a window thread that waits or works for a quarter of a second.
struct Hold {
    const char* name;
    std::function<void()> hold;
};

void PrintTo(const Hold& h, std::ostream* out) { *out << h.name; }

class LatencyProbeTest : public ::testing::TestWithParam<Hold> {};

TEST_P(LatencyProbeTest, SeesAWindowThreadThatDoesNotAnswer) {
    LatencyProbe probe([] { return true; });
    probe.start();
    QTimer::singleShot(50, GetParam().hold);
    waitUntil([] { return false; }, 1000);  // the event loop, for a second
    probe.stop();
    EXPECT_GE(probe.longestStall(), 200);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, LatencyProbeTest,
    ::testing::Values(Hold{"Waiting", [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }},
                      Hold{"Working",
                           [] {
                               // A quarter of a second of the thread's own processor time, however
                               // long a busy machine makes it take.
                               const auto used = [] {
                                   timespec now{};
                                   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                                   return now.tv_sec * 1000 + now.tv_nsec / 1000000;
                               };
                               const auto start = used();
                               volatile unsigned sink = 0;
                               while (used() - start < 250) sink = sink + 1;
                           }},
                      Hold{"Locked",
                           [] {
                               // waits for another thread, as on a lock it holds
                               std::binary_semaphore released(0);
                               std::thread other([&released] {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(250));
                                   released.release();
                               });
                               released.acquire();
                               other.join();
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

class LiveScan : public SaneWindowTest {
protected:
    void SetUp() override {
        SaneWindowTest::SetUp();
        useTestDevice(slowReads(readDelay()));
        startWindow();
        chooseTestDevice(kResolution100);
    }
    virtual int readDelay() const { return kSlow; }
    int stripRows() { return window().strip().model()->rowCount(); }
};

TEST_F(LiveScan, TheWindowAnswersWhileEachPageShowsAsItArrives) {
    LatencyProbe probe([this] { return form().Scanning(); });
    // Whether the scan was still under way when each page came into the strip.
    std::vector<bool> arrivedDuringScan;
    QObject::connect(window().strip().model(), &QAbstractItemModel::modelReset, [&] {
        while (arrivedDuringScan.size() < static_cast<std::size_t>(stripRows()))
            arrivedDuringScan.push_back(form().Scanning());
    });
    probe.start();

    click("num_scan_btn");
    ASSERT_TRUE(form().Scanning());
    EXPECT_EQ(window().widgetFor("num_scan_btn")->property("text").toString(), QString::fromUtf8("Arrêter"));
    ASSERT_TRUE(waitUntil([&] { return stripRows() >= 2; }, 60000));
    EXPECT_TRUE(form().Scanning());
    // The large view follows the newest page (nothing was selected).
    ASSERT_TRUE(form().ImageView1.HasImage());
    EXPECT_EQ(form().ImageView1.Image().Height(), pages().PageBitmap(stripRows() - 1)->Height());

    PaintCounter paints(window().centralWidget());
    window().resize(1100, 800);
    EXPECT_TRUE(waitUntil([&] { return paints.count > 0; }, 1000));
    EXPECT_TRUE(form().Scanning()) << "the resize was repainted only after the batch";
    EXPECT_EQ(window().size(), QSize(1100, 800));

    waitForScan();
    probe.stop();
    ASSERT_EQ(pages().PageCount(), kFeederPages);
    ASSERT_EQ(arrivedDuringScan.size(), static_cast<std::size_t>(kFeederPages));
    EXPECT_TRUE(std::all_of(arrivedDuringScan.begin(), arrivedDuringScan.end(), [](bool b) { return b; }));
    RecordProperty("longest_stall_ms", static_cast<int>(probe.longestStall()));
    std::cout << "longest stall of the window's thread: " << probe.longestStall() << " ms ("
              << probe.longestGap() << " ms between ticks)\n";
    EXPECT_LE(probe.longestStall(), kLongestStall)
        << "the window's thread stalled during the batch (" << probe.longestGap() << " ms between ticks)";
    EXPECT_EQ(window().widget<QProgressBar>("ProgressBar1")->value(), 0);
    EXPECT_EQ(form().num_statut.Caption(), "Pages reçues : 10");
    EXPECT_EQ(form().Memo1.Lines().back(), "Numérisation en cours...");
    EXPECT_EQ(form().num_scan_btn.Caption(), "Numériser");
}

enum class StopBy { Button, Escape };

class StopScan : public LiveScan, public ::testing::WithParamInterface<StopBy> {
protected:
    int readDelay() const override { return kSlower; }
};

// Stopped once the second page is in the strip, the batch ends after the third page when that
// one is under way, or at once when the stop comes before it starts.
TEST_P(StopScan, AfterThePageUnderWayKeepsThePagesAndASecondScanWorks) {
    click("num_scan_btn");
    ASSERT_TRUE(waitUntil([&] { return stripRows() >= 2; }, 60000));
    if (GetParam() == StopBy::Button)
        click("num_scan_btn");
    else
        QTest::keyClick(&window(), Qt::Key_Escape);
    waitForScan();

    const int kept = pages().PageCount();
    EXPECT_TRUE(kept == 2 || kept == 3) << kept << " pages kept";
    EXPECT_EQ(form().Memo1.Lines().back(),
              "Numérisation arrêtée par l'utilisateur, " + std::to_string(kept) + " pages conservées");
    EXPECT_TRUE(m_dialogs.empty()) << "a stop asked for is no fault to report";
    EXPECT_EQ(form().num_scan_btn.Caption(), "Numériser");

    click("num_scan_btn");
    waitForScan();
    EXPECT_EQ(pages().PageCount(), kept + kFeederPages);
    EXPECT_EQ(form().Memo1.Lines().back(), "Numérisation en cours...");
}

INSTANTIATE_TEST_SUITE_P(Ways, StopScan, ::testing::Values(StopBy::Button, StopBy::Escape),
                         [](const ::testing::TestParamInfo<StopBy>& info) {
                             return std::string(info.param == StopBy::Button ? "Button" : "Escape");
                         });

}  // namespace
}  // namespace pagimo::ui::testing
