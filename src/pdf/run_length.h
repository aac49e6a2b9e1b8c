#pragma once
// PDF RunLengthDecode data: a run of 2 to 128 equal bytes is the length byte 257 - n and the
// byte; a literal run of 1 to 128 bytes is the length byte n - 1 and the bytes; 128 ends the
// data.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pagimo::pdf {

// Codes `count` bytes as one sequence, end-of-data byte included, appending to `out`. A
// literal run grows while each byte differs from the one before; at a pair of equal bytes
// the pair's second byte starts the next run. At most count + ceil(count / 128) + 1 bytes.
void RunLengthEncode(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& out);

}  // namespace pagimo::pdf
