/*
 * Wraps the SANE driver host in RAII objects. SaneSession starts the host and runs its init in the
 * constructor. Device opens one named device through the session's host, and its destructor
 * cancels and then closes that device. Every status other than SANE_STATUS_GOOD becomes a
 * SaneError whose text joins the failing call's name with describeStatus.
 */
#include "sanedsm/sane_session.h"

#include <array>
#include <string_view>

namespace pagimo::sanedsm {
namespace {

// SANE's own wording of its statuses, then ours.
constexpr std::array<std::string_view, 16> kStatusTexts{
    "Success",
    "Operation not supported",
    "Operation was cancelled",
    "Device busy",
    "Invalid argument",
    "End of file reached",
    "Document feeder jammed",
    "Document feeder out of documents",
    "Scanner cover is open",
    "Error during device I/O",
    "Out of memory",
    "Access to resource has been denied",
    "Lamp not ready, please retry",
    "Scanner mechanism locked for transport",
    "Scanner driver stopped answering and was ended",
    "Scanner driver ended unexpectedly",
};

}  // namespace

SaneError::SaneError(const std::string& what, SANE_Status status)
    : platform::Error(what + ": " + describeStatus(status)), m_status(status) {}

std::string describeStatus(SANE_Status status) {
    // Statuses 0 to 15 index kStatusTexts directly, so 3 gives "Device busy". Any other value,
    // including a negative one that wraps to a huge size_t here, is spelled out as its number.
    const auto index = static_cast<std::size_t>(status);
    return index < kStatusTexts.size() ? std::string(kStatusTexts[index])
                                       : "SANE status " + std::to_string(static_cast<int>(status));
}

SaneSession::SaneSession(HostSettings settings) : m_host(std::make_unique<SaneHost>(std::move(settings))) {
    const SANE_Status status = m_host->init();
    if (status != SANE_STATUS_GOOD)
        throw SaneError("sane_init", status);
}

std::vector<DeviceInfo> SaneSession::devices() const {
    std::vector<DeviceInfo> listed;
    const SANE_Status status = m_host->getDevices(listed);
    if (status != SANE_STATUS_GOOD)
        throw SaneError("sane_get_devices", status);
    // Devices are opened by name, so an entry without one could never become a Device and is
    // dropped.
    std::erase_if(listed, [](const DeviceInfo& device) { return device.name.empty(); });
    return listed;
}

// m_host refers to the session's host, so the session must outlive every Device made from it.
Device::Device(SaneSession& session, const std::string& name) : m_host(session.host()), m_name(name) {
    const SANE_Status status = m_host.open(name, m_id);
    if (status != SANE_STATUS_GOOD)
        throw SaneError("sane_open \"" + name + "\"", status);
}

Device::~Device() {
    // sane_close should stop the device by itself; not every backend's reader does.
    m_host.cancel(m_id);
    m_host.close(m_id);
}

}  // namespace pagimo::sanedsm
