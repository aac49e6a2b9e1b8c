#include "sanehost/sane_library.h"

#include <dlfcn.h>

#include "platform/error.h"

namespace pagimo::sanehost {

SaneLibrary::SaneLibrary(const std::string& path) : m_path(path) {
    // Kept mapped when closed: backends leave threads and exit handlers behind, and unloading
    // them has hung on the loader's lock. The host's process ends soon after anyway.
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_handle) {
        const char* reason = ::dlerror();
        throw platform::Error("loading \"" + path + "\": " + (reason ? reason : "unknown reason"));
    }
    try {
        bind(init, "sane_init");
        bind(exit, "sane_exit");
        bind(getDevices, "sane_get_devices");
        bind(open, "sane_open");
        bind(close, "sane_close");
        bind(optionDescriptor, "sane_get_option_descriptor");
        bind(controlOption, "sane_control_option");
        bind(getParameters, "sane_get_parameters");
        bind(start, "sane_start");
        bind(read, "sane_read");
        bind(cancel, "sane_cancel");
    } catch (...) {
        ::dlclose(m_handle);
        throw;
    }
}

SaneLibrary::~SaneLibrary() { ::dlclose(m_handle); }

template <typename Function>
void SaneLibrary::bind(Function& function, const char* name) {
    void* address = ::dlsym(m_handle, name);
    if (!address)
        throw platform::Error("\"" + m_path + "\" has no " + name);
    function = reinterpret_cast<Function>(address);
}

}  // namespace pagimo::sanehost
