// The library's only exported symbol. Nothing thrown inside crosses it.

#include <new>

#include "sanedsm/dialog_plugin.h"
#include "sanedsm/source_manager.h"

namespace {

// A function-local static: it is built from the plugin dialogs on the first entry call and lives
// for the rest of the process.
pagimo::sanedsm::SourceManager& manager() {
    static pagimo::sanedsm::SourceManager instance(pagimo::sanedsm::pluginDialogs());
    return instance;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) pagimo::twain::TW_UINT16 DSM_Entry(
    pagimo::twain::pTW_IDENTITY pOrigin, pagimo::twain::pTW_IDENTITY pDest, pagimo::twain::TW_UINT32 DG,
    pagimo::twain::TW_UINT16 DAT, pagimo::twain::TW_UINT16 MSG, pagimo::twain::TW_MEMREF pData) {
    try {
        return manager().entry(pOrigin, pDest, DG, DAT, MSG, pData);
    } catch (...) {
        // Any exception, one from building the manager included, becomes TWRC_FAILURE.
        return pagimo::twain::TWRC_FAILURE;
    }
}
