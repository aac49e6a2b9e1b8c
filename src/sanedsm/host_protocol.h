#pragma once
// What the source manager asks of its driver host (pagimo-sane-host) and how the host answers.
// Each request is one SANE call: its number, then its arguments. Each answer repeats the
// number, then the call's status and results. Page data does not travel in frames: the host
// reads it straight into a block of memory both processes map.

#include <sane/sane.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "sanedsm/wire.h"

namespace pagimo::sanedsm {

enum class HostCall : std::uint32_t {
    Init = 1,
    GetDevices,
    Open,
    Close,
    OptionDescriptors,
    ControlOption,
    GetParameters,
    Start,
    Read,
    Cancel,
    Exit,
};

// The descriptors the host finds at these numbers: its socket, and the page ring.
constexpr int kHostSocketFd = 3;
constexpr int kHostPagesFd = 4;
// The ring the host reads pages ahead into; also the most one read brings.
constexpr std::size_t kHostPageBytes = 1 << 20;
// How long a read waits for `enough` bytes, in microseconds; this value: without a limit.
constexpr std::uint32_t kWaitWithoutLimit = UINT32_MAX;

// Limits on what an answer may hold, so a broken host cannot make us allocate wildly.
constexpr std::size_t kMaxFrameBytes = 24 << 20;
constexpr std::size_t kMaxTextBytes = 4096;
constexpr std::uint32_t kMaxDevices = 1024;
constexpr std::uint32_t kMaxListItems = 4096;
constexpr SANE_Int kMaxOptionBytes = 1 << 20;
// Statuses SANE defines, the two newer ones (warming up, locked) included.
constexpr std::uint32_t kLastSaneStatus = 13;

struct DeviceInfo {
    std::string name;  // what sane_open takes
    std::string vendor;
    std::string model;
    std::string type;
};

// A message that starts with `call`: a request, or the answer to it.
MessageWriter startMessage(HostCall call);

// The least a device takes in a message: four empty texts.
constexpr std::size_t kMinDeviceBytes = 4 * sizeof(std::uint32_t);

void putDevice(MessageWriter& out, const DeviceInfo& device);
DeviceInfo takeDevice(MessageReader& in);

void putParameters(MessageWriter& out, const SANE_Parameters& parameters);
SANE_Parameters takeParameters(MessageReader& in);

// A status from the host; one SANE does not define reads as an I/O error.
SANE_Status takeStatus(MessageReader& in);

}  // namespace pagimo::sanedsm
