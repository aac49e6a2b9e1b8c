#pragma once
// Made-up options for the dialog's tests, and a dialog whose requests are kept in a list.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "sanedsm/dialog/option_dialog.h"

namespace pagimo::sanedsm::dialog::testing {

constexpr SANE_Int kSettable = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;

constexpr SANE_Word fix(double value) { return static_cast<SANE_Word>(value * (1 << SANE_FIXED_SCALE_SHIFT)); }

inline PanelOption option(SANE_Int index, std::string name, SANE_Value_Type type, SANE_Int cap = kSettable) {
    PanelOption o;
    o.index = index;
    o.descriptor.name = name;
    o.descriptor.title = "Title of " + name;
    o.descriptor.description = "What " + name + " does";
    o.descriptor.type = type;
    o.descriptor.cap = cap;
    o.descriptor.size = type == SANE_TYPE_BUTTON || type == SANE_TYPE_GROUP ? 0 : sizeof(SANE_Word);
    return o;
}

inline PanelOption withRange(PanelOption o, SANE_Word min, SANE_Word max, SANE_Word quant) {
    o.descriptor.constraintType = SANE_CONSTRAINT_RANGE;
    o.descriptor.range = {min, max, quant};
    return o;
}

inline PanelOption withList(PanelOption o, std::vector<SANE_Word> words) {
    o.descriptor.constraintType = SANE_CONSTRAINT_WORD_LIST;
    o.descriptor.words = std::move(words);
    return o;
}

inline PanelOption withTexts(PanelOption o, std::vector<std::string> texts) {
    o.descriptor.constraintType = SANE_CONSTRAINT_STRING_LIST;
    o.descriptor.texts = std::move(texts);
    return o;
}

inline PanelOption withUnit(PanelOption o, SANE_Unit unit) {
    o.descriptor.unit = unit;
    return o;
}

inline PanelOption valued(PanelOption o, std::vector<SANE_Word> words) {
    o.hasValue = true;
    o.descriptor.size = static_cast<SANE_Int>(words.size() * sizeof(SANE_Word));
    o.words = std::move(words);
    return o;
}

inline PanelOption texted(PanelOption o, SANE_Int size, std::string text) {
    o.hasValue = true;
    o.descriptor.size = size;
    o.text = std::move(text);
    return o;
}

inline PanelOption untitled(PanelOption o) {
    o.descriptor.title.clear();
    return o;
}

inline PanelOption group(SANE_Int index, std::string title, SANE_Int cap = 0) {
    PanelOption o = option(index, "", SANE_TYPE_GROUP, cap);
    o.descriptor.title = std::move(title);
    return o;
}

// What a control shows: its text, a check box's state, a list's current item.
inline QString shownBy(QWidget* control) {
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return box->isChecked() ? "on" : "off";
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        return spin->text();
    if (auto* list = qobject_cast<QComboBox*>(control))
        return list->currentText();
    if (auto* field = qobject_cast<QLineEdit*>(control))
        return field->text();
    if (auto* button = qobject_cast<QPushButton*>(control))
        return button->text();
    return "?";
}

// Types into a text field key by key, as a keyboard would (QTest's own typing knows only
// ASCII), and ends with Enter.
inline void typeInto(QWidget* control, const QString& typed) {
    auto* field = qobject_cast<QLineEdit*>(control);
    ASSERT_NE(field, nullptr);
    field->selectAll();
    for (const QChar character : typed) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
    }
    QTest::keyClick(field, Qt::Key_Return);
}

// Near the left end, where a check box has its box.
inline void clickAtTheLeft(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(6, control->height() / 2));
}

// A dialog on screen whose requests land in `requests`.
struct ShownDialog {
    explicit ShownDialog(bool french = false, std::string device = "Noname frontend-tester") {
        DialogSetup setup;
        setup.deviceTitle = std::move(device);
        setup.french = french;
        setup.requests = [this](DialogRequest request) { requests.push_back(std::move(request)); };
        window = std::make_unique<OptionDialog>(std::move(setup));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ShownDialog(const ShownDialog&) = delete;
    ShownDialog& operator=(const ShownDialog&) = delete;

    template <typename Widget = QWidget>
    Widget* find(const QString& name) const {
        return window->findChild<Widget*>(name);
    }

    // Shows a panel of this one option and answers its control.
    QWidget* showOnly(const PanelOption& shown) {
        OptionPanel panel;
        panel.options = {shown};
        window->showPanel(panel);
        return find(QString::fromStdString("option:" + shown.descriptor.name));
    }

    std::vector<DialogRequest> requests;
    std::unique_ptr<OptionDialog> window;
};

}  // namespace pagimo::sanedsm::dialog::testing

namespace pagimo::sanedsm::dialog::testing {

// A table row's name as GoogleTest takes it: letters and digits only.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    }
};

}  // namespace pagimo::sanedsm::dialog::testing
