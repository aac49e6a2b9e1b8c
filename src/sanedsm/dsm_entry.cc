// The library's only exported symbol. Nothing thrown inside crosses it.

#include <cstdlib>
#include <new>
#include <string_view>

#include "sanedsm/source_manager.h"

#ifdef PAGIMO_SANEDSM_QT_DIALOG
#include <QApplication>

#include "sanedsm/dialog/qt_source_dialog.h"
#endif

namespace {

using pagimo::sanedsm::DialogFactory;
using pagimo::sanedsm::DialogSetup;
using pagimo::sanedsm::SourceDialog;

// A source's own dialog needs the application's Qt and a screen. PAGIMO_SOURCE_DIALOG=never
// keeps it away even there (a desktop machine running unattended); =always shows it on any
// platform, the offscreen one included (window tests).
DialogFactory dialogs() {
#ifdef PAGIMO_SANEDSM_QT_DIALOG
    return [](DialogSetup setup) -> std::unique_ptr<SourceDialog> {
        const char* chosen = std::getenv("PAGIMO_SOURCE_DIALOG");
        const std::string_view choice = chosen ? chosen : "";
        if (choice == "never" || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        if (choice != "always" && !pagimo::sanedsm::dialog::displayAvailable())
            return nullptr;
        return pagimo::sanedsm::dialog::openQtDialog(std::move(setup));
    };
#else
    return {};
#endif
}

pagimo::sanedsm::SourceManager& manager() {
    static pagimo::sanedsm::SourceManager instance(dialogs());
    return instance;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) pagimo::twain::TW_UINT16 DSM_Entry(
    pagimo::twain::pTW_IDENTITY pOrigin, pagimo::twain::pTW_IDENTITY pDest, pagimo::twain::TW_UINT32 DG,
    pagimo::twain::TW_UINT16 DAT, pagimo::twain::TW_UINT16 MSG, pagimo::twain::TW_MEMREF pData) {
    try {
        return manager().entry(pOrigin, pDest, DG, DAT, MSG, pData);
    } catch (...) {
        return pagimo::twain::TWRC_FAILURE;
    }
}
