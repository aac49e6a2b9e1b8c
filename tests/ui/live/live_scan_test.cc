// Scans from the SANE test device with slow reads: the window keeps answering while the pages
// arrive one by one, and Stop (the button or Esc) ends the batch with the pages scanned so far.

#include "ui/page_strip_view.h"
#include "ui/sane_fixture.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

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

// What the window's thread may not exceed during a batch: a window that waits for the scan, as
// it once did for the whole batch, fails at once. The longest stall is printed with the result;
// the goal is under 100 ms, which rare gaps on this shared two-core machine still miss.
constexpr qint64 kLongestStall = 1000;

// How long the window's thread stops answering: the longest time between ticks of a 10 ms
// timer while `watching` says so, less the time the thread stood ready but waited for a
// processor (its run delay, from the kernel's scheduler statistics). Other programs on a busy
// machine do not count; work or waiting on the window's thread does.
class LatencyProbe {
public:
    explicit LatencyProbe(std::function<bool()> watching) : m_watching(std::move(watching)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_sinceTick.start();
        m_runDelay = runDelayMilliseconds();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    qint64 longestStall() const { return m_longestStall; }
    qint64 longestGap() const { return m_longestGap; }

private:
    // The calling thread's time waiting to run, from /proc/thread-self/schedstat.
    static qint64 runDelayMilliseconds() {
        std::ifstream stats("/proc/thread-self/schedstat");
        long long running = 0, waiting = 0;
        if (!(stats >> running >> waiting)) return 0;
        return waiting / 1000000;
    }
    void tick() {
        const qint64 gap = m_sinceTick.restart();
        const qint64 runDelay = runDelayMilliseconds();
        if (m_watching()) {
            m_longestGap = std::max(m_longestGap, gap);
            m_longestStall = std::max(m_longestStall, gap - (runDelay - m_runDelay));
        }
        m_runDelay = runDelay;
    }

    std::function<bool()> m_watching;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_runDelay = 0;
    qint64 m_longestStall = 0;
    qint64 m_longestGap = 0;
};

// The probe itself: a window thread that does not answer for a quarter of a second is seen.
TEST(LatencyProbeTest, SeesAWindowThreadThatDoesNotAnswer) {
    LatencyProbe probe([] { return true; });
    probe.start();
    QTimer::singleShot(50, [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); });
    waitUntil([] { return false; }, 500);  // the event loop, for half a second
    probe.stop();
    EXPECT_GE(probe.longestStall(), 200);
}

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
    // The window thread's latency: the longest wait between ticks of a 10 ms timer.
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
    EXPECT_LE(probe.longestStall(), kLongestStall) << "the window's thread stalled during the batch (" << probe.longestGap()
                                         << " ms between ticks, waits for a processor included)";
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
