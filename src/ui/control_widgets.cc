/*
 * Builds Qt widgets for the model's controls and wires them both ways. Each make function creates
 * a widget, sets any fixed look, then calls `setUp`. `setUp` names the widget after the control,
 * applies bold, and stores in `refresh` a function that applies common changes and then the
 * widget's own. It runs that function once per change kind so the widget starts in step. User
 * actions flow back through `run`, wrapping the control's event. Widgets and lambdas hold
 * references to controls, which must outlive them.
 */
#include "ui/control_widgets.h"

#include "ui/focus_mark.h"
#include "ui/icons.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace pagimo::ui {

namespace {

constexpr int kPictureButtonSize = 28;
constexpr int kPictureSize = 20;

// Gives the colour's hex name for use in style sheets.
QString colourName(app::TColor colour) { return qtColor(colour).name(); }

// What every control shares: hint on hover, enabled, visible, font.
void followCommon(QWidget* widget, const app::TControl& control, app::TChange what) {
    // Kinds such as Caption or Items are left to each widget's own function.
    switch (what) {
        case app::TChange::Hint: widget->setToolTip(qtText(control.Hint())); break;
        case app::TChange::Enabled: widget->setEnabled(control.Enabled()); break;
        case app::TChange::Visible: widget->setVisible(control.Visible()); break;
        default: break;
    }
}

void setUp(QWidget* widget, const app::TControl& control, Refresh& refresh, std::function<void(app::TChange)> own) {
    widget->setObjectName(qtText(control.Name()));
    QFont font = widget->font();
    font.setBold(control.Font.Bold);
    widget->setFont(font);
    // Holds the widget by pointer and the control by reference, so refresh may only be called
    // while both exist.
    refresh = [widget, &control, own = std::move(own)](app::TChange what) {
        followCommon(widget, control, what);
        if (own) own(what);
    };
    // Replays eight change kinds at creation; each own function ignores the kinds it does not
    // follow. Visible is not among them.
    for (app::TChange what : {app::TChange::Hint, app::TChange::Enabled, app::TChange::Caption, app::TChange::Items,
                              app::TChange::ItemIndex, app::TChange::Checked, app::TChange::Lines,
                              app::TChange::Position})
        refresh(what);
    // Covers initial visibility, which the replay above skips. It only ever hides, so a visible
    // control's widget keeps Qt's default.
    if (!control.Visible()) widget->setVisible(false);
}

}  // namespace

QString qtText(const std::string& text) { return QString::fromStdString(text); }

QColor qtColor(app::TColor colour) { return QColor(colour.Red, colour.Green, colour.Blue); }

DropDownList::DropDownList(std::function<void()> onDropDown, QWidget* parent)
    : QComboBox(parent), m_onDropDown(std::move(onDropDown)) {}

void DropDownList::showPopup() {
    // The callback runs before the base popup opens, so anything it changes in the list is done
    // first.
    if (m_onDropDown) m_onDropDown();
    QComboBox::showPopup();
}

QLabel* makeLabel(app::TLabel& control, Refresh& refresh, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The colour is set once at creation; later colour changes in the control are not followed.
    label->setStyleSheet("color: " + colourName(control.Font.Color) + ";");
    setUp(label, control, refresh, [label, &control](app::TChange what) {
        if (what == app::TChange::Caption) label->setText(qtText(control.Caption()));
    });
    return label;
}

DropDownList* makeList(app::TComboBox& control, const EventRunner& run, Refresh& refresh, QWidget* parent) {
    // The drop-down event goes through run like every other control event.
    auto* list = new DropDownList([&control, run] { run([&control] { control.DropDown(); }); }, parent);
    list->setEditable(false);
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setUp(list, control, refresh, [list, &control](app::TChange what) {
        // Blocks the combo box's signals while the model rewrites it, so clear, addItem and
        // setCurrentIndex do not emit change signals back out.
        const QSignalBlocker quiet(list);
        if (what == app::TChange::Items) {
            list->clear();
            for (const std::string& item : control.Items()) list->addItem(qtText(item));
        }
        if (what == app::TChange::Items || what == app::TChange::ItemIndex) list->setCurrentIndex(control.ItemIndex());
    });
    // activated fires only for user choices, so model-driven index changes do not come back as
    // SetItemIndex.
    QObject::connect(list, &QComboBox::activated, list,
                     [&control, run](int index) { run([&control, index] { control.SetItemIndex(index); }); });
    return list;
}

namespace {

// A push button showing the control's caption and running its click.
QPushButton* pushButton(app::TControl& control, const EventRunner& run, Refresh& refresh, QWidget* parent,
                        const QString& style) {
    auto* button = new QPushButton(parent);
    if (!style.isEmpty()) button->setStyleSheet(style);
    setUp(button, control, refresh, [button, &control](app::TChange what) {
        if (what == app::TChange::Caption) button->setText(qtText(control.Caption()));
    });
    QObject::connect(button, &QPushButton::clicked, button, [&control, run] { run([&control] { control.Click(); }); });
    return button;
}

}  // namespace

QPushButton* makeGlowButton(app::TGlowButton& control, const EventRunner& run, Refresh& refresh, QWidget* parent) {
    // Dark text needs a lighter face to stand on the band.
    const bool darkText = control.Font.Color == app::clBlack;
    // The face is nearly opaque behind dark text and faint behind light text. Hover raises each to
    // full or 70 alpha.
    QPushButton* button = pushButton(
        control, run, refresh, parent,
        "QPushButton { color: " + colourName(control.Font.Color) +
            "; border: 1px solid rgba(255,255,255,90); border-radius: 3px; padding: 3px 8px; background: " +
            (darkText ? "rgba(255,255,255,200)" : "rgba(255,255,255,28)") +
            "; } QPushButton:hover { background: rgba(255,255,255," + (darkText ? "255" : "70") +
            "); border-color: rgba(255,255,255,200); } QPushButton:pressed { background: rgba(0,0,0,40); }");
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* makeButton(app::TButton& control, const EventRunner& run, Refresh& refresh, QWidget* parent) {
    return pushButton(control, run, refresh, parent, QString());
}

QPushButton* makeCountButton(app::TCountButton& control, const EventRunner& run, Refresh& refresh, QWidget* parent) {
    return pushButton(control, run, refresh, parent, QString());
}

QToolButton* makePictureButton(app::TSpeedButton& control, const EventRunner& run, Refresh& refresh, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(control.Flat);
    // The icon is looked up by the control's name, not its caption.
    button->setIcon(buttonIcon(control.Name()));
    button->setIconSize(QSize(kPictureSize, kPictureSize));
    button->setMinimumSize(kPictureButtonSize, kPictureButtonSize);
    setUp(button, control, refresh, [button, &control](app::TChange what) {
        if (what != app::TChange::Caption) return;
        // A caption from the language file stands beside the picture.
        button->setText(qtText(control.Caption()));
        // An empty caption keeps the button icon-only.
        button->setToolButtonStyle(control.Caption().empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    });
    QObject::connect(button, &QToolButton::clicked, button, [&control, run] { run([&control] { control.Click(); }); });
    return button;
}

OfficeCheckBox* makeCheckBox(app::TOfficeCheckBox& control, const EventRunner& run, Refresh& refresh, QWidget* parent) {
    auto* box = new OfficeCheckBox(parent);
    // Right-to-left layout puts the caption on the left of the box.
    if (control.CaptionLeft) box->setLayoutDirection(Qt::RightToLeft);
    setUp(box, control, refresh, [box, &control](app::TChange what) {
        if (what == app::TChange::Caption) box->setText(qtText(control.Caption()));
        if (what == app::TChange::Checked) box->setChecked(control.Checked());
    });
    // Because nextCheckState does nothing, a click leaves the box unchanged. It changes only when
    // the model's Checked refresh sets it.
    QObject::connect(box, &QCheckBox::clicked, box, [&control, run] { run([&control] { control.Click(); }); });
    return box;
}

namespace {

// A read-only text keeps the keys that copy and select its text, which the window's shortcuts
// (Ctrl+C copies the page) would otherwise take.
class ReadOnlyText final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    bool event(QEvent* event) override {
        // Accepting ShortcutOverride delivers the key to this widget as a key press instead of
        // firing the window's shortcut.
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
                event->accept();
                return true;
            }
        }
        return QPlainTextEdit::event(event);
    }
};

}  // namespace

QPlainTextEdit* makeMemo(app::TMemo& control, Refresh& refresh, QWidget* parent) {
    auto* memo = new ReadOnlyText(parent);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Always-on scroll bar only when the control asks for one; otherwise as needed.
    memo->setVerticalScrollBarPolicy(control.VerticalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    markFocusOf(*memo);
    setUp(memo, control, refresh, [memo, &control](app::TChange what) {
        if (what != app::TChange::Lines) return;
        QStringList lines;
        for (const std::string& line : control.Lines()) lines << qtText(line);
        memo->setPlainText(lines.join('\n'));
        // Scrolls to the end after each update, so the newest line shows.
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    });
    return memo;
}

namespace {

// As wide as its control where the status bar has room, narrower on a small screen.
class ProgressBar final : public QProgressBar {
public:
    ProgressBar(int width, QWidget* parent) : QProgressBar(parent), m_width(width) {
        // A width of 0 or less leaves Qt's own hints and no cap.
        if (width > 0) setMaximumWidth(width);
    }
    QSize sizeHint() const override {
        QSize size = QProgressBar::sizeHint();
        if (m_width > 0) size.setWidth(m_width);
        return size;
    }
    // Qt's minimum is the preferred width; this bar shrinks to the width Qt prefers.
    QSize minimumSizeHint() const override {
        // The minimum width becomes Qt's preferred width, so the bar can shrink from m_width down
        // to that but no further.
        QSize size = QProgressBar::minimumSizeHint();
        size.setWidth(QProgressBar::sizeHint().width());
        return size;
    }

private:
    int m_width;
};

}  // namespace

QProgressBar* makeProgressBar(app::TProgressBar& control, Refresh& refresh, QWidget* parent) {
    auto* bar = new ProgressBar(control.Width, parent);
    // The range is fixed at creation; only Position is followed afterwards.
    bar->setRange(control.Min, control.Max);
    bar->setTextVisible(false);
    setUp(bar, control, refresh, [bar, &control](app::TChange what) {
        if (what == app::TChange::Position) bar->setValue(control.Position());
    });
    return bar;
}

}  // namespace pagimo::ui
