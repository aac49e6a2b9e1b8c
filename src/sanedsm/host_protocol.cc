/*
 * Encodes and decodes the pieces that host requests and answers share: the leading call number, a
 * device's four texts, a frame's parameters and a status. Each put function writes fields in the
 * same order its take function reads them, so both sides must change together.
 */
#include "sanedsm/host_protocol.h"

namespace pagimo::sanedsm {

MessageWriter startMessage(HostCall call) {
    MessageWriter message;
    message.u32(static_cast<std::uint32_t>(call));
    return message;
}

void putDevice(MessageWriter& out, const DeviceInfo& device) {
    out.text(device.name).text(device.vendor).text(device.model).text(device.type);
}

DeviceInfo takeDevice(MessageReader& in) {
    DeviceInfo device;
    device.name = in.text(kMaxTextBytes);
    device.vendor = in.text(kMaxTextBytes);
    device.model = in.text(kMaxTextBytes);
    device.type = in.text(kMaxTextBytes);
    return device;
}

void putParameters(MessageWriter& out, const SANE_Parameters& p) {
    out.u32(static_cast<std::uint32_t>(p.format)).u32(p.last_frame ? 1 : 0);
    out.i32(p.bytes_per_line).i32(p.pixels_per_line).i32(p.lines).i32(p.depth);
}

SANE_Parameters takeParameters(MessageReader& in) {
    SANE_Parameters p{};
    const std::uint32_t format = in.u32();
    // Frame formats past blue are refused rather than cast into an enum value SANE does not
    // define.
    if (format > SANE_FRAME_BLUE)
        throw MalformedMessage("driver host parameters: frame format " + std::to_string(format));
    p.format = static_cast<SANE_Frame>(format);
    // Any nonzero word counts as the last frame.
    p.last_frame = in.u32() != 0 ? SANE_TRUE : SANE_FALSE;
    p.bytes_per_line = in.i32();
    p.pixels_per_line = in.i32();
    p.lines = in.i32();
    p.depth = in.i32();
    return p;
}

SANE_Status takeStatus(MessageReader& in) {
    const std::uint32_t status = in.u32();
    // A status above 13 becomes SANE_STATUS_IO_ERROR, so callers only ever see statuses SANE
    // defines.
    return status <= kLastSaneStatus ? static_cast<SANE_Status>(status) : SANE_STATUS_IO_ERROR;
}

}  // namespace pagimo::sanedsm
