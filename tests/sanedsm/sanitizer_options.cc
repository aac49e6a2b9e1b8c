// Leak checking for programs that run SANE with every backend of the machine. Several backends
// leak (at sane_exit, or in the reader thread of the test backend). SANE unloads its backends at
// sane_exit, after which their frames could not be named; so the program keeps every backend
// library loaded for its whole life, and leaks whose stacks pass through one (or through SANE's
// dispatcher, libsane.so.1) are set aside.
// Leaks of our own code pass through none and are still reported.

#include <dlfcn.h>
#include <sane/sane.h>

#include <filesystem>
#include <string>

namespace {

// The folder SANE's dispatcher loads its backends from: "sane" beside libsane itself.
std::filesystem::path backendFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&sane_init), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path() / "sane";
}

const bool kBackendsPinned = [] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(backendFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("libsane-", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".so.1")
            dlopen(entry.path().c_str(), RTLD_LAZY | RTLD_NODELETE);
    }
    return true;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libsane-\nleak:libsane.so.1\n";
}
