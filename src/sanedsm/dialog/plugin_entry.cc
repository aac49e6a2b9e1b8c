// The plugin's only exported symbol: the source manager finds it by this name.

#include <QApplication>

#include "sanedsm/dialog/qt_source_dialog.h"
#include "sanedsm/dialog_plugin.h"

extern "C" __attribute__((visibility("default"))) pagimo::sanedsm::SourceDialog* pagimo_open_source_dialog(
    pagimo::sanedsm::DialogSetup* setup, int anyPlatform) {
    try {
        if (!setup || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        if (!anyPlatform && !pagimo::sanedsm::dialog::displayAvailable())
            return nullptr;
        return pagimo::sanedsm::dialog::openQtDialog(std::move(*setup)).release();
    } catch (...) {
        return nullptr;
    }
}
