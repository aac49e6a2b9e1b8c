#include "platform/large_block.h"

#include <sys/mman.h>

#include <deque>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PAGIMO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAGIMO_ASAN 1
#endif
#endif

#ifdef PAGIMO_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace pagimo::platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The address sanitizer does not watch mappings of our own: the bytes past a block and kept
// blocks are marked unusable for it by hand, with room past each block for an overrun to land.
#ifdef PAGIMO_ASAN
constexpr std::size_t kGuardBytes = 64 * 1024;
void markUnusable(void* start, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(start, bytes); }
void markUsable(void* start, std::size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(start, bytes); }
#else
constexpr std::size_t kGuardBytes = 0;
void markUnusable(void*, std::size_t) {}
void markUsable(void*, std::size_t) {}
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

// Freed blocks are kept for the next pages instead of being unmapped: the kernel clears every
// new mapping before use, which costs about as much as storing the page. A kept block's memory
// is marked free, so the kernel may still take it back when it runs short.
class KeptBlocks {
public:
    static KeptBlocks& instance() {
        static auto* kept = new KeptBlocks;  // never destroyed: blocks may be freed during exit
        return *kept;
    }

    std::uint8_t* take(std::size_t mapped) {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
            if (it->mapped == mapped) {
                std::uint8_t* block = it->block;
                m_bytes -= mapped;
                m_blocks.erase(it);
                return block;
            }
        }
        return nullptr;
    }

    void keep(std::uint8_t* block, std::size_t mapped) noexcept {
        markUnusable(block, mapped);
        const std::lock_guard lock(m_mutex);
        if (mapped > kKeptBytes) {
            release({block, mapped});
            return;
        }
        while (m_bytes + mapped > kKeptBytes) {  // the oldest go first
            release(m_blocks.front());
            m_bytes -= m_blocks.front().mapped;
            m_blocks.pop_front();
        }
        madvise(block, mapped, MADV_FREE);
        m_blocks.push_back({block, mapped});
        m_bytes += mapped;
    }

private:
    static constexpr std::size_t kKeptBytes = std::size_t{128} << 20;
    struct Kept {
        std::uint8_t* block;
        std::size_t mapped;
    };
    static void release(const Kept& kept) {
        markUsable(kept.block, kept.mapped);  // the range may be mapped again for anything
        munmap(kept.block, kept.mapped);
    }

    std::mutex m_mutex;
    std::deque<Kept> m_blocks;
    std::size_t m_bytes = 0;
};

}  // namespace

void LargeBlockDeleter::operator()(std::uint8_t* block) const noexcept {
    if (mapped != 0)
        KeptBlocks::instance().keep(block, mapped);
    else
        delete[] block;
}

LargeBlock allocateLargeBlock(std::size_t bytes) {
    if (bytes == 0)
        return {};
    if (bytes < kHugePage)
        return LargeBlock(new std::uint8_t[bytes], LargeBlockDeleter{});
    const std::size_t mapped = roundUp(bytes + kGuardBytes, kHugePage);
    if (mapped < bytes)
        throw std::bad_alloc();
    std::uint8_t* block = KeptBlocks::instance().take(mapped);
    if (!block)
        block = mapAligned(mapped);
    if (!block)
        throw std::bad_alloc();
    markUsable(block, bytes);
    markUnusable(block + bytes, mapped - bytes);
    return LargeBlock(block, LargeBlockDeleter{mapped});
}

}  // namespace pagimo::platform
