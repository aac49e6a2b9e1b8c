#include "sanedsm/dialog_plugin.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "sanedsm/host_settings.h"

namespace pagimo::sanedsm {
namespace {

constexpr const char* kQtWidgets = "libQt6Widgets.so.6";

// Only a process that runs Qt's widgets already can show them; others are left without Qt.
bool qtWidgetsLoaded() {
    void* loaded = dlopen(kQtWidgets, RTLD_LAZY | RTLD_NOLOAD);
    if (!loaded)
        return false;
    dlclose(loaded);  // only the count the look-up added
    return true;
}

// Loaded once and kept: dialogs made from it may outlive any one source.
OpenSourceDialogFn pluginEntry() {
    static std::once_flag loaded;
    static OpenSourceDialogFn entry = nullptr;
    std::call_once(loaded, [] {
        const std::string path = (ownFolder() / kDialogPluginFile).string();
        if (void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            entry = reinterpret_cast<OpenSourceDialogFn>(dlsym(plugin, kOpenSourceDialogSymbol));
    });
    return entry;
}

}  // namespace

DialogFactory pluginDialogs() {
    return [](DialogSetup setup) -> std::unique_ptr<SourceDialog> {
        const char* chosen = std::getenv("PAGIMO_SOURCE_DIALOG");
        const std::string_view choice = chosen ? chosen : "";
        if (choice == "never" || !qtWidgetsLoaded())
            return nullptr;
        const OpenSourceDialogFn open = pluginEntry();
        return std::unique_ptr<SourceDialog>(open ? open(&setup, choice == "always") : nullptr);
    };
}

}  // namespace pagimo::sanedsm
