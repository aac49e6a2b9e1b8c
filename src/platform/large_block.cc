#include "platform/large_block.h"

#include <sys/mman.h>

#include <new>

namespace pagimo::platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Address sanitizer watches heap blocks only; under it pages stay on the heap so overruns of a
// page's rows are still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
#else
constexpr bool kMapLargeBlocks = true;
#endif

std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// A mapping of whole huge pages starting on a huge-page boundary, or null.
std::uint8_t* mapAligned(std::size_t mapped) {
    const std::size_t reserved = mapped + kHugePage;
    void* raw = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = start + reserved;
    if (end > aligned + mapped)
        munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
    auto* block = reinterpret_cast<std::uint8_t*>(aligned);
    madvise(block, mapped, MADV_HUGEPAGE);  // a hint: without huge pages the block still works
    return block;
}

}  // namespace

void LargeBlockDeleter::operator()(std::uint8_t* block) const noexcept {
    if (mapped != 0)
        munmap(block, mapped);
    else
        delete[] block;
}

LargeBlock allocateLargeBlock(std::size_t bytes) {
    if (bytes == 0)
        return {};
    if (kMapLargeBlocks && bytes >= kHugePage) {
        const std::size_t mapped = roundUp(bytes, kHugePage);
        if (mapped < bytes)
            throw std::bad_alloc();
        if (std::uint8_t* block = mapAligned(mapped))
            return LargeBlock(block, LargeBlockDeleter{mapped});
        throw std::bad_alloc();
    }
    return LargeBlock(new std::uint8_t[bytes], LargeBlockDeleter{});
}

}  // namespace pagimo::platform
