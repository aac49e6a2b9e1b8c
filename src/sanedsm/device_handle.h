#pragma once
// One open device of a driver host (or of another service), as the option set, the page reader
// and its read-ahead call it: SANE's calls on a handle. A plain value, valid while its service
// lives.

#include <sane/sane.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "sanedsm/device_service.h"

namespace pagimo::sanedsm {

class DeviceHandle {
public:
    DeviceHandle(DeviceService& host, std::uint32_t id) : m_host(&host), m_id(id) {}

    SANE_Status optionDescriptors(std::vector<std::optional<OptionDescriptor>>& descriptors) const {
        return m_host->optionDescriptors(m_id, descriptors);
    }
    SANE_Status controlOption(SANE_Int option, SANE_Action action, void* value, std::size_t size,
                              SANE_Int* info) const {
        return m_host->controlOption(m_id, option, action, value, size, info);
    }
    SANE_Status getParameters(SANE_Parameters& parameters) const { return m_host->getParameters(m_id, parameters); }
    SANE_Status start() const { return m_host->start(m_id); }
    SANE_Status read(SANE_Byte* data, SANE_Int maxLength, SANE_Int* length, std::uint64_t limit = 0) const {
        return m_host->read(m_id, data, maxLength, length, limit);
    }
    SANE_Status lend(std::size_t maxLength, std::uint64_t limit, const DeviceService::ReadWait& wait,
                     DeviceService::Lent& lent) const {
        return m_host->lend(m_id, maxLength, limit, wait, lent);
    }
    void cancel() const { m_host->cancel(m_id); }

private:
    DeviceService* m_host;
    std::uint32_t m_id;
};

}  // namespace pagimo::sanedsm
