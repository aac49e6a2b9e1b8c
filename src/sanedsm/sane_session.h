#pragma once
// The SANE session as the source manager sees it: a driver host running the SANE library, the
// device list, and the owner of one open device. Every failing call becomes a SaneError
// carrying its status (kStatusDriverHung and kStatusDriverEnded among them).

#include <sane/sane.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "sanedsm/device_handle.h"
#include "sanedsm/host_protocol.h"
#include "sanedsm/sane_host.h"

namespace pagimo::sanedsm {

class SaneError : public platform::Error {
public:
    SaneError(const std::string& what, SANE_Status status);
    SANE_Status status() const { return m_status; }

private:
    SANE_Status m_status;
};

// "sane_open "test:0": Device busy" and the like.
std::string describeStatus(SANE_Status status);

// Starts a driver host and sane_init in it on construction; sane_exit and the host's end on
// destruction. Throws platform::Error when the host cannot start, SaneError when SANE fails.
class SaneSession {
public:
    explicit SaneSession(HostSettings settings = HostSettings::fromEnvironment());
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;

    // Every device the backends find now; entries without a name are skipped.
    std::vector<DeviceInfo> devices() const;
    SaneHost& host() const { return *m_host; }

private:
    std::unique_ptr<SaneHost> m_host;
};

// An open device; closed when the owner goes.
class Device {
public:
    Device(SaneSession& session, const std::string& name);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    DeviceHandle handle() const { return DeviceHandle(m_host, m_id); }
    const std::string& name() const { return m_name; }

private:
    SaneHost& m_host;
    std::string m_name;
    std::uint32_t m_id = 0;
};

}  // namespace pagimo::sanedsm
