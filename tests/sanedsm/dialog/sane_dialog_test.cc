// The dialog on the SANE test device with its test options on: each option gets the control
// its type and constraint call for, a change made in a control and served on the device
// reaches the device, and a change that reloads the options rebuilds the dialog. Single
// threaded: the dialog's requests are kept and served by the test, as the source would.

#include <QDir>
#include <QImageReader>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "sanedsm/dialog/panel_builder.h"
#include "sanedsm/dialog/qt_source_dialog.h"
#include "sanedsm/dialog_session.h"
#include "sanedsm/sane_options.h"
#include "sanedsm/sane_session.h"
#include "sanedsm/sane_test_env.h"

namespace pagimo::sanedsm::dialog::testing {
namespace {

// Fixture that opens the SANE test device "test:0" and restores its saved options for each test.
// Tests use openDialog to bring the dialog up, serveRequests to answer it, and onDevice to check
// values.
class SaneDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        sanedsm::testing::useProjectSaneConfig();
        sanedsm::testing::useBuiltSaneHost();
        m_session = std::make_unique<SaneSession>();
        m_device = std::make_unique<Device>(*m_session, "test:0");
        m_options = std::make_unique<OptionSet>(m_device->handle());
        // The test device keeps its options from one opening to the next.
        static const std::vector<SavedOption> baseline = m_options->save();
        m_options->restore(baseline);
        // The test options (bool-*, int-*, string-* and so on) exist only while this flag is on.
        m_options->setFlag("enable-test-options", true);
    }
    // The dialog goes first, because it serves requests through the device handle. Then the
    // objects are destroyed in reverse order of creation: options use the device, and the device
    // uses the session.
    void TearDown() override {
        closeDialog();
        m_options->reload();
        m_options->setFlag("enable-test-options", false);
        m_options.reset();
        m_device.reset();
        m_session.reset();
    }

    // The dialog as the source opens it, with the advanced options shown (the test options are).
    void openDialog(bool french = false) {
        // The callback only stores requests; nothing serves them until the test calls
        // serveRequests.
        DialogSetup setup{"Noname frontend-tester", french,
                          [this](DialogRequest request) { m_requests.push_back(std::move(request)); }};
        m_remote = openQtDialog(std::move(setup));
        // The session keeps a reference to *m_remote and pushes the device's options to it.
        // processEvents then runs the queued calls that build the window.
        m_served = std::make_unique<DialogSession>(m_device->handle(), *m_remote, french);
        m_served->refresh();
        QCoreApplication::processEvents();
        // Only a visible OptionDialog is taken, so a hidden window left from an earlier dialog is
        // not picked by mistake.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<OptionDialog*>(window); dialog && dialog->isVisible())
                m_window = dialog;
        ASSERT_NE(m_window, nullptr);
        m_window->findChild<QCheckBox*>("advanced")->click();
    }
    // The session is reset before the remote dialog it refers to, and processEvents lets the
    // window's queued close run.
    void closeDialog() {
        m_served.reset();
        m_remote.reset();
        m_window = nullptr;
        QCoreApplication::processEvents();
    }

    // Serves what the dialog asked, as the source does on its thread.
    void serveRequests() {
        QCoreApplication::processEvents();
        // The list is emptied before serving, so any request made while these are served waits for
        // the next call instead of being lost or served twice.
        const std::vector<DialogRequest> requests = std::exchange(m_requests, {});
        for (const DialogRequest& request : requests)
            m_served->serve(request);
        // Runs the calls the session made while serving, such as a rebuilt panel or a problem, so
        // the window shows the device's answer.
        QCoreApplication::processEvents();
    }

    QWidget* control(const std::string& name) const {
        // Each option's control is named "option:" followed by the SANE option name, e.g.
        // "option:br-x".
        return m_window->findChild<QWidget*>(QString::fromStdString("option:" + name));
    }
    QString status() const { return m_window->findChild<QLabel*>("status")->text(); }

    // The option's value read back from the device.
    SavedOption onDevice(const std::string& name) {
        // Reloads first, so the value comes from the device rather than from what was last read. A
        // missing name fails the test and returns an empty SavedOption.
        m_options->reload();
        const std::vector<SavedOption> saved = m_options->save();
        const auto found = std::find_if(saved.begin(), saved.end(), [&](const SavedOption& o) { return o.name == name; });
        EXPECT_NE(found, saved.end()) << name;
        return found == saved.end() ? SavedOption{} : *found;
    }

    std::unique_ptr<SaneSession> m_session;
    std::unique_ptr<Device> m_device;
    std::unique_ptr<OptionSet> m_options;
    std::vector<DialogRequest> m_requests;
    std::unique_ptr<SourceDialog> m_remote;
    std::unique_ptr<DialogSession> m_served;
    OptionDialog* m_window = nullptr;
};

// An option name, the exact Qt class its control is expected to have, and whether that control is
// expected to be enabled.
struct DeviceControlCase {
    const char* name;
    const char* widgetClass;
    bool enabled;
};

void PrintTo(const DeviceControlCase& c, std::ostream* out) { *out << c.name; }

class TestDeviceControls : public SaneDialogTest, public ::testing::WithParamInterface<DeviceControlCase> {};

TEST_P(TestDeviceControls, FitTheOption) {
    const DeviceControlCase& c = GetParam();
    openDialog();
    EXPECT_FALSE(m_window->findChild<QLabel*>("problems")->isVisible());
    QWidget* shown = control(c.name);
    ASSERT_NE(shown, nullptr);
    // className() gives the concrete class, so a subclass of the expected widget would fail this
    // check.
    EXPECT_STREQ(shown->metaObject()->className(), c.widgetClass);
    EXPECT_EQ(shown->isEnabled(), c.enabled);
    EXPECT_TRUE(shown->isVisibleTo(m_window));
}

// Inactive or hard-select-only options, such as three-pass and bool-hard-select, are expected to
// be disabled. Arrays and the gamma table are expected as text fields, and button-type options as
// push buttons.
INSTANTIATE_TEST_SUITE_P(
    Options, TestDeviceControls,
    ::testing::Values(DeviceControlCase{"mode", "QComboBox", true},
                      DeviceControlCase{"resolution", "QDoubleSpinBox", true},
                      DeviceControlCase{"three-pass", "QCheckBox", false},
                      DeviceControlCase{"br-x", "QDoubleSpinBox", true},
                      DeviceControlCase{"print-options", "QPushButton", true},
                      DeviceControlCase{"bool-soft-select-soft-detect", "QCheckBox", true},
                      DeviceControlCase{"bool-hard-select-soft-detect", "QCheckBox", false},
                      DeviceControlCase{"bool-hard-select", "QCheckBox", false},
                      DeviceControlCase{"bool-soft-detect", "QCheckBox", false},
                      DeviceControlCase{"bool-soft-select-soft-detect-emulated", "QCheckBox", true},
                      DeviceControlCase{"bool-soft-select-soft-detect-auto", "QCheckBox", true},
                      DeviceControlCase{"int", "QSpinBox", true},
                      DeviceControlCase{"int-constraint-range", "QSpinBox", true},
                      DeviceControlCase{"int-constraint-word-list", "QComboBox", true},
                      DeviceControlCase{"int-constraint-array", "QLineEdit", true},
                      DeviceControlCase{"int-constraint-array-constraint-range", "QLineEdit", true},
                      DeviceControlCase{"int-constraint-array-constraint-word-list", "QLineEdit", true},
                      DeviceControlCase{"gamma-table", "QLineEdit", true},
                      DeviceControlCase{"fixed", "QDoubleSpinBox", true},
                      DeviceControlCase{"fixed-constraint-range", "QDoubleSpinBox", true},
                      DeviceControlCase{"fixed-constraint-word-list", "QComboBox", true},
                      DeviceControlCase{"string", "QLineEdit", true},
                      DeviceControlCase{"string-constraint-string-list", "QComboBox", true},
                      DeviceControlCase{"string-constraint-long-string-list", "QComboBox", true},
                      DeviceControlCase{"button", "QPushButton", true}),
    CaseName());

// Only the option that can be set automatically gets an "auto:" button; the soft-select option
// without that capability gets none.
TEST_F(SaneDialogTest, AutomaticOptionsHaveTheirButton) {
    openDialog();
    ASSERT_NE(m_window->findChild<QWidget*>("auto:bool-soft-select-soft-detect-auto"), nullptr);
    EXPECT_EQ(m_window->findChild<QWidget*>("auto:bool-soft-select-soft-detect"), nullptr);
}

// Another item of a list, by the keyboard.
void nextItem(QWidget* control) {
    // When Down leaves the index as it was (the last item was current), Up picks the one before.
    // For example, with three items at index 2, Down keeps 2 and Up moves to 1.
    auto* list = qobject_cast<QComboBox*>(control);
    ASSERT_NE(list, nullptr);
    const int before = list->currentIndex();
    QTest::keyClick(list, Qt::Key_Down);
    if (list->currentIndex() == before)
        QTest::keyClick(list, Qt::Key_Up);
}

// The array's values turned by one place: still allowed, and different unless all are equal.
void turnArray(QWidget* control) {
    auto* field = qobject_cast<QLineEdit*>(control);
    ASSERT_NE(field, nullptr);
    // Values are joined by ", ". For example, "1, 2, 3" becomes "2, 3, 1": the same values, so
    // they stay within the option's constraint.
    QStringList values = field->text().split(", ");
    std::rotate(values.begin(), values.begin() + 1, values.end());
    typeInto(control, values.join(", "));
}

void stepUp(QWidget* control) { QTest::keyClick(control, Qt::Key_Up); }

struct DeviceChangeCase {
    const char* name;
    std::function<void(QWidget*)> act;
};

void PrintTo(const DeviceChangeCase& c, std::ostream* out) { *out << c.name; }

class TestDeviceChanges : public SaneDialogTest, public ::testing::WithParamInterface<DeviceChangeCase> {};

TEST_P(TestDeviceChanges, ReachTheDeviceAndComeBack) {
    const DeviceChangeCase& c = GetParam();
    openDialog();
    // This pointer is used only before serving, because the device's answer can rebuild the window
    // and replace the control.
    QWidget* before = control(c.name);
    ASSERT_NE(before, nullptr);
    const SavedOption old = onDevice(c.name);
    c.act(before);
    // The control's text is taken before serving, so it can be compared with the rebuilt control
    // afterwards.
    const QString left = shownBy(before);
    // Each change must produce exactly one request. It is copied because serveRequests empties
    // m_requests.
    ASSERT_EQ(m_requests.size(), 1u);
    const DialogRequest request = m_requests[0];
    serveRequests();
    EXPECT_EQ(status(), "");
    const SavedOption now = onDevice(c.name);
    // String options carry their value in text and all other types in words; the device value must
    // have changed and must match the request.
    if (now.type == SANE_TYPE_STRING) {
        EXPECT_NE(now.text, old.text);
        EXPECT_EQ(now.text, request.text);
    } else {
        EXPECT_NE(now.words, old.words);
        EXPECT_EQ(now.words, request.words);
    }
    // Rebuilt from the device's answer, the control shows what the user left in it.
    ASSERT_NE(control(c.name), nullptr);
    EXPECT_EQ(shownBy(control(c.name)), left);
}

INSTANTIATE_TEST_SUITE_P(
    Options, TestDeviceChanges,
    ::testing::Values(
        DeviceChangeCase{"bool-soft-select-soft-detect", clickAtTheLeft},
        DeviceChangeCase{"int", stepUp}, DeviceChangeCase{"int-constraint-range", stepUp},
        DeviceChangeCase{"int-constraint-word-list", nextItem}, DeviceChangeCase{"int-constraint-array", turnArray},
        DeviceChangeCase{"int-constraint-array-constraint-range", turnArray},
        DeviceChangeCase{"int-constraint-array-constraint-word-list", turnArray}, DeviceChangeCase{"fixed", stepUp},
        DeviceChangeCase{"fixed-constraint-range", stepUp}, DeviceChangeCase{"fixed-constraint-word-list", nextItem},
        DeviceChangeCase{"string", [](QWidget* w) { typeInto(w, "Pagimo"); }},
        DeviceChangeCase{"string-constraint-string-list", nextItem}, DeviceChangeCase{"resolution", stepUp}),
    CaseName());

// A change after which the device reloads its options: another option turns on or off.
struct ReloadCase {
    // The case name used in the test name, the option that is acted on, the action, and the option
    // whose enabled state is expected to flip.
    const char* name;
    const char* changed;
    std::function<void(QWidget*)> act;
    const char* dependent;
};

void PrintTo(const ReloadCase& c, std::ostream* out) { *out << c.name; }

class TestDeviceReloads : public SaneDialogTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(TestDeviceReloads, RebuildTheDialog) {
    const ReloadCase& c = GetParam();
    openDialog();
    ASSERT_NE(control(c.dependent), nullptr);
    const bool before = control(c.dependent)->isEnabled();
    // The control is looked up again for each action, because each served change can rebuild the
    // dialog.
    c.act(control(c.changed));
    serveRequests();
    EXPECT_EQ(status(), "");
    ASSERT_NE(control(c.dependent), nullptr);
    EXPECT_NE(control(c.dependent)->isEnabled(), before);
    // Acting a second time must bring the dependent option back to its first state.
    c.act(control(c.changed));
    serveRequests();
    EXPECT_EQ(control(c.dependent)->isEnabled(), before);
}

INSTANTIATE_TEST_SUITE_P(Options, TestDeviceReloads,
                         ::testing::Values(ReloadCase{"ColourMode", "mode", nextItem, "three-pass"},
                                           ReloadCase{"ReadLimit", "read-limit", clickAtTheLeft, "read-limit-size"},
                                           ReloadCase{"ReadDelay", "read-delay", clickAtTheLeft, "read-delay-duration"}),
                         CaseName());

// The dialog on the test device with a colour preview, rendered to PNG files under the build
// folder (screenshots/) in French and in English, for a reviewer to look at.
TEST_F(SaneDialogTest, Screenshots) {
    // Colour mode, plus the colour pattern when the device offers it, gives a preview with more
    // than one colour.
    m_options->setText("mode", "Color");
    const std::vector<std::string> pictures = m_options->textChoices("test-picture");
    if (std::find(pictures.begin(), pictures.end(), "Color pattern") != pictures.end())
        m_options->setText("test-picture", "Color pattern");
    // PAGIMO_BINARY_DIR, when set, overrides the build folder the test was compiled with.
    const char* build = std::getenv("PAGIMO_BINARY_DIR");
    const QString folder = QString(build != nullptr ? build : PAGIMO_TEST_BINARY_DIR) + "/screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));
    std::vector<QImage> shots;
    for (const char* language : {"fr", "en"}) {
        // French is opened first, so shots[0] is French and shots[1] is English.
        openDialog(language == std::string("fr"));
        QTest::mouseClick(m_window->findChild<QPushButton*>("button:preview"), Qt::LeftButton);
        serveRequests();
        EXPECT_EQ(status(), "") << language;
        const QImage shot = m_window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // grab() renders at the device pixel ratio, so at a ratio of 2 a 400×300 window gives an
        // 800×600 image.
        EXPECT_EQ(shot.size(), m_window->size() * shot.devicePixelRatio());
        const QString file = folder + "/source_dialog_" + language + ".png";
        ASSERT_TRUE(shot.save(file, "PNG")) << file.toStdString();
        // Reading the file back checks that a complete PNG with the right size was written.
        EXPECT_EQ(QImageReader(file).size(), shot.size());
        // Not one flat colour: the controls and the preview are drawn.
        const QImage small = shot.scaled(64, 64).convertToFormat(QImage::Format_RGB32);
        EXPECT_NE(std::count(reinterpret_cast<const QRgb*>(small.constBits()),
                             reinterpret_cast<const QRgb*>(small.constBits()) + 64 * 64, small.pixel(0, 0)),
                  64 * 64);
        shots.push_back(shot);
        closeDialog();
    }
    // The two languages' labels make the two shots differ.
    EXPECT_NE(shots[0], shots[1]);
}

}  // namespace
}  // namespace pagimo::sanedsm::dialog::testing
