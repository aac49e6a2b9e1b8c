// Each kind of SANE option gets its control, with the option's limits, steps, unit and choices,
// and a change made in the control goes out as one request holding the whole value.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>

#include "sanedsm/dialog/option_values.h"
#include "sanedsm/dialog/panel_builder.h"

namespace pagimo::sanedsm::dialog::testing {
namespace {

struct EditorCase {
    const char* name;
    PanelOption option;
    const char* widgetClass;
    QString shown;  // the control's text, a check box's state, a list's current item
    bool enabled = true;
    // Spin boxes: limits, step, unit; lists: their items.
    double minimum = 0, maximum = 0, step = 0;
    QString suffix = {};
    QStringList items = {};
};

void PrintTo(const EditorCase& c, std::ostream* out) { *out << c.name; }

class EditorKinds : public ::testing::TestWithParam<EditorCase> {};

TEST_P(EditorKinds, ShowTheOptionWithItsLimits) {
    const EditorCase& c = GetParam();
    ShownDialog dialog;
    // The control is looked up by the object name "option:" plus the option's name, so a null here
    // means no control of that name was built for the option.
    QWidget* control = dialog.showOnly(c.option);
    const OptionDescriptor& d = c.option.descriptor;
    ASSERT_NE(control, nullptr);
    // Compares the exact class name, so a subclass of the expected widget would fail this row.
    EXPECT_STREQ(control->metaObject()->className(), c.widgetClass);
    EXPECT_EQ(shownBy(control), c.shown);
    EXPECT_EQ(control->isEnabled(), c.enabled);
    // The option's description becomes the control's tool tip.
    EXPECT_EQ(control->toolTip().toStdString(), d.description);
    // Check boxes and buttons carry their title as their own text, so only the other kinds get a
    // separate label named "label:" plus the option name.
    if (d.type != SANE_TYPE_BOOL && d.type != SANE_TYPE_BUTTON) {
        auto* label = dialog.find<QLabel>(QString::fromStdString("label:" + d.name));
        ASSERT_NE(label, nullptr);
        // A backend may leave the title out: the name stands in.
        EXPECT_EQ(label->text().toStdString(), d.title.empty() ? d.name : d.title);
        // The label's buddy must be this control, so the label's shortcut moves focus to it.
        EXPECT_EQ(label->buddy(), control);
    }
    // qobject_cast gives null for any other class, so at most one of the three blocks below runs
    // for a row.
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        EXPECT_EQ(spin->minimum(), c.minimum);
        EXPECT_EQ(spin->maximum(), c.maximum);
        EXPECT_EQ(spin->singleStep(), c.step);
        EXPECT_EQ(spin->suffix(), c.suffix);
    }
    // A tolerance is needed because fix() truncates to a multiple of 1/65536; fix(215.9) read back
    // gives about 215.89999, which is within 1e-4 of 215.9.
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) {
        EXPECT_NEAR(spin->minimum(), c.minimum, 1e-4);
        EXPECT_NEAR(spin->maximum(), c.maximum, 1e-4);
        EXPECT_NEAR(spin->singleStep(), c.step, 1e-4);
        EXPECT_EQ(spin->suffix(), c.suffix);
    }
    if (auto* list = qobject_cast<QComboBox*>(control)) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        EXPECT_EQ(items, c.items);
    }
}

// Integer option at index 3, holding 300, ranging from 50 to 1200 in steps of 25 dpi; the change
// cases reuse it.
const PanelOption kResolution =
    withUnit(withRange(valued(option(3, "resolution", SANE_TYPE_INT), {300}), 50, 1200, 25), SANE_UNIT_DPI);

// Rows with a quant of 0 expect a step of 1. Options without a constraint expect the whole int
// span, or -32768 to 32768 for fixed point. An option without a value shows an em dash and is
// disabled.
INSTANTIATE_TEST_SUITE_P(
    Options, EditorKinds,
    ::testing::Values(
        EditorCase{"flag", valued(option(2, "flag", SANE_TYPE_BOOL), {SANE_TRUE}), "QCheckBox", "on"},
        EditorCase{"range", kResolution, "QSpinBox", "300 dpi", true, 50, 1200, 25, " dpi"},
        EditorCase{"whole number without limits", valued(option(2, "count", SANE_TYPE_INT), {-7}), "QSpinBox",
                   "-7", true, INT_MIN, INT_MAX, 1},
        EditorCase{"fixed point range",
                   withUnit(withRange(valued(option(2, "br-x", SANE_TYPE_FIXED), {fix(12.5)}), 0, fix(215.9), 0),
                            SANE_UNIT_MM),
                   "QDoubleSpinBox", "12.50 mm", true, 0, 215.9, 1, " mm"},
        EditorCase{"fixed point range with steps",
                   withUnit(withRange(valued(option(2, "brightness", SANE_TYPE_FIXED), {fix(50)}), fix(-100),
                                      fix(100), fix(0.5)),
                            SANE_UNIT_PERCENT),
                   "QDoubleSpinBox", "50.0 %", true, -100, 100, 0.5, " %"},
        EditorCase{"fixed point steps from a fraction",
                   withRange(valued(option(2, "offset", SANE_TYPE_FIXED), {fix(43.83)}), fix(-42.17), fix(100),
                             fix(2)),
                   "QDoubleSpinBox", "43.83", true, -42.17, 100, 2},
        EditorCase{"fixed point without limits", valued(option(2, "gamma", SANE_TYPE_FIXED), {fix(1.25)}),
                   "QDoubleSpinBox", "1.25", true, -32768, 32768, 1},
        EditorCase{"microseconds",
                   withUnit(withRange(valued(option(2, "delay", SANE_TYPE_INT), {100}), 0, 1000, 0),
                            SANE_UNIT_MICROSECOND),
                   "QSpinBox", QString::fromUtf8("100 µs"), true, 0, 1000, 1, QString::fromUtf8(" µs")},
        EditorCase{"list of whole numbers",
                   withUnit(withList(valued(option(2, "depth", SANE_TYPE_INT), {8}), {1, 8, 16}), SANE_UNIT_BIT),
                   "QComboBox", "8 bit", true, 0, 0, 0, "", {"1 bit", "8 bit", "16 bit"}},
        EditorCase{"list of fixed point numbers",
                   withList(valued(option(2, "ratio", SANE_TYPE_FIXED), {fix(2.5)}), {fix(1), fix(2.5)}),
                   "QComboBox", "2.5", true, 0, 0, 0, "", {"1", "2.5"}},
        EditorCase{"list of texts",
                   withTexts(texted(option(2, "mode", SANE_TYPE_STRING), 16, "Gray"), {"Lineart", "Gray", "Color"}),
                   "QComboBox", "Gray", true, 0, 0, 0, "", {"Lineart", "Gray", "Color"}},
        EditorCase{"free text", texted(option(2, "name", SANE_TYPE_STRING), 8, "abc"), "QLineEdit", "abc"},
        EditorCase{"array of whole numbers",
                   withRange(valued(option(2, "table", SANE_TYPE_INT), {1, 2, 3}), 0, 255, 1), "QLineEdit",
                   "1, 2, 3"},
        EditorCase{"array of fixed point numbers", valued(option(2, "curve", SANE_TYPE_FIXED), {fix(1.5), fix(-2)}),
                   "QLineEdit", "1.5, -2"},
        EditorCase{"button", option(2, "calibrate", SANE_TYPE_BUTTON), "QPushButton", "Title of calibrate"},
        EditorCase{"untitled button", untitled(option(2, "calibrate", SANE_TYPE_BUTTON)), "QPushButton", "calibrate"},
        EditorCase{"untitled number", untitled(valued(option(2, "speed", SANE_TYPE_INT), {1})), "QSpinBox", "1", true,
                   INT_MIN, INT_MAX, 1},
        EditorCase{"inactive", valued(option(2, "lamp", SANE_TYPE_INT, kSettable | SANE_CAP_INACTIVE), {4}),
                   "QSpinBox", "4", false, INT_MIN, INT_MAX, 1},
        EditorCase{"read only", valued(option(2, "sensor", SANE_TYPE_BOOL, SANE_CAP_SOFT_DETECT), {SANE_FALSE}),
                   "QCheckBox", "off", false},
        EditorCase{"set by hand on the device",
                   withTexts(texted(option(2, "switch", SANE_TYPE_STRING, SANE_CAP_HARD_SELECT | SANE_CAP_SOFT_DETECT),
                                    8, "On"),
                             {"On", "Off"}),
                   "QComboBox", "On", false, 0, 0, 0, "", {"On", "Off"}},
        EditorCase{"without a value", withRange(option(2, "unread", SANE_TYPE_INT), 10, 20, 0), "QSpinBox",
                   QString::fromUtf8("\u2014"), false, 10, 20, 1},
        EditorCase{"inactive button", option(2, "eject", SANE_TYPE_BUTTON, kSettable | SANE_CAP_INACTIVE),
                   "QPushButton", "Title of eject", false}),
    CaseName());

// What the user does to a control, and the request it must send (none: nothing may go out).
struct ChangeCase {
    // Becomes the test's suffix through CaseName, so it must stay unique in the table.
    const char* name;
    PanelOption option;
    // The user's action on the control; typing needs a QLineEdit, since typeInto asserts that the
    // control is one.
    std::function<void(QWidget*)> act;
    // Left empty, this means the action must send nothing and the status line must explain why.
    std::optional<DialogRequest::Kind> kind;
    // The expected words of a Set request for a number option; text holds the value for a string
    // option.
    std::vector<SANE_Word> words = {};
    std::string text = {};
    const char* problem = "";  // a part of the status line's message when nothing goes out
};

// Lets GoogleTest print the row's name instead of its raw bytes when a case fails.
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

// The lambda keeps the pointer, not the characters, so it relies on the string literals passed in
// living for the whole run.
std::function<void(QWidget*)> typing(const char* typed) {
    return [typed](QWidget* control) { typeInto(control, QString::fromUtf8(typed)); };
}

// One key click: Up steps a spin box, and Down moves a combo box to its next item.
std::function<void(QWidget*)> pressing(Qt::Key key) {
    return [key](QWidget* control) { QTest::keyClick(control, key); };
}

// Clicking near the left edge toggles a check box and also presses a push button.
std::function<void(QWidget*)> clicking() { return clickAtTheLeft; }

class EditorChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(EditorChanges, SendTheWholeValueOnce) {
    const ChangeCase& c = GetParam();
    ShownDialog dialog;
    QWidget* control = dialog.showOnly(c.option);
    ASSERT_NE(control, nullptr);
    // typeInto sends one key event per character and then Enter, so a request sent per keystroke
    // would break the single-request check below.
    c.act(control);
    // For "text left as it was" the problem is empty, which every status text contains, so only
    // the empty request list is checked there.
    if (!c.kind) {
        EXPECT_TRUE(dialog.requests.empty());
        auto* status = dialog.find<QLabel>("status");
        // Streaming the actual status text shows the real message when the expected fragment is
        // missing.
        EXPECT_TRUE(status->text().contains(QString::fromUtf8(c.problem))) << status->text().toStdString();
        return;
    }
    // Exactly one request: a change must go out once as the whole value, not once per signal or
    // keystroke.
    ASSERT_EQ(dialog.requests.size(), 1u);
    const DialogRequest& sent = dialog.requests[0];
    EXPECT_EQ(sent.kind, *c.kind);
    // The request names the option by its panel index, 4 in every row here.
    EXPECT_EQ(sent.option, c.option.index);
    EXPECT_EQ(sent.words, c.words);
    EXPECT_EQ(sent.text, c.text);
}

using Kind = DialogRequest::Kind;
// A three-word integer array from 0 to 255 in steps of 1; any typed entry must have three values.
const PanelOption kTable = withRange(valued(option(4, "table", SANE_TYPE_INT), {1, 2, 3}), 0, 255, 1);
// A string option of 8 bytes holding "abc"; typing "abc" again must send nothing.
const PanelOption kShortText = texted(option(4, "label", SANE_TYPE_STRING), 8, "abc");

// Worked snapping: 410 on steps of 25 from 50 gives (410-50)/25 = 14.4, nearest 14, so 400. And 44
// from -42.17 in steps of 2 gives 43.085, so 43 steps, and the expected word is built in fixed
// point to match exactly. Texts keep at most size-1 bytes without splitting a character: 8 bytes
// give "Colour ", and 4 bytes take only one two-byte "é".
INSTANTIATE_TEST_SUITE_P(
    Options, EditorChanges,
    ::testing::Values(
        ChangeCase{"flag turned off", valued(option(4, "flag", SANE_TYPE_BOOL), {SANE_TRUE}), clicking(), Kind::Set,
                   {SANE_FALSE}},
        ChangeCase{"one step up", kResolution, pressing(Qt::Key_Up), Kind::Set, {325}},
        ChangeCase{"typed between steps goes onto the nearest",
                   kResolution, [](QWidget* w) { static_cast<QSpinBox*>(w)->setValue(410); }, Kind::Set, {400}},
        ChangeCase{"fixed point value",
                   withRange(valued(option(4, "br-y", SANE_TYPE_FIXED), {fix(10)}), 0, fix(300), 0),
                   [](QWidget* w) { static_cast<QDoubleSpinBox*>(w)->setValue(100.25); }, Kind::Set,
                   {fix(100.25)}},
        ChangeCase{"fixed point onto steps that start between whole numbers",
                   withRange(valued(option(4, "offset", SANE_TYPE_FIXED), {fix(42)}), fix(-42.17), fix(100), fix(2)),
                   [](QWidget* w) { static_cast<QDoubleSpinBox*>(w)->setValue(44); }, Kind::Set,
                   {fix(-42.17) + 43 * fix(2)}},
        ChangeCase{"next in a list of numbers", withList(valued(option(4, "depth", SANE_TYPE_INT), {8}), {1, 8, 16}),
                   pressing(Qt::Key_Down), Kind::Set, {16}},
        ChangeCase{"next in a list of texts",
                   withTexts(texted(option(4, "mode", SANE_TYPE_STRING), 16, "Gray"), {"Lineart", "Gray", "Color"}),
                   pressing(Qt::Key_Down), Kind::Set, {}, "Color"},
        ChangeCase{"text typed", kShortText, typing("Color"), Kind::Set, {}, "Color"},
        ChangeCase{"text cut to the option's bytes", kShortText, typing("Colour scan"), Kind::Set, {}, "Colour "},
        ChangeCase{"two-byte characters count twice", texted(option(4, "label", SANE_TYPE_STRING), 4, ""),
                   typing("ééé"), Kind::Set, {}, "é"},
        ChangeCase{"text left as it was", kShortText, typing("abc"), std::nullopt},
        ChangeCase{"array typed", kTable, typing("4, 5,6"), Kind::Set, {4, 5, 6}},
        ChangeCase{"fixed point array typed", valued(option(4, "curve", SANE_TYPE_FIXED), {0, 0}),
                   typing("1.5, -2.25"), Kind::Set, {fix(1.5), fix(-2.25)}},
        ChangeCase{"array value beyond the range", kTable, typing("4, 500, 6"), std::nullopt, {}, {},
                   "500 is outside 0 to 255"},
        ChangeCase{"array too short", kTable, typing("1, 2"), std::nullopt, {}, {}, "takes 3 values"},
        ChangeCase{"array with a word", kTable, typing("1, x, 3"), std::nullopt, {}, {}, "\"x\" is not"},
        ChangeCase{"whole-number array with a fraction", kTable, typing("1, 2.5, 3"), std::nullopt, {}, {},
                   "\"2.5\" is not"},
        ChangeCase{"array value off the steps",
                   withRange(valued(option(4, "pairs", SANE_TYPE_INT), {2, 4}), 0, 10, 2), typing("2, 3"),
                   std::nullopt, {}, {}, "not on the steps of 2"},
        ChangeCase{"array value not in the list",
                   withList(valued(option(4, "picks", SANE_TYPE_INT), {1, 2}), {1, 2, 4}), typing("1, 3"),
                   std::nullopt, {}, {}, "3 is none of 1, 2, 4"},
        ChangeCase{"button pressed", option(4, "calibrate", SANE_TYPE_BUTTON), clicking(), Kind::Press}),
    CaseName());

// Shows two options with SANE_CAP_AUTOMATIC and expects a button named "auto:" plus the option
// name beside each one.
TEST(AutomaticOption, HasAButtonThatLeavesTheValueToTheDevice) {
    ShownDialog dialog;
    OptionPanel panel;
    panel.options = {valued(option(6, "threshold", SANE_TYPE_INT, kSettable | SANE_CAP_AUTOMATIC), {128}),
                     valued(option(7, "gain", SANE_TYPE_INT, kSettable | SANE_CAP_AUTOMATIC | SANE_CAP_INACTIVE), {1})};
    // Calls showPanel directly because showOnly builds a panel of one option.
    dialog.window->showPanel(panel);
    auto* automatic = dialog.find<QPushButton>("auto:threshold");
    ASSERT_NE(automatic, nullptr);
    // The gain option carries SANE_CAP_INACTIVE, so its automatic button must exist but be
    // disabled.
    EXPECT_FALSE(dialog.find<QPushButton>("auto:gain")->isEnabled());
    // A click on the threshold's button must send one Automatic request for index 6 and no Set
    // request.
    QTest::mouseClick(automatic, Qt::LeftButton);
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].kind, Kind::Automatic);
    EXPECT_EQ(dialog.requests[0].option, 6);
}

TEST(UnitSuffix, NamesEverySaneUnit) {
    // Every suffix but SANE_UNIT_NONE's starts with a space, so it reads as a unit after the
    // number, as in "300 dpi".
    const std::pair<SANE_Unit, const char*> units[] = {
        {SANE_UNIT_NONE, ""},      {SANE_UNIT_PIXEL, " px"},   {SANE_UNIT_BIT, " bit"},          {SANE_UNIT_MM, " mm"},
        {SANE_UNIT_DPI, " dpi"}, {SANE_UNIT_PERCENT, " %"}, {SANE_UNIT_MICROSECOND, " µs"}};
    // Streaming the unit prints its enum number, which names the failing row.
    for (const auto& [unit, suffix] : units)
        EXPECT_EQ(unitSuffix(unit), QString::fromUtf8(suffix)) << unit;
}

}  // namespace
}  // namespace pagimo::sanedsm::dialog::testing
