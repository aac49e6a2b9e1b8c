#pragma once
// Memory for page-sized pixel buffers. Blocks of several megabytes are mapped on their own with
// transparent huge pages asked for: a scanned page then costs a few page faults instead of one
// for every 4 KiB, which otherwise is much of the time of storing a page as it arrives. Freed
// blocks are kept (up to 128 MiB) for the next pages of the same size.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pagimo::platform {

struct LargeBlockDeleter {
    std::size_t mapped = 0;  // bytes of its own mapping; 0 for a block from the heap
    void operator()(std::uint8_t* block) const noexcept;
};

using LargeBlock = std::unique_ptr<std::uint8_t[], LargeBlockDeleter>;

// `bytes` of uninitialised memory (zero bytes: null). Throws std::bad_alloc.
LargeBlock allocateLargeBlock(std::size_t bytes);

}  // namespace pagimo::platform
