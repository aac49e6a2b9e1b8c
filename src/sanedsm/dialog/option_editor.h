#pragma once
// The control that edits one SANE option: a check box, a spin box, a list, a text field or a
// push button, chosen by the option's type, size and constraint. A change the user makes goes
// out at once as one request holding the whole value.

#include <QString>
#include <QWidget>

#include <functional>

#include "sanedsm/option_panel.h"
#include "sanedsm/source_dialog.h"

namespace pagimo::sanedsm::dialog {

struct EditorContext {
    bool french = false;
    std::function<void(DialogRequest)> send;
    // A typed value that cannot be sent, said why in the dialog's language.
    std::function<void(QString)> complain;
};

// "option:resolution": how tests and screenshots find an option's control.
QString editorName(const OptionDescriptor& d);

// The user may change the option now: active, set by software, and with a value to change
// (a button has none).
bool editable(const PanelOption& option);

// A check box or a push button carries the option's title itself; the other controls sit
// beside a label.
bool carriesTitle(const OptionDescriptor& d);

// The option's control, named by editorName() and enabled when editable(); null for a group.
QWidget* makeOptionEditor(const PanelOption& option, const EditorContext& context, QWidget* parent);

}  // namespace pagimo::sanedsm::dialog
