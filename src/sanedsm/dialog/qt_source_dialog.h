#pragma once
// A source's settings dialog in Qt, for sources that talk to their device on a thread of their
// own: every call hands its work over to the application's GUI thread and returns at once.

#include <QString>

#include <memory>

#include "sanedsm/source_dialog.h"

namespace pagimo::sanedsm::dialog {

// Opens the dialog on the GUI thread (shown, raised, activated, not modal) and answers its
// remote control; closing it is destroying that. Needs a QApplication; whether it can be seen
// is displayAvailable()'s answer.
std::unique_ptr<SourceDialog> openQtDialog(DialogSetup setup);

// Windows can be shown: a QApplication runs on a platform that puts them on a screen.
bool displayAvailable();
bool platformShowsWindows(const QString& platformName);

}  // namespace pagimo::sanedsm::dialog
