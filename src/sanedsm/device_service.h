#pragma once
// SANE's calls on an open device, by the device's number: what the option set, the page reader
// and its read-ahead need. The driver host serves them; a fuzz target serves them from its input.

#include <sane/sane.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sanedsm/option_descriptor.h"
#include "sanedsm/wire.h"

namespace pagimo::sanedsm {

class DeviceService {
public:
    virtual ~DeviceService() = default;

    // The descriptors of options 1, 2... (option 0 counts them) in one call: an option set is
    // read whole, and read again after many a set. Empty where the backend has none.
    virtual SANE_Status optionDescriptors(std::uint32_t handle,
                                          std::vector<std::optional<OptionDescriptor>>& descriptors) = 0;
    // `value` holds `size` bytes, sent for a set and filled by a get.
    virtual SANE_Status controlOption(std::uint32_t handle, SANE_Int option, SANE_Action action, void* value,
                                      std::size_t size, SANE_Int* info) = 0;
    virtual SANE_Status getParameters(std::uint32_t handle, SANE_Parameters& parameters) = 0;
    virtual SANE_Status start(std::uint32_t handle) = 0;
    // With `limit` (the page's bytes, when known) the device is read no further than that.
    virtual SANE_Status read(std::uint32_t handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length,
                             std::uint64_t limit = 0) = 0;

    // How long a read of the page read ahead waits: until `enough` bytes are in (or the page
    // ended, or the ring cannot hold them in one piece); once `until` has passed, `minimum`
    // will do (none: at once).
    struct ReadWait {
        std::size_t enough = 1;
        std::size_t minimum = 1;
        Clock::time_point until = Clock::time_point::max();
    };
    // Bytes of the page read ahead: they stay as they are until the next read.
    struct Lent {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    // As read, without copying: at most `maxLength` bytes lent where they lie.
    virtual SANE_Status lend(std::uint32_t handle, std::size_t maxLength, std::uint64_t limit, const ReadWait& wait,
                             Lent& lent) = 0;
    virtual void cancel(std::uint32_t handle) = 0;
};

}  // namespace pagimo::sanedsm
