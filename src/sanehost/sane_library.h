#pragma once
// The SANE library (libsane.so.1, or a stand-in named by PAGIMO_SANE_LIBRARY) loaded at run
// time: the host's one wall around SANE's C functions.

#include <sane/sane.h>

#include <string>

namespace pagimo::sanehost {

class SaneLibrary {
public:
    // Throws platform::Error naming the file and what is missing.
    explicit SaneLibrary(const std::string& path);
    ~SaneLibrary();
    SaneLibrary(const SaneLibrary&) = delete;
    SaneLibrary& operator=(const SaneLibrary&) = delete;

    const std::string& path() const { return m_path; }

    decltype(&::sane_init) init = nullptr;
    decltype(&::sane_exit) exit = nullptr;
    decltype(&::sane_get_devices) getDevices = nullptr;
    decltype(&::sane_open) open = nullptr;
    decltype(&::sane_close) close = nullptr;
    decltype(&::sane_get_option_descriptor) optionDescriptor = nullptr;
    decltype(&::sane_control_option) controlOption = nullptr;
    decltype(&::sane_get_parameters) getParameters = nullptr;
    decltype(&::sane_start) start = nullptr;
    decltype(&::sane_read) read = nullptr;
    decltype(&::sane_cancel) cancel = nullptr;

private:
    template <typename Function>
    void bind(Function& function, const char* name);

    std::string m_path;
    void* m_handle = nullptr;
};

}  // namespace pagimo::sanehost
