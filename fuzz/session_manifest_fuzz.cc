// The manifest of a crashed session is outside input: every byte string must decode or end in
// platform::Error, never read outside its bytes or allocate beyond what they can hold. What
// decodes encodes to the same bytes again, since each value has one encoding only (a manifest
// of the first format to its bytes in the current one). Each input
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

constexpr std::size_t kVersionAt = 8;  // after the magic

bool isFirstFormat(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= kVersionAt + 4 && bytes[kVersionAt] == 1 && bytes[kVersionAt + 1] == 0 &&
           bytes[kVersionAt + 2] == 0 && bytes[kVersionAt + 3] == 0;
}

void decode(const std::vector<std::uint8_t>& bytes)
{
    pagimo::imaging::TManifest manifest;
    try {
        manifest = pagimo::imaging::DecodeManifest(bytes.data(), bytes.size());
    } catch (const pagimo::platform::Error&) {
        return;  // the answer to bad bytes
    }
    const std::vector<std::uint8_t> again = pagimo::imaging::EncodeManifest(manifest);
    if (again == bytes) return;
    // A manifest of the first format comes back in the current one, without a bin; that one
    // must then be its own encoding.
    if (!isFirstFormat(bytes) || !manifest.Binned.empty()) std::abort();
    if (pagimo::imaging::EncodeManifest(pagimo::imaging::DecodeManifest(again.data(), again.size())) != again)
        std::abort();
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
