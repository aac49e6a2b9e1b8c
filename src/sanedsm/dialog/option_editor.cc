/*
 * Turns one option of a panel into a Qt control and wires it to send the user's change.
 * makeControl picks the control by type, and for numbers also by size and constraint: a check box,
 * an int or fixed spin box, a word list, a text list, a text field, an array field or a push
 * button. makeOptionEditor then names the control, gives it the option's description as its
 * tooltip, enables it by editable(), and makes spin boxes and lists let the wheel pass by. Each
 * handler holds its own copy of the option and the context. It sends a Set request holding the
 * whole value, or a Press for a button, through context.send.
 */
#include "sanedsm/dialog/option_editor.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QValidator>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "sanedsm/dialog/option_values.h"

namespace pagimo::sanedsm::dialog {
namespace {

// A number option whose size holds more than one word is an array: with 4-byte words, a size of 12
// is three values, edited as text.
constexpr auto kWordBytes = static_cast<SANE_Int>(sizeof(SANE_Word));
// Shown in a spin box whose option has no value to show.
const char* const kNoValue = "\u2014";
// Lists keep room for at least this many characters, so that a long choice does not widen the
// option column.
constexpr int kListCharacters = 12;

// SANE strings are bytes with room for the closing NUL; a person types characters.
class ByteLimit final : public QValidator {
public:
    // bytes is the room left after the NUL. With size 8 the room is 7: three é of two UTF-8 bytes
    // each plus one ASCII letter fit, but a fourth é does not.
    ByteLimit(qsizetype bytes, QObject* parent) : QValidator(parent), m_bytes(bytes) {}
    State validate(QString& input, int&) const override {
        // Invalid refuses the keystroke outright, so the text never runs over.
        return input.toUtf8().size() <= m_bytes ? Acceptable : Invalid;
    }

private:
    qsizetype m_bytes;
};

// A wheel turned over a control that the user has not picked scrolls the options, as over
// anything else in the column, rather than changing a scanner setting in passing.
class WheelPassesBy final : public QObject {
public:
    explicit WheelPassesBy(QWidget* control) : QObject(control), m_control(control) {
        // StrongFocus keeps a spin box or list from taking focus from the wheel itself, so the
        // hasFocus test below goes on meaning the user picked it.
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // A control the user has clicked or tabbed into takes the wheel as usual.
        if (event->type() != QEvent::Wheel || m_control->hasFocus())
            return false;
        // The nearest scroll area above, here the option column, gets the turn on its vertical
        // bar.
        for (QWidget* up = m_control->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
                QCoreApplication::sendEvent(area->verticalScrollBar(), event);
                return true;
            }
        // With no scroll area above, the ignored event goes on to the parents instead of to the
        // control.
        event->ignore();
        return true;
    }

private:
    QWidget* m_control;
};

// A Set request for the option, with its value still to be filled in by the caller.
DialogRequest setRequest(const PanelOption& option) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Set;
    request.option = option.index;
    return request;
}

void sendWords(const PanelOption& option, const EditorContext& context, std::vector<SANE_Word> words) {
    DialogRequest request = setRequest(option);
    request.words = std::move(words);
    context.send(std::move(request));
}

// A typed number onto the range's steps, where the device would put it anyway.
SANE_Word onSteps(const SANE_Range& range, SANE_Word word) {
    // Without a step, the number is only held within the range.
    if (range.quant <= 0)
        return std::clamp(word, range.min, range.max);
    // Rounds to the nearest step, with a half step going up, in 64 bits so that word - min +
    // quant/2 cannot overflow. For range 0..100 by 40, 95 gives (95+20)/40 = 2, so 80.
    const std::int64_t steps = (std::int64_t{word} - range.min + range.quant / 2) / range.quant;
    std::int64_t snapped = range.min + steps * range.quant;
    // Rounding up may pass max: 100 gives 3 steps, or 120, so one step back to 80 keeps it on a
    // step. The clamp then catches a value below min.
    if (snapped > range.max)
        snapped -= range.quant;
    return static_cast<SANE_Word>(std::clamp<std::int64_t>(snapped, range.min, range.max));
}

QWidget* makeCheckBox(const PanelOption& option, const EditorContext& context, QWidget* parent) {
    auto* box = new QCheckBox(optionTitle(option.descriptor), parent);
    // Unchecked when the option has no value or no words.
    box->setChecked(option.hasValue && !option.words.empty() && option.words[0] == SANE_TRUE);
    // clicked, not toggled: only the user's click sends, not the setChecked above.
    QObject::connect(box, &QCheckBox::clicked, box, [option, context](bool checked) {
        sendWords(option, context, {checked ? SANE_TRUE : SANE_FALSE});
    });
    return box;
}

// The range a number keeps to: its own, or all a word holds.
SANE_Range numberRange(const OptionDescriptor& d) {
    if (d.constraintType == SANE_CONSTRAINT_RANGE)
        return d.range;
    // An unconstrained number may take any word; quant 0 means no step.
    return {std::numeric_limits<SANE_Word>::min(), std::numeric_limits<SANE_Word>::max(), 0};
}

// The unit, and the option's value or a dash when it has none; typing sends on Enter only.
template <typename SpinBox>
void showNumber(SpinBox* spin, const PanelOption& option) {
    spin->setSuffix(unitSuffix(option.descriptor.unit));
    spin->setKeyboardTracking(false);
    // Callers connect valueChanged only after this, so showing the value sends nothing.
    if (option.hasValue && !option.words.empty()) {
        spin->setValue(static_cast<decltype(spin->value())>(wordNumber(option.descriptor.type, option.words[0])));
    } else {
        // With the special text set, the minimum reads as the dash, so setting the minimum shows
        // no value.
        spin->setSpecialValueText(QString::fromUtf8(kNoValue));
        spin->setValue(spin->minimum());
    }
}

QWidget* makeIntSpinBox(const PanelOption& option, const EditorContext& context, QWidget* parent) {
    const SANE_Range range = numberRange(option.descriptor);
    auto* spin = new QSpinBox(parent);
    // SANE_Word is an int like the QSpinBox's value, so the range goes in unchanged.
    spin->setRange(range.min, range.max);
    spin->setSingleStep(range.quant > 0 ? range.quant : 1);
    showNumber(spin, option);
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [option, context, range](int value) {
        // A typed number may fall between steps; onSteps puts it on one before it goes out.
        sendWords(option, context, {onSteps(range, value)});
    });
    return spin;
}

QWidget* makeFixedSpinBox(const PanelOption& option, const EditorContext& context, QWidget* parent) {
    const SANE_Range range = numberRange(option.descriptor);
    auto* spin = new QDoubleSpinBox(parent);
    // Decimals first: the spin box rounds its range and value to them.
    spin->setDecimals(fixedDecimals(option.descriptor));
    spin->setRange(wordNumber(SANE_TYPE_FIXED, range.min), wordNumber(SANE_TYPE_FIXED, range.max));
    const double span = spin->maximum() - spin->minimum();
    // Without a step, the spin box moves by one unit or by a tenth of the span, whichever is
    // smaller: 0 to 5 steps by 0.5, and 0 to 300 by 1.
    spin->setSingleStep(range.quant > 0 ? wordNumber(SANE_TYPE_FIXED, range.quant) : std::min(1.0, span / 10));
    showNumber(spin, option);
    QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, [option, context, range](double value) {
        // The double is turned back into a fixed word, then put on the range's steps.
        sendWords(option, context, {onSteps(range, valueWord(SANE_TYPE_FIXED, value))});
    });
    return spin;
}

// A list as narrow as the option column allows, whatever its longest choice.
QComboBox* makeList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(kListCharacters);
    return list;
}

QWidget* makeWordList(const PanelOption& option, const EditorContext& context, QWidget* parent) {
    const OptionDescriptor& d = option.descriptor;
    QComboBox* list = makeList(parent);
    // Each item keeps its word as data, so the shown text and unit play no part when an item is
    // chosen.
    for (const SANE_Word word : d.words)
        list->addItem(wordText(d.type, word) + unitSuffix(d.unit), word);
    if (option.hasValue && !option.words.empty())
        list->setCurrentIndex(list->findData(option.words[0]));
    else
        list->setCurrentIndex(-1);
    // activated fires only on the user's choice, not on the setCurrentIndex above.
    QObject::connect(list, &QComboBox::activated, list, [option, context, list](int index) {
        sendWords(option, context, {list->itemData(index).toInt()});
    });
    return list;
}

QWidget* makeTextList(const PanelOption& option, const EditorContext& context, QWidget* parent) {
    QComboBox* list = makeList(parent);
    for (const std::string& choice : option.descriptor.texts)
        list->addItem(QString::fromStdString(choice));
    // No value, or a value not among the choices, shows no item.
    list->setCurrentIndex(option.hasValue ? list->findText(QString::fromStdString(option.text)) : -1);
    QObject::connect(list, &QComboBox::activated, list, [option, context, list](int index) {
        DialogRequest request = setRequest(option);
        request.text = list->itemText(index).toStdString();
        context.send(std::move(request));
    });
    return list;
}

QWidget* makeTextField(const PanelOption& option, const EditorContext& context, QWidget* parent) {
    const QString shown = option.hasValue ? QString::fromStdString(option.text) : QString();
    auto* field = new QLineEdit(shown, parent);
    // The room for text is the size less the NUL, never negative: a size of 0 leaves none.
    const qsizetype room = std::max<SANE_Int>(option.descriptor.size - 1, 0);
    field->setMaxLength(static_cast<int>(std::min<qsizetype>(room, std::numeric_limits<int>::max())));
    field->setValidator(new ByteLimit(room, field));
    // editingFinished comes on Enter or when focus leaves; a text equal to what was shown sends
    // nothing.
    QObject::connect(field, &QLineEdit::editingFinished, field, [option, context, field, shown] {
        if (field->text() == shown)
            return;
        DialogRequest request = setRequest(option);
        request.text = field->text().toStdString();
        context.send(std::move(request));
    });
    return field;
}

QWidget* makeArrayField(const PanelOption& option, const EditorContext& context, QWidget* parent) {
    const QString shown = option.hasValue ? wordsText(option.descriptor.type, option.words) : QString();
    auto* field = new QLineEdit(shown, parent);
    QObject::connect(field, &QLineEdit::editingFinished, field, [option, context, field, shown] {
        if (field->text() == shown)
            return;
        // A text that does not parse is reported through complain and nothing is sent; the field
        // keeps what was typed.
        TypedWords typed = parseWords(option.descriptor, field->text(), context.french);
        if (!typed.problem.isEmpty()) {
            context.complain(typed.problem);
            return;
        }
        sendWords(option, context, std::move(typed.words));
    });
    return field;
}

QWidget* makeButton(const PanelOption& option, const EditorContext& context, QWidget* parent) {
    auto* button = new QPushButton(optionTitle(option.descriptor), parent);
    // As with the dialog's buttons, Enter in a field must not press it.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [option, context] {
        DialogRequest request;
        request.kind = DialogRequest::Kind::Press;
        // A Press carries no value, only the option's index.
        request.option = option.index;
        context.send(std::move(request));
    });
    return button;
}

QWidget* makeNumberEditor(const PanelOption& option, const EditorContext& context, QWidget* parent) {
    const OptionDescriptor& d = option.descriptor;
    // Size is tested first, so an array gets the text field even when it has a word-list
    // constraint.
    if (d.size > kWordBytes)
        return makeArrayField(option, context, parent);
    if (d.constraintType == SANE_CONSTRAINT_WORD_LIST)
        return makeWordList(option, context, parent);
    if (d.type == SANE_TYPE_FIXED)
        return makeFixedSpinBox(option, context, parent);
    return makeIntSpinBox(option, context, parent);
}

QWidget* makeControl(const PanelOption& option, const EditorContext& context, QWidget* parent) {
    switch (option.descriptor.type) {
    case SANE_TYPE_BOOL:
        return makeCheckBox(option, context, parent);
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED:
        return makeNumberEditor(option, context, parent);
    case SANE_TYPE_STRING:
        if (option.descriptor.constraintType == SANE_CONSTRAINT_STRING_LIST)
            return makeTextList(option, context, parent);
        return makeTextField(option, context, parent);
    case SANE_TYPE_BUTTON:
        return makeButton(option, context, parent);
    case SANE_TYPE_GROUP:
        // Groups get no control; the dialog turns them into sections.
        return nullptr;
    }
    // A type outside the switch also gets no control.
    return nullptr;
}

}  // namespace

QString editorName(const OptionDescriptor& d) { return "option:" + QString::fromStdString(d.name); }

bool editable(const PanelOption& option) {
    if (!isSettable(option.descriptor))
        return false;
    // A button needs no value to be pressed; every other option needs one to be edited.
    return option.hasValue || option.descriptor.type == SANE_TYPE_BUTTON;
}

bool carriesTitle(const OptionDescriptor& d) { return d.type == SANE_TYPE_BOOL || d.type == SANE_TYPE_BUTTON; }

QWidget* makeOptionEditor(const PanelOption& option, const EditorContext& context, QWidget* parent) {
    QWidget* control = makeControl(option, context, parent);
    if (control == nullptr)
        return nullptr;
    // The name goes on the control itself, before the dialog may wrap it beside an Auto button.
    control->setObjectName(editorName(option.descriptor));
    // QAbstractSpinBox covers both the int and the fixed spin box; the filter is parented to the
    // control and is deleted with it.
    if (qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control))
        new WheelPassesBy(control);
    control->setToolTip(QString::fromStdString(option.descriptor.description));
    control->setEnabled(editable(option));
    return control;
}

}  // namespace pagimo::sanedsm::dialog
