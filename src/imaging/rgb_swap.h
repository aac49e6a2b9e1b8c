#pragma once
// Colour rows between the red-green-blue order of scanners and files and the blue-green-red
// order pages keep, 8 bits a sample: most of the time of taking in a colour page.

#include <cstdint>

namespace pagimo::imaging {

// `columns` pixels of three bytes, first and third byte of each swapped. The rows must not
// overlap.
void SwapRedAndBlue(const std::uint8_t* source, std::uint8_t* target, std::uint32_t columns);

}  // namespace pagimo::imaging
