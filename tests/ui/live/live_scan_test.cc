// Scans from the SANE test device with slow reads: the window keeps answering while the pages
// arrive one by one, and Stop (the button or Esc) ends the batch with the pages scanned so far.

#include "ui/page_strip_view.h"
#include "ui/sane_fixture.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <algorithm>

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
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (form().Scanning()) longestStall = std::max(longestStall, sinceTick.elapsed());
        sinceTick.restart();
    });
    // Whether the scan was still under way when each page came into the strip.
    std::vector<bool> arrivedDuringScan;
    QObject::connect(window().strip().model(), &QAbstractItemModel::modelReset, [&] {
        while (arrivedDuringScan.size() < static_cast<std::size_t>(stripRows()))
            arrivedDuringScan.push_back(form().Scanning());
    });
    sinceTick.start();
    probe.start();

    click("num_scan_btn");
    ASSERT_TRUE(form().Scanning());
    EXPECT_EQ(window().widgetFor("num_scan_btn")->property("text").toString(), QString::fromUtf8("Arrêter"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stripRows() >= 2; }, 60000));
    EXPECT_TRUE(form().Scanning());
    // The large view follows the newest page (nothing was selected).
    ASSERT_TRUE(form().ImageView1.HasImage());
    EXPECT_EQ(form().ImageView1.Image().Height(), pages().PageBitmap(stripRows() - 1)->Height());

    PaintCounter paints(window().centralWidget());
    window().resize(1100, 800);
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 1000));
    EXPECT_TRUE(form().Scanning()) << "the resize was repainted only after the batch";
    EXPECT_EQ(window().size(), QSize(1100, 800));

    waitForScan();
    probe.stop();
    ASSERT_EQ(pages().PageCount(), kFeederPages);
    ASSERT_EQ(arrivedDuringScan.size(), static_cast<std::size_t>(kFeederPages));
    EXPECT_TRUE(std::all_of(arrivedDuringScan.begin(), arrivedDuringScan.end(), [](bool b) { return b; }));
    EXPECT_LE(longestStall, 100) << "the window's thread stalled during the batch";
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

// Stopped while the third page is under way (the second has just come into the strip), the
// batch ends once that page is in.
TEST_P(StopScan, AfterThePageUnderWayKeepsThePagesAndASecondScanWorks) {
    click("num_scan_btn");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stripRows() >= 2; }, 60000));
    if (GetParam() == StopBy::Button)
        click("num_scan_btn");
    else
        QTest::keyClick(&window(), Qt::Key_Escape);
    waitForScan();

    EXPECT_EQ(pages().PageCount(), 3);
    EXPECT_EQ(form().Memo1.Lines().back(), "Numérisation arrêtée par l'utilisateur, 3 pages conservées");
    EXPECT_TRUE(m_dialogs.empty()) << "a stop asked for is no fault to report";
    EXPECT_EQ(form().num_scan_btn.Caption(), "Numériser");

    click("num_scan_btn");
    waitForScan();
    EXPECT_EQ(pages().PageCount(), 3 + kFeederPages);
    EXPECT_EQ(form().Memo1.Lines().back(), "Numérisation en cours...");
}

INSTANTIATE_TEST_SUITE_P(Ways, StopScan, ::testing::Values(StopBy::Button, StopBy::Escape),
                         [](const ::testing::TestParamInfo<StopBy>& info) {
                             return std::string(info.param == StopBy::Button ? "Button" : "Escape");
                         });

}  // namespace
}  // namespace pagimo::ui::testing
