// The dialog around the option controls: its title and messages in both languages, busy and
// advanced states, the buttons that end it, rebuilding from each panel, and the scan area
// drawn on the preview.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

#include "sanedsm/dialog/panel_builder.h"
#include "sanedsm/dialog/preview_pane.h"

namespace pagimo::sanedsm::dialog::testing {
namespace {

using Kind = DialogRequest::Kind;

// One language's expected texts: window title, problem line, busy status, advanced checkbox, and
// the preview, scan and cancel buttons in that order.
struct LanguageCase {
    bool french;
    const char* title;
    const char* problems;
    const char* busy;
    const char* advanced;
    const char* buttons[3];
};

class DialogLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(DialogLanguage, SpeaksTheApplicationsLanguage) {
    const LanguageCase& c = GetParam();
    // The first argument picks French; the second is the device's name, which the title ends with.
    ShownDialog dialog(c.french, "Noname frontend-tester");
    OptionPanel panel;
    // The two problems are joined with "; " after the language's prefix, as the expected texts
    // show.
    panel.problems = {"option \"x\": broken", "option \"y\": broken"};
    dialog.window->showPanel(panel);
    EXPECT_EQ(dialog.window->windowTitle(), QString::fromUtf8(c.title));
    auto* problems = dialog.find<QLabel>("problems");
    EXPECT_TRUE(problems->isVisible());
    EXPECT_EQ(problems->text(), QString::fromUtf8(c.problems));
    dialog.window->setBusy(true);
    EXPECT_EQ(dialog.find<QLabel>("status")->text(), QString::fromUtf8(c.busy));
    EXPECT_EQ(dialog.find<QCheckBox>("advanced")->text(), QString::fromUtf8(c.advanced));
    const char* names[] = {"button:preview", "button:scan", "button:cancel"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog.find<QPushButton>(names[i])->text(), QString::fromUtf8(c.buttons[i]));
    EXPECT_FALSE(dialog.find<QPushButton>("button:preview")->toolTip().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, DialogLanguage,
    ::testing::Values(
        LanguageCase{true, "Réglages du numériseur – Noname frontend-tester",
                     "Options ignorées : option \"x\": broken; option \"y\": broken", "Un instant...",
                     "Options avancées", {"Aperçu", "Numériser", "Annuler"}},
        LanguageCase{false, "Scanner settings – Noname frontend-tester",
                     "Options left out: option \"x\": broken; option \"y\": broken", "Please wait...",
                     "Advanced options", {"Preview", "Scan", "Cancel"}}),
    [](const auto& info) { return info.param.french ? "French" : "English"; });

// A panel with one resolution option ranging from 50 to 600 in steps of 1 and set to 100, plus a
// scan area; without an area a drag sends nothing.
OptionPanel onePanel(bool canPreview) {
    OptionPanel panel;
    panel.options = {valued(withRange(option(1, "resolution", SANE_TYPE_INT), 50, 600, 1), {100})};
    panel.canPreview = canPreview;
    panel.area = AreaFraction{};
    return panel;
}

TEST(DialogButtons, ScanAndPreviewAreAskedFor) {
    ShownDialog dialog;
    dialog.window->showPanel(onePanel(true));
    auto* preview = dialog.find<QPushButton>("button:preview");
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_TRUE(preview->toolTip().isEmpty());
    // Preview and Scan each add one request, in click order, and leave the dialog open.
    QTest::mouseClick(preview, Qt::LeftButton);
    QTest::mouseClick(dialog.find<QPushButton>("button:scan"), Qt::LeftButton);
    ASSERT_EQ(dialog.requests.size(), 2u);
    EXPECT_EQ(dialog.requests[0].kind, Kind::Preview);
    EXPECT_EQ(dialog.requests[1].kind, Kind::Scan);
    EXPECT_TRUE(dialog.window->isVisible());
}

TEST(DialogButtons, NoPreviewFromTheFeederAndTheReasonSaid) {
    ShownDialog dialog;
    dialog.window->showPanel(onePanel(false));
    auto* preview = dialog.find<QPushButton>("button:preview");
    // With canPreview false the button is disabled, its tooltip gives the feeder as the reason,
    // and a click sends nothing.
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_TRUE(preview->toolTip().contains("feeder"));
    QTest::mouseClick(preview, Qt::LeftButton);
    EXPECT_TRUE(dialog.requests.empty());
}

// However the user leaves, Cancel goes out once.
struct LeavingCase {
    const char* name;
    std::function<void(ShownDialog&)> leave;
};

// Names a case in gtest's output by its name rather than its bytes.
void PrintTo(const LeavingCase& c, std::ostream* out) { *out << c.name; }

class DialogLeaving : public ::testing::TestWithParam<LeavingCase> {};

TEST_P(DialogLeaving, SendsCancelOnce) {
    ShownDialog dialog;
    dialog.window->showPanel(onePanel(true));
    GetParam().leave(dialog);
    EXPECT_FALSE(dialog.window->isVisible());
    // Showing the dialog again and leaving twice more, by the Cancel button and the close box,
    // must add nothing to the one request already sent.
    dialog.window->show();
    QTest::mouseClick(dialog.find<QPushButton>("button:cancel"), Qt::LeftButton);
    dialog.window->close();
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].kind, Kind::Cancel);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogLeaving,
    ::testing::Values(
        LeavingCase{"CancelButton",
                    [](ShownDialog& d) { QTest::mouseClick(d.find<QPushButton>("button:cancel"), Qt::LeftButton); }},
        LeavingCase{"Escape", [](ShownDialog& d) { QTest::keyClick(d.window.get(), Qt::Key_Escape); }},
        LeavingCase{"CloseBox", [](ShownDialog& d) { d.window->close(); }}),
    CaseName());

TEST(DialogBusy, TakesNoInputUntilTheSourceIsDone) {
    ShownDialog dialog;
    dialog.window->showPanel(onePanel(true));
    dialog.window->showProblem("The scanner refuses option \"resolution\"");
    dialog.window->setBusy(true);
    // The resolution control is checked with isEnabledTo, which also counts any disabled widget
    // between it and the window.
    auto* resolution = dialog.find("option:resolution");
    const char* inputs[] = {"advanced", "preview", "button:preview", "button:scan"};
    EXPECT_FALSE(resolution->isEnabledTo(dialog.window.get()));
    for (const char* name : inputs)
        EXPECT_FALSE(dialog.find(name)->isEnabled()) << name;
    // Only Cancel stays usable while busy, so the user can still leave.
    EXPECT_TRUE(dialog.find("button:cancel")->isEnabled());
    // A panel that comes while busy stays shut too.
    dialog.window->showPanel(onePanel(true));
    EXPECT_FALSE(dialog.find("option:resolution")->isEnabledTo(dialog.window.get()));

    dialog.window->setBusy(false);
    EXPECT_TRUE(dialog.find("option:resolution")->isEnabledTo(dialog.window.get()));
    for (const char* name : inputs)
        EXPECT_TRUE(dialog.find(name)->isEnabled()) << name;
    // When busy ends, the status shows the problem given before busy again, in place of the busy
    // text.
    EXPECT_EQ(dialog.find<QLabel>("status")->text(), "The scanner refuses option \"resolution\"");
    // The user's next change makes the refusal old news.
    static_cast<QSpinBox*>(dialog.find("option:resolution"))->setValue(200);
    EXPECT_EQ(dialog.find<QLabel>("status")->text(), "");
}

OptionPanel advancedPanel() {
    // fine-tune and gamma are advanced; Expert holds only gamma. Expert group is itself advanced,
    // and the test expects lamp-time, which is not advanced, to be hidden with it.
    OptionPanel panel;
    panel.options = {group(1, "Basic"),
                     valued(option(2, "mode-flag", SANE_TYPE_BOOL), {SANE_TRUE}),
                     valued(option(3, "fine-tune", SANE_TYPE_INT, kSettable | SANE_CAP_ADVANCED), {1}),
                     group(4, "Expert"),
                     valued(option(5, "gamma", SANE_TYPE_INT, kSettable | SANE_CAP_ADVANCED), {2}),
                     group(6, "Expert group", SANE_CAP_ADVANCED),
                     valued(option(7, "lamp-time", SANE_TYPE_INT), {3})};
    return panel;
}

TEST(DialogAdvanced, HiddenUntilAskedForAndKeptAcrossPanels) {
    ShownDialog dialog;
    dialog.window->showPanel(advancedPanel());
    // isVisibleTo the window does not need the window itself to be on screen.
    const auto shown = [&](const char* name) { return dialog.find(name)->isVisibleTo(dialog.window.get()); };
    EXPECT_TRUE(shown("option:mode-flag"));
    EXPECT_FALSE(shown("option:fine-tune"));
    // The label of a hidden option is hidden with it.
    EXPECT_FALSE(shown("label:fine-tune"));
    EXPECT_FALSE(shown("option:gamma"));
    EXPECT_FALSE(shown("option:lamp-time"));
    EXPECT_TRUE(shown("group:Basic"));
    EXPECT_FALSE(shown("group:Expert"));
    EXPECT_FALSE(shown("group:Expert group"));

    dialog.find<QCheckBox>("advanced")->click();
    for (const char* name : {"option:fine-tune", "label:fine-tune", "option:gamma", "option:lamp-time",
                             "group:Expert", "group:Expert group"})
        EXPECT_TRUE(shown(name)) << name;
    // The checkbox state survives a rebuild, and toggling it sends no request to the source.
    dialog.window->showPanel(advancedPanel());
    EXPECT_TRUE(shown("option:gamma"));
    dialog.find<QCheckBox>("advanced")->click();
    EXPECT_FALSE(shown("option:gamma"));
    EXPECT_TRUE(dialog.requests.empty());
}

TEST(DialogRebuild, ShowsTheOptionsOfEachPanel) {
    ShownDialog dialog;
    OptionPanel before;
    before.options = {withTexts(texted(option(1, "mode", SANE_TYPE_STRING), 16, "Gray"), {"Gray", "Lineart"}),
                      valued(option(2, "depth", SANE_TYPE_INT), {8}),
                      valued(option(3, "threshold", SANE_TYPE_INT, kSettable | SANE_CAP_INACTIVE), {128})};
    dialog.window->showPanel(before);
    // SANE_CAP_INACTIVE shows as a disabled control; in the next panel threshold comes without it
    // and is enabled.
    EXPECT_FALSE(dialog.find("option:threshold")->isEnabled());
    OptionPanel after;
    after.options = {withTexts(texted(option(1, "mode", SANE_TYPE_STRING), 16, "Lineart"), {"Gray", "Lineart"}),
                     valued(option(3, "threshold", SANE_TYPE_INT), {128}),
                     valued(option(4, "halftone", SANE_TYPE_BOOL), {SANE_FALSE})};
    dialog.window->showPanel(after);
    // Options missing from the new panel are gone, new ones appear, and mode is rebuilt as one
    // widget rather than left beside a second one.
    EXPECT_EQ(dialog.find("option:depth"), nullptr);
    ASSERT_NE(dialog.find("option:halftone"), nullptr);
    EXPECT_TRUE(dialog.find("option:threshold")->isEnabled());
    EXPECT_EQ(dialog.window->findChildren<QWidget*>("option:mode").size(), 1);
    EXPECT_TRUE(dialog.requests.empty());
}

// "value-1" to "value-<count>", whole numbers.
OptionPanel numbers(int count) {
    OptionPanel panel;
    for (int i = 1; i <= count; ++i)
        panel.options.push_back(valued(option(i, "value-" + std::to_string(i), SANE_TYPE_INT), {i}));
    return panel;
}

TEST(DialogRebuild, KeepsTheScrollPositionAndTheFocus) {
    ShownDialog dialog;
    const OptionPanel panel = numbers(60);
    dialog.window->showPanel(panel);
    QScrollBar* bar = dialog.find<QScrollArea>("options")->verticalScrollBar();
    // Sixty options must scroll past 200, so that the position set next is a real one to keep.
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    // The window is activated so that setFocus makes the control the application's focus widget.
    dialog.window->activateWindow();
    dialog.find("option:value-30")->setFocus();
    // Rebuilding from the same panel keeps both the scroll position and the focused option.
    dialog.window->showPanel(panel);
    EXPECT_EQ(bar->value(), 200);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "option:value-30");
}

TEST(DialogRebuild, GivesTheFocusBackAfterTheSourceWasBusy) {
    ShownDialog dialog;
    const OptionPanel panel = numbers(3);
    dialog.window->showPanel(panel);
    dialog.window->activateWindow();
    dialog.find("option:value-2")->setFocus();
    // As the source serves a change: busy, the new panel, done.
    dialog.window->setBusy(true);
    // While busy the control no longer holds the focus; it gets it back after the new panel
    // arrives and busy ends.
    EXPECT_NE(QApplication::focusWidget(), dialog.find("option:value-2"));
    dialog.window->showPanel(panel);
    dialog.window->setBusy(false);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "option:value-2");
}

// The wheel turned over a number or a list the user has not picked scrolls the options; over
// the one in use it changes the value.
TEST(DialogWheel, ScrollsPastControlsNotInUse) {
    ShownDialog dialog;
    OptionPanel panel = numbers(59);
    panel.options.push_back(withList(valued(option(60, "depth", SANE_TYPE_INT), {8}), {1, 8, 16}));
    // The swap puts the depth list second, near the top and in view at scroll position 0, and
    // moves value-2 to the end.
    std::swap(panel.options[1], panel.options.back());
    dialog.window->showPanel(panel);
    QScrollBar* bar = dialog.find<QScrollArea>("options")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const auto turn = [](QWidget* control) {
        const QPointF middle(control->width() / 2.0, control->height() / 2.0);
        // An angle delta of -120 is one wheel notch down; the event is sent straight to the
        // control at its middle.
        QWheelEvent down(middle, control->mapToGlobal(middle), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(control, &down);
    };
    // Each round starts at the top, so any move of the bar can only come from the wheel.
    for (const char* name : {"option:value-1", "option:depth"}) {
        bar->setValue(0);
        turn(dialog.find(name));
        // Neither control was given the focus, so the wheel scrolls the options and no value
        // changes.
        EXPECT_GT(bar->value(), 0) << name;
    }
    EXPECT_TRUE(dialog.requests.empty());
    EXPECT_EQ(static_cast<QSpinBox*>(dialog.find("option:value-1"))->value(), 1);

    dialog.window->activateWindow();
    bar->setValue(0);
    dialog.find("option:value-1")->setFocus();
    turn(dialog.find("option:value-1"));
    EXPECT_EQ(bar->value(), 0);
    // With the focus on value-1, the notch steps its value from 1 down to 0, sent as one request,
    // and the options do not scroll.
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].words, std::vector<SANE_Word>{0});
}

// A drag on the preview, from and to points given as shares of the whole area's picture.
struct AreaCase {
    const char* name;
    QPointF from, to;
    // The share of the area expected in the request, or none when the drag must send nothing.
    std::optional<AreaFraction> sent;
    bool deviceHasArea = true;
};

void PrintTo(const AreaCase& c, std::ostream* out) { *out << c.name; }

class AreaDrawing : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaDrawing, SendsTheDrawnShareOfTheWholeArea) {
    const AreaCase& c = GetParam();
    ShownDialog dialog;
    OptionPanel panel = onePanel(true);
    if (!c.deviceHasArea)
        panel.area.reset();
    dialog.window->showPanel(panel);
    auto* pane = dialog.find<PreviewPane>("preview");
    const QRect whole = pane->wholeArea();
    ASSERT_GT(whole.width(), 100);
    // Turns a share into a pane point: for a whole area at x 10 and 200 pixels wide, share 0.25
    // gives x 60.
    const auto at = [&](QPointF share) {
        return (whole.topLeft() + QPointF(share.x() * whole.width(), share.y() * whole.height())).toPoint();
    };
    QTest::mousePress(pane, Qt::LeftButton, {}, at(c.from));
    // A move halfway between press and release makes the gesture a drag.
    QTest::mouseMove(pane, (at(c.from) + at(c.to)) / 2);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, at(c.to));
    if (!c.sent) {
        EXPECT_TRUE(dialog.requests.empty());
        return;
    }
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].kind, Kind::Area);
    const AreaFraction& area = dialog.requests[0].area;
    // The tolerance for each edge is one pixel of the picture, as a share of its shorter side.
    const double pixel = 1.0 / std::min(whole.width(), whole.height());
    EXPECT_NEAR(area.left, c.sent->left, pixel);
    EXPECT_NEAR(area.top, c.sent->top, pixel);
    EXPECT_NEAR(area.right, c.sent->right, pixel);
    EXPECT_NEAR(area.bottom, c.sent->bottom, pixel);
}

// Backwards drags are put in order and ends past the picture are held to 0 and 1. A click, a drag
// with almost no height, or a device without an area sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Drags, AreaDrawing,
    ::testing::Values(AreaCase{"Inside", {0.25, 0.1}, {0.75, 0.5}, AreaFraction{0.25, 0.1, 0.75, 0.5}},
                      AreaCase{"Backwards", {0.75, 0.5}, {0.25, 0.1}, AreaFraction{0.25, 0.1, 0.75, 0.5}},
                      AreaCase{"PastTheEdges", {0.5, 0.5}, {1.5, 1.2}, AreaFraction{0.5, 0.5, 1, 1}},
                      AreaCase{"FromOutsideThePicture", {-0.05, 0.2}, {0.4, 0.6}, AreaFraction{0, 0.2, 0.4, 0.6}},
                      AreaCase{"AClick", {0.5, 0.5}, {0.501, 0.501}, std::nullopt},
                      AreaCase{"AFlatLine", {0.1, 0.5}, {0.9, 0.501}, std::nullopt},
                      AreaCase{"NoAreaOnTheDevice", {0.25, 0.1}, {0.75, 0.5}, std::nullopt, false}),
    CaseName());

struct PictureCase {
    const char* name;
    // The picture's fields are width, height, whether it is colour, and its bytes.
    PreviewPicture picture;
    QImage::Format format;  // Invalid: no image
    QRgb firstPixel = 0, lastPixel = 0;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class PreviewPictures : public ::testing::TestWithParam<PictureCase> {};

// An image appears only when the bytes fill the picture: a 3 by 2 grey picture needs 6 bytes, so
// RowsMissing's 5 give none; a 2 by 2 colour picture needs 12, so 4 give none; no width gives
// none.
TEST_P(PreviewPictures, BecomeImagesOnlyWhenWhole) {
    const PictureCase& c = GetParam();
    const QImage image = previewImage(c.picture);
    if (c.format == QImage::Format_Invalid) {
        EXPECT_TRUE(image.isNull());
        return;
    }
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), c.format);
    EXPECT_EQ(image.size(), QSize(c.picture.width, c.picture.height));
    EXPECT_EQ(image.pixel(0, 0), c.firstPixel);
    EXPECT_EQ(image.pixel(c.picture.width - 1, c.picture.height - 1), c.lastPixel);
}

// Grey bytes become levels from black to white; colour bytes come in threes, so the 2 by 1 colour
// picture is red then blue.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PreviewPictures,
    ::testing::Values(
        PictureCase{"Grey", {3, 2, false, {0, 10, 20, 30, 40, 255}}, QImage::Format_Grayscale8, qRgb(0, 0, 0),
                    qRgb(255, 255, 255)},
        PictureCase{"Colour", {2, 1, true, {255, 0, 0, 0, 0, 255}}, QImage::Format_RGB888, qRgb(255, 0, 0),
                    qRgb(0, 0, 255)},
        PictureCase{"RowsMissing", {3, 2, false, {0, 10, 20, 30, 40}}, QImage::Format_Invalid},
        PictureCase{"ColourAsGreyBytes", {2, 2, true, {1, 2, 3, 4}}, QImage::Format_Invalid},
        PictureCase{"NoWidth", {0, 2, false, {}}, QImage::Format_Invalid}),
    CaseName());

TEST(PreviewPane, BeforeAPreviewOutlinesTheDevicesWholeArea) {
    ShownDialog dialog;
    // Four fixed-point coordinates in SANE_UNIT_MM give the glass; the pane's outline must keep
    // its proportion of 215.9 / 355.6, about 0.607, within 0.02.
    OptionPanel panel;
    // US Legal glass: 215.9 mm by 355.6 mm.
    for (const auto& [name, max] : {std::pair{"tl-x", 215.9}, {"tl-y", 355.6}, {"br-x", 215.9}, {"br-y", 355.6}})
        panel.options.push_back(withUnit(withRange(valued(option(1, name, SANE_TYPE_FIXED), {0}), 0, fix(max), 0),
                                         SANE_UNIT_MM));
    panel.area = AreaFraction{};
    dialog.window->showPanel(panel);
    const QRect whole = dialog.find<PreviewPane>("preview")->wholeArea();
    EXPECT_NEAR(static_cast<double>(whole.width()) / whole.height(), 215.9 / 355.6, 0.02);
}

TEST(PreviewPane, TakesThePicturesShape) {
    ShownDialog dialog;
    dialog.window->showPanel(onePanel(true));
    auto* pane = dialog.find<PreviewPane>("preview");
    // A 200 by 100 grey picture makes the outline twice as wide as it is high, and it must lie
    // inside the pane.
    PreviewPicture wide{200, 100, false, std::vector<std::uint8_t>(200 * 100, 128)};
    dialog.window->showPreview(wide);
    const QRect whole = pane->wholeArea();
    EXPECT_NEAR(static_cast<double>(whole.width()) / whole.height(), 2.0, 0.05);
    EXPECT_TRUE(pane->rect().contains(whole));
}

}  // namespace
}  // namespace pagimo::sanedsm::dialog::testing
