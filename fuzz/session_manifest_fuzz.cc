// The manifest of a crashed session is outside input: every byte string must decode or end in
// platform::Error, never read outside its bytes or allocate beyond what they can hold. What
// decodes encodes to the same bytes again, since each value has one encoding only. Each input
// is tried once more with its check value made to match, or few inputs would pass the CRC and
// reach the content.

#include "imaging/session_manifest.h"
#include "platform/error.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void decode(const std::vector<std::uint8_t>& bytes)
{
    pagimo::imaging::TManifest manifest;
    try {
        manifest = pagimo::imaging::DecodeManifest(bytes.data(), bytes.size());
    } catch (const pagimo::platform::Error&) {
        return;  // the answer to bad bytes
    }
    if (pagimo::imaging::EncodeManifest(manifest) != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    decode(bytes);
    if (size < sizeof(std::uint32_t)) return 0;
    const std::size_t checked = size - sizeof(std::uint32_t);
    const auto crc = static_cast<std::uint32_t>(crc32_z(crc32_z(0, Z_NULL, 0), data, checked));
    for (std::size_t i = 0; i < sizeof crc; ++i) bytes[checked + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    decode(bytes);
    return 0;
}
