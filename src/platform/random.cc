/*
 * Reads random bytes with getrandom, retrying interrupted calls, and derives unbiased bounded
 * numbers by rejection.
 */
#include "platform/random.h"

#include "platform/error.h"

#include <cerrno>
#include <sys/random.h>

namespace pagimo::platform {

void fillRandom(void* data, std::size_t count) {
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::getrandom(bytes + done, count - done, 0);
        // An interrupted call read nothing, so it is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error("Cannot read random numbers: " + systemReason(errno));
        // getrandom may return fewer bytes than asked for, so the loop asks again for the rest.
        done += static_cast<std::size_t>(n);
    }
}

std::uint32_t randomBelow(std::uint32_t limit) {
    // Values at or above the largest multiple of limit would favour the small answers.
    const std::uint32_t rejectFrom = UINT32_MAX - UINT32_MAX % limit;
    std::uint32_t value;
    do {
        fillRandom(&value, sizeof value);
    } while (value >= rejectFrom);
    return value % limit;
}

}  // namespace pagimo::platform
