#pragma once
// The window's keyboard shortcuts: each key sequence (in the portable text form of Qt's
// QKeySequence) and what it does. A shortcut of a button does what a click does, and nothing
// while the button is disabled (during a scan).

#include <span>

namespace pagimo::app {

class TForm1;

struct TWindowShortcut {
    const char* Keys;
    void (*Run)(TForm1& form);
};

std::span<const TWindowShortcut> WindowShortcuts();

// Runs the shortcut of `keys`; false when the window has none.
bool RunWindowShortcut(TForm1& form, const char* keys);

}  // namespace pagimo::app
