#pragma once
// PackBits (TIFF Compression 32773), one row at a time so runs never cross rows.

#include <cstddef>
#include <cstdint>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

// Runs of 4 to 128 equal bytes become a header byte 1 - n and the byte; everything else goes in
// literals of at most 128 bytes (header n - 1). Writes through SafeWrite: a short write raises
// *aborting.
void PackBitsRow(const std::uint8_t* row, std::size_t count, platform::Stream& output, bool* aborting);

}  // namespace pagimo::tiff
