/*
 * Maps key names such as "Ctrl+O" to actions on the main window. Most entries press a control
 * through click, which does nothing while that control is disabled; the rest call the form
 * directly. RunWindowShortcut runs the first entry whose name matches exactly.
 */
#include "app/window_shortcuts.h"

#include "app/main_window.h"

#include <array>
#include <cstring>

namespace pagimo::app {

namespace {

template <auto Member>
void click(TForm1& form) {
    // The member pointer picks the control at compile time, so one template serves every button,
    // and a disabled button ignores its key as it ignores the mouse.
    TControl& control = form.*Member;
    if (control.Enabled()) control.Click();
}

void scan(TForm1& form) {
    // The scan button stops a scan under way; these keys only start one (Esc stops).
    if (!form.Scanning()) click<&TForm1::num_scan_btn>(form);
}

constexpr std::array kShortcuts{
    TWindowShortcut{"Ctrl+O", click<&TForm1::num_load>},
    TWindowShortcut{"Ctrl+S", click<&TForm1::num_enregistre>},
    TWindowShortcut{"Ctrl+Shift+S", click<&TForm1::num_enregistreSous>},
    TWindowShortcut{"Ctrl+C", click<&TForm1::num_copy>},
    TWindowShortcut{"Ctrl+V", click<&TForm1::num_paste>},
    TWindowShortcut{"Del", click<&TForm1::num_del>},
    TWindowShortcut{"Ctrl+Z", click<&TForm1::num_undo>},
    TWindowShortcut{"Ctrl+Shift+Z", click<&TForm1::num_redo>},
    TWindowShortcut{"Ctrl+Y", click<&TForm1::num_redo>},
    TWindowShortcut{"Ctrl+R", click<&TForm1::num_rotate>},
    TWindowShortcut{"Ctrl+Shift+R", [](TForm1& form) { form.RotateClockwise(); }},
    TWindowShortcut{"Ctrl++", [](TForm1& form) { form.ZoomByStep(+1); }},
    TWindowShortcut{"Ctrl+=", [](TForm1& form) { form.ZoomByStep(+1); }},
    TWindowShortcut{"Ctrl+-", [](TForm1& form) { form.ZoomByStep(-1); }},
    TWindowShortcut{"Ctrl+0", click<&TForm1::num_fitpage>},
    TWindowShortcut{"Ctrl+1", click<&TForm1::num_fitwidth>},
    TWindowShortcut{"F5", scan},
    TWindowShortcut{"Ctrl+Return", scan},
    TWindowShortcut{"Ctrl+Enter", scan},
    TWindowShortcut{"Esc", [](TForm1& form) { form.StopScan(); }},
};

}  // namespace

std::span<const TWindowShortcut> WindowShortcuts() { return kShortcuts; }

bool RunWindowShortcut(TForm1& form, const char* keys) {
    // Names compare byte for byte, case included, and several names may share an action, as Ctrl+Y
    // and Ctrl+Shift+Z both redo. A false result tells the caller that no entry took the key.
    for (const TWindowShortcut& shortcut : kShortcuts)
        if (std::strcmp(shortcut.Keys, keys) == 0) {
            shortcut.Run(form);
            return true;
        }
    return false;
}

}  // namespace pagimo::app
