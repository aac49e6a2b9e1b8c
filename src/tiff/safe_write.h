#pragma once
// The writers' one way to put bytes on a stream: a short write is not an exception in the
// middle of a row but a raised abort flag, which the page writer looks at between rows.

#include <cstddef>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

// Writes count bytes. When the stream takes fewer (or fails), sets *aborting to true when
// aborting is not null. Never throws; answers whether every byte was taken.
bool SafeWrite(platform::Stream& stream, bool* aborting, const void* bytes, std::size_t count) noexcept;

}  // namespace pagimo::tiff
