// The dialog as a source drives it from its own thread: every call lands on the GUI thread in
// the order made, the window opens shown and not modal, and once the source has closed it no
// request of the window reaches the source.

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "sanedsm/dialog/panel_builder.h"
#include "sanedsm/dialog/qt_source_dialog.h"

namespace pagimo::sanedsm::dialog::testing {
namespace {

// One platform name passed to platformShowsWindows, with the answer the test expects for it.
struct PlatformCase {
    const char* name;
    bool showsWindows;
};

// gtest prints a parameter through this, so each case is shown by its platform name.
void PrintTo(const PlatformCase& c, std::ostream* out) { *out << c.name; }

class DisplayRule : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(DisplayRule, OnlyPlatformsThatReachAScreen) {
    EXPECT_EQ(platformShowsWindows(QString::fromUtf8(GetParam().name)), GetParam().showsWindows);
}

// Only the platforms that draw on a screen (xcb, wayland, eglfs) are expected to show windows;
// offscreen and minimal are not.
INSTANTIATE_TEST_SUITE_P(Platforms, DisplayRule,
                         ::testing::Values(PlatformCase{"xcb", true}, PlatformCase{"wayland", true},
                                           PlatformCase{"eglfs", true}, PlatformCase{"offscreen", false},
                                           PlatformCase{"minimal", false}),
                         CaseName());

TEST(DisplayRule, NoPlatformNameNoScreen) { EXPECT_FALSE(platformShowsWindows(QString())); }

// The test binary is expected to run on the offscreen platform, and there displayAvailable() must
// report no display.
TEST(DisplayRule, NoDialogOnTheOffscreenPlatform) {
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_FALSE(displayAvailable());
}

// Collects every top-level OptionDialog, shown or hidden, so tests can count the windows a source
// has opened and check that closed ones are gone.
std::vector<OptionDialog*> openDialogs() {
    std::vector<OptionDialog*> found;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<OptionDialog*>(window))
            found.push_back(dialog);
    return found;
}

// What the dialog asked, from whichever thread.
struct Asked {
    // The request callback may run on the GUI thread while the test thread reads, so both sides go
    // through this mutex.
    std::mutex mutex;
    std::vector<DialogRequest::Kind> kinds;

    // The callback captures this, so the Asked object must outlive the dialog that calls it.
    DialogRequests requests() {
        return [this](DialogRequest request) {
            const std::lock_guard lock(mutex);
            kinds.push_back(request.kind);
        };
    }
    std::size_t count() {
        const std::lock_guard lock(mutex);
        return kinds.size();
    }
};

OptionPanel panelOf(const std::string& name) {
    OptionPanel panel;
    panel.options = {valued(option(1, name, SANE_TYPE_INT), {1})};
    return panel;
}

TEST(RemoteDialog, CallsFromTheSourcesThreadArriveInOrder) {
    Asked asked;
    std::unique_ptr<SourceDialog> remote;
    std::thread source([&] {
        remote = openQtDialog({"Noname frontend-tester", false, asked.requests()});
        remote->showPanel(panelOf("first"));
        remote->showPanel(panelOf("second"));
        remote->showProblem("The scanner refuses option \"second\"");
        remote->setBusy(true);
    });
    // After the join, every call has been made but none has run yet: they wait in the GUI thread's
    // queue, so no window exists until events are processed.
    source.join();
    EXPECT_TRUE(openDialogs().empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(openDialogs().size(), 1u);
    OptionDialog* window = openDialogs()[0];
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Scanner settings – Noname frontend-tester"));
    // The second showPanel replaced the first panel, so only the later option's control is left.
    EXPECT_EQ(window->findChild<QWidget*>("option:first"), nullptr);
    ASSERT_NE(window->findChild<QWidget*>("option:second"), nullptr);
    // setBusy(true) was the last call made, and it shows as the wait text in the status label.
    EXPECT_EQ(window->findChild<QLabel*>("status")->text(), "Please wait...");

    std::thread([&] { remote->setBusy(false); }).join();
    QCoreApplication::processEvents();
    // With busy cleared, the scan button works, and its click is the one request the callback
    // records.
    QTest::mouseClick(window->findChild<QPushButton*>("button:scan"), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1u);

    // Closed from the source's thread: the window goes with the next turn of the GUI thread's
    // loop, and what it asks meanwhile reaches nobody.
    QPointer<OptionDialog> watched(window);
    std::thread([&] { remote.reset(); }).join();
    // reset() on another thread only queues the close, so the window is still alive here.
    ASSERT_FALSE(watched.isNull());
    QTest::mouseClick(window->findChild<QPushButton*>("button:cancel"), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(openDialogs().empty());
}

// The true flag selects the French title, and reset() on the GUI thread removes the window without
// waiting for the event loop.
TEST(RemoteDialog, ClosedOnTheGuiThreadItGoesAtOnce) {
    Asked asked;
    std::unique_ptr<SourceDialog> remote = openQtDialog({"Noname frontend-tester", true, asked.requests()});
    QCoreApplication::processEvents();
    ASSERT_EQ(openDialogs().size(), 1u);
    EXPECT_EQ(openDialogs()[0]->windowTitle(), QString::fromUtf8("Réglages du numériseur – Noname frontend-tester"));
    remote.reset();
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_EQ(asked.count(), 0u);
}

// Counts the settings dialogs shown, however briefly.
class ShowCounter final : public QObject {
public:
    // Installed on the whole application, so it sees Show events for windows that are deleted
    // right after they appear.
    ShowCounter() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == "sourceDialog")
            ++shown;
        // Returning false lets every event go on to its receiver unchanged.
        return false;
    }
    int shown = 0;
};

// Open, showPanel and close are all queued before the GUI loop turns, so the open is dropped:
// nothing is shown, even briefly, and nothing is asked.
TEST(RemoteDialog, ClosedBeforeItOpenedItNeverOpens) {
    Asked asked;
    ShowCounter counter;
    std::thread([&] {
        std::unique_ptr<SourceDialog> remote = openQtDialog({"Noname frontend-tester", false, asked.requests()});
        remote->showPanel(panelOf("first"));
    }).join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_EQ(counter.shown, 0);
    EXPECT_EQ(asked.count(), 0u);
}

}  // namespace
}  // namespace pagimo::sanedsm::dialog::testing
