#pragma once
// Random numbers from the kernel's generator, for names and identifiers that must not repeat
// between runs.

#include <cstddef>
#include <cstdint>

namespace pagimo::platform {

// Fills `data` with random bytes; throws Error when the system has no random source.
void fillRandom(void* data, std::size_t count);

// A random number in 0..limit-1 (limit > 0), without modulo bias.
std::uint32_t randomBelow(std::uint32_t limit);

}  // namespace pagimo::platform
