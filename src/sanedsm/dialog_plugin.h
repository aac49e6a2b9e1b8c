#pragma once
// Where a source's dialog comes from: a plugin beside the source manager library
// (libpagimo_source_dialog.so), loaded only into a process that has Qt's widgets loaded already,
// so the dialog runs on the application's own Qt and no other program ever loads Qt.
// PAGIMO_SOURCE_DIALOG=never keeps the dialog away everywhere (a desktop machine running
// unattended); =always shows it on any Qt platform, the offscreen one included (window tests).

#include "sanedsm/source_dialog.h"

namespace pagimo::sanedsm {

// The plugin's entry: a dialog the caller owns, or null (no QApplication; no display unless
// `anyPlatform`). Takes the setup over.
using OpenSourceDialogFn = SourceDialog* (*)(DialogSetup* setup, int anyPlatform);
constexpr const char* kOpenSourceDialogSymbol = "pagimo_open_source_dialog";
constexpr const char* kDialogPluginFile = "libpagimo_source_dialog.so";

// The factory a source manager in a Qt application gets its dialogs from.
DialogFactory pluginDialogs();

}  // namespace pagimo::sanedsm
