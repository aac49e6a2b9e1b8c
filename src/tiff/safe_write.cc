#include "tiff/safe_write.h"

#include <exception>

#include "platform/stream.h"

namespace pagimo::tiff {

bool SafeWrite(platform::Stream& stream, bool* aborting, const void* bytes, std::size_t count) noexcept {
    if (count == 0) return true;
    bool complete = false;
    try {
        complete = stream.write(bytes, count) == count;
    } catch (const std::exception&) {
        // A stream that throws (a memory stream out of memory) counts as a refused write.
        complete = false;
    }
    if (!complete && aborting != nullptr) *aborting = true;
    return complete;
}

}  // namespace pagimo::tiff
