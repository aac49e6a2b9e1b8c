#pragma once
// The buffer a memory transfer hands to the source: fixed, zero-filled global memory, described
// to the source as a pointer or as a handle. A batch keeps one buffer for all its pages. Not
// part of the layer's interface.

#include "platform/global_memory.h"
#include "twain/twain_context.h"

#include <cstdint>
#include <memory>

namespace pagimo::twain::detail {

// Larger buffers than this are not allocated, whatever the source prefers.
constexpr std::uint32_t kMaxTransferBufferSize = 64u << 20;

class TransferBuffer {
public:
    // Size := the larger of `preferred` and `requested`; false when it cannot be had.
    bool allocate(std::uint32_t requested, std::uint32_t preferred, bool asPointer);
    // As allocate, keeping the buffer held when it has that size and description already.
    bool reuseOrAllocate(std::uint32_t requested, std::uint32_t preferred, bool asPointer);
    void release();

    // Fills the record as a fresh request: unknown strip fields, this buffer as the memory.
    void describe(TW_IMAGEMEMXFER& xfer) const;

    std::uint32_t size() const { return m_size; }
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(m_lock ? m_lock->data() : nullptr); }

private:
    platform::GlobalMemory m_block;
    std::unique_ptr<platform::GlobalLock> m_lock;
    std::uint32_t m_size = 0;
    bool m_asPointer = true;
};

}  // namespace pagimo::twain::detail
