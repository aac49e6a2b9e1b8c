/*
 * Under AddressSanitizer, finds SANE's backend folder from the file that holds the library's init
 * function and opens every backend there with RTLD_NODELETE, so each stays mapped past sane_exit;
 * it also supplies LeakSanitizer's default suppressions. Other builds make keepBackendsLoaded do
 * nothing.
 */
#include "sanehost/leak_check.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// GCC signals AddressSanitizer with this macro, Clang through __has_feature.
#define PAGIMO_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAGIMO_LEAK_CHECK 1
#endif
#endif

namespace pagimo::sanehost {

#ifdef PAGIMO_LEAK_CHECK

namespace {

// SANE's dispatcher loads its backends from "sane" beside itself.
std::filesystem::path backendFolder(void* saneFunction) {
    Dl_info info{};
    // An empty path when the address cannot be tied to a loaded file; iterating it then fails
    // quietly.
    if (!saneFunction || dladdr(saneFunction, &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path() / "sane";
}

}  // namespace

void keepBackendsLoaded(const SaneLibrary& sane) {
    std::filesystem::path folder = backendFolder(reinterpret_cast<void*>(sane.init));
    // A library standing in for SANE may pass the calls on to SANE's own dispatcher.
    if (void* dispatcher = dlopen("libsane.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
        folder = backendFolder(dlsym(dispatcher, "sane_init"));
        dlclose(dispatcher);
    }
    std::error_code error;
    // The error_code form keeps a missing folder from throwing; the loop then runs zero times.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("libsane-") && name.ends_with(".so.1"))
            dlopen(entry.path().c_str(), RTLD_LAZY | RTLD_NODELETE);
    }
}

#else

void keepBackendsLoaded(const SaneLibrary&) {}

#endif

}  // namespace pagimo::sanehost

#ifdef PAGIMO_LEAK_CHECK
// Each line suppresses leaks whose stacks pass through a module whose name matches it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libsane-\nleak:libsane.so.1\n";
}
#endif
