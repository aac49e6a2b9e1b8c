// What the driver host answers is outside input: device lists, option descriptors and frame
// parameters. Every byte string must be decoded whole or refused as malformed, never read out
// of bounds, and never make the decoder allocate beyond the protocol's limits.
//
// Input: one byte choosing the answer (0 device list, 1 option descriptor, 2 parameters), then
// the answer's body after its call number.

#include "sanedsm/host_protocol.h"
#include "sanedsm/option_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace pagimo::sanedsm;

void decode(std::uint8_t kind, MessageReader& in) {
    if (kind == 0) {
        takeStatus(in);
        const std::uint32_t count = in.count(kMaxDevices, kMinDeviceBytes);
        for (std::uint32_t i = 0; i < count; ++i)
            takeDevice(in);
    } else if (kind == 1) {
        if (in.u32() != 0)
            takeDescriptor(in);
    } else {
        takeStatus(in);
        takeParameters(in);
    }
    in.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    MessageReader in(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    try {
        decode(data[0] % 3, in);
    } catch (const MalformedMessage&) {
        // Refused, as the client refuses it.
    }
    return 0;
}
