// The manifest of a crashed session is outside input: every byte string must decode or end in
// platform::Error, never read outside its bytes or allocate beyond what they can hold. What
// decodes encodes to the same bytes again, since each value has one encoding only.

#include "imaging/session_manifest.h"
#include "platform/error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pagimo::imaging::TManifest manifest;
    try {
        manifest = pagimo::imaging::DecodeManifest(data, size);
    } catch (const pagimo::platform::Error&) {
        return 0;  // the answer to bad bytes
    }
    const std::vector<std::uint8_t> again = pagimo::imaging::EncodeManifest(manifest);
    if (!std::equal(again.begin(), again.end(), data, data + size)) std::abort();
    return 0;
}
