#include "sanedsm/sane_session.h"

namespace pagimo::sanedsm {

SaneError::SaneError(const std::string& what, SANE_Status status)
    : platform::Error(what + ": " + describeStatus(status)), m_status(status) {}

std::string describeStatus(SANE_Status status) {
    const char* text = sane_strstatus(status);
    return text ? std::string(text) : "SANE status " + std::to_string(static_cast<int>(status));
}

SaneSession::SaneSession() {
    SANE_Int version = 0;
    const SANE_Status status = sane_init(&version, nullptr);
    if (status != SANE_STATUS_GOOD)
        throw SaneError("sane_init", status);
}

SaneSession::~SaneSession() { sane_exit(); }

std::vector<DeviceInfo> SaneSession::devices() const {
    const SANE_Device** list = nullptr;
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD)
        throw SaneError("sane_get_devices", status);
    std::vector<DeviceInfo> found;
    for (std::size_t i = 0; list && list[i]; ++i) {
        const SANE_Device* device = list[i];
        if (!device->name || !*device->name)
            continue;
        auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
        found.push_back({device->name, text(device->vendor), text(device->model), text(device->type)});
    }
    return found;
}

Device::Device(const std::string& name) : m_name(name) {
    const SANE_Status status = sane_open(name.c_str(), &m_handle);
    if (status != SANE_STATUS_GOOD || !m_handle)
        throw SaneError("sane_open \"" + name + "\"", status == SANE_STATUS_GOOD ? SANE_STATUS_INVAL : status);
}

Device::~Device() {
    // sane_close should stop the device by itself; not every backend's reader does.
    sane_cancel(m_handle);
    sane_close(m_handle);
}

}  // namespace pagimo::sanedsm
