#pragma once
// Finding and loading the source manager library, and the cache that keeps it (with the hidden
// proxy window) between TWAIN operations.

#include "twain/twain_types.h"

#include <memory>
#include <string>

namespace pagimo::platform {
class SharedLibrary;
class Window;
}  // namespace pagimo::platform

namespace pagimo::twain {

// Environment variable naming the source manager library to load.
constexpr const char* kDsmEnvironmentVariable = "PAGIMO_TWAIN_DSM";
// The library installed beside the program.
constexpr const char* kDefaultDsmFileName = "libpagimo_sanedsm.so";

// Kept by the parameter set between operations; released for good when it goes.
struct TManagerCache {
    TManagerCache();
    ~TManagerCache();
    TManagerCache(const TManagerCache&) = delete;
    TManagerCache& operator=(const TManagerCache&) = delete;

    std::unique_ptr<platform::SharedLibrary> Library;
    DSMENTRYPROC Entry = nullptr;
    std::unique_ptr<platform::Window> ProxyWindow;
};

// $PAGIMO_TWAIN_DSM when set and not empty, else libpagimo_sanedsm.so in the folder of the
// running program (/proc/self/exe); empty when neither can be told.
std::string DsmLibraryPath();

// Loads the library and looks up DSM_Entry. Answers false (and keeps nothing) when the file
// does not exist, cannot be loaded or has no entry point; `reason` then says why.
bool LoadDsmLibrary(const std::string& path, std::unique_ptr<platform::SharedLibrary>& library,
                    DSMENTRYPROC& entry, std::string* reason = nullptr);

}  // namespace pagimo::twain
