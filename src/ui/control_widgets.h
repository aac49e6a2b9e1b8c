#pragma once
// Qt widgets for the model's controls, each made from its control and kept up to date by a
// refresh function: labels, drop-down lists, glow buttons, picture buttons, check boxes with the
// caption left of the box, text boxes, the progress bar. A user's action goes to the control's
// event through `run`, the window's dispatcher.

#include "app/window_controls.h"

#include <QCheckBox>
#include <QComboBox>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace pagimo::ui {

using EventRunner = std::function<void(const std::function<void()>&)>;
// Brings a widget up to date with what changed in its control.
using Refresh = std::function<void(app::TChange what)>;

QString qtText(const std::string& text);
QColor qtColor(app::TColor colour);

// A check box whose state the model owns: a click runs the control's click, which toggles it.
class OfficeCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

// A drop-down list that runs the control's drop-down event before it opens.
class DropDownList final : public QComboBox {
public:
    DropDownList(std::function<void()> onDropDown, QWidget* parent);
    void showPopup() override;

private:
    std::function<void()> m_onDropDown;
};

// Each answers the widget and sets `refresh` to the function that follows the control.
QLabel* makeLabel(app::TLabel& control, Refresh& refresh, QWidget* parent);
DropDownList* makeList(app::TComboBox& control, const EventRunner& run, Refresh& refresh, QWidget* parent);
QPushButton* makeGlowButton(app::TGlowButton& control, const EventRunner& run, Refresh& refresh, QWidget* parent);
QPushButton* makeButton(app::TButton& control, const EventRunner& run, Refresh& refresh, QWidget* parent);
QPushButton* makeCountButton(app::TCountButton& control, const EventRunner& run, Refresh& refresh, QWidget* parent);
QToolButton* makePictureButton(app::TSpeedButton& control, const EventRunner& run, Refresh& refresh, QWidget* parent);
OfficeCheckBox* makeCheckBox(app::TOfficeCheckBox& control, const EventRunner& run, Refresh& refresh, QWidget* parent);
QPlainTextEdit* makeMemo(app::TMemo& control, Refresh& refresh, QWidget* parent);
QProgressBar* makeProgressBar(app::TProgressBar& control, Refresh& refresh, QWidget* parent);

}  // namespace pagimo::ui
