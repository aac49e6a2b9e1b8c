#include "twain/dsm_loader.h"

#include "platform/shared_library.h"
#include "platform/window_record.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pagimo::twain {

TManagerCache::TManagerCache() = default;
TManagerCache::~TManagerCache() = default;

std::string DsmLibraryPath()
{
    if (const char* path = std::getenv(kDsmEnvironmentVariable); path != nullptr && *path != '\0')
        return path;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return {};
    return (program.parent_path() / kDefaultDsmFileName).string();
}

bool LoadDsmLibrary(const std::string& path, std::unique_ptr<platform::SharedLibrary>& library,
                    DSMENTRYPROC& entry, std::string* reason)
{
    library.reset();
    entry = nullptr;
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        if (reason != nullptr)
            *reason = path.empty() ? "no source manager path" : "\"" + path + "\": no such file";
        return false;
    }
    std::unique_ptr<platform::SharedLibrary> loaded = platform::SharedLibrary::open(path, reason);
    if (!loaded)
        return false;
    const auto found = loaded->function<DSMENTRYPROC>(kDsmEntryName, reason);
    if (found == nullptr)
        return false;  // the library goes with `loaded`
    library = std::move(loaded);
    entry = found;
    return true;
}

}  // namespace pagimo::twain
