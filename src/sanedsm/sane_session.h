#pragma once
// The thin wall around the SANE C library: the library session, the device list and the owner
// of one open device. Every failing SANE call becomes a SaneError carrying its status.

#include <sane/sane.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"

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

struct DeviceInfo {
    std::string name;    // what sane_open takes
    std::string vendor;
    std::string model;
    std::string type;
};

// sane_init on construction, sane_exit on destruction. One per process at a time.
class SaneSession {
public:
    SaneSession();
    ~SaneSession();
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;

    // Every device the backends find now; entries without a name are skipped.
    std::vector<DeviceInfo> devices() const;
};

// An open device; closed when the owner goes.
class Device {
public:
    explicit Device(const std::string& name);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    SANE_Handle handle() const { return m_handle; }
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    SANE_Handle m_handle = nullptr;
};

}  // namespace pagimo::sanedsm
