#include "platform/shared_library.h"

#include <dlfcn.h>

namespace pagimo::platform {

namespace {

void setReason(std::string* reason, const char* text, const std::string& fallback) {
    if (reason != nullptr) *reason = text != nullptr ? text : fallback;
}

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::string& path, std::string* reason) {
    if (path.empty()) {
        setReason(reason, nullptr, "no library path");
        return nullptr;
    }
    // Local binding: the source manager's own symbols must not capture ours or another
    // library's.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        setReason(reason, ::dlerror(), "cannot load " + path);
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, path));
}

SharedLibrary::~SharedLibrary() { ::dlclose(m_handle); }

void* SharedLibrary::symbol(const std::string& name, std::string* reason) const {
    ::dlerror();  // clears an old message, so a null symbol can be told from a failure
    void* address = ::dlsym(m_handle, name.c_str());
    if (address == nullptr) setReason(reason, ::dlerror(), m_path + ": no symbol " + name);
    return address;
}

}  // namespace pagimo::platform
