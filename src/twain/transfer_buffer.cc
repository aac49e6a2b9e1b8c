/*
 * Implements TransferBuffer: fixed, zero-filled global memory that stays locked while it is held.
 * It is reused across pages when the size and description match, and it is described to the source
 * in a fresh TW_IMAGEMEMXFER.
 */
#include "twain/transfer_buffer.h"

#include "twain/trace.h"

#include <algorithm>

namespace pagimo::twain::detail {

namespace {
// All bits set, written into the strip fields of each fresh request.
constexpr TW_UINT32 kUnknownField = 0xFFFFFFFFu;
}

bool TransferBuffer::allocate(std::uint32_t requested, std::uint32_t preferred, bool asPointer)
{
    release();
    // The larger size wins: requested 65536 and preferred 131072 give 131072. Zero, or anything
    // above 64 MiB, fails.
    const std::uint32_t size = std::max(preferred, requested);
    Trace("AllocXFerBuffer : bufsize = ", requested, ", actual = ", size);
    if (size == 0 || size > kMaxTransferBufferSize) {
        Trace("AllocXFerBuffer : failed!");
        return false;
    }
    m_block = platform::GlobalMemory::allocate(size, PAGIMO_GMEM_FIXED | PAGIMO_GMEM_ZEROINIT);
    if (m_block)
        m_lock = std::make_unique<platform::GlobalLock>(m_block.get());
    // Either the allocation or the lock failing releases everything held, so size() reads 0
    // afterwards.
    if (!m_lock || !*m_lock) {
        release();
        Trace("AllocXFerBuffer : failed!");
        return false;
    }
    m_size = size;
    m_asPointer = asPointer;
    return true;
}

bool TransferBuffer::reuseOrAllocate(std::uint32_t requested, std::uint32_t preferred, bool asPointer)
{
    // The held buffer is kept only when the new size, computed the same way, and the
    // pointer-or-handle choice both match.
    if (m_lock && m_size == std::max(preferred, requested) && m_asPointer == asPointer)
        return true;
    return allocate(requested, preferred, asPointer);
}

void TransferBuffer::release()
{
    // The lock is dropped before the block it locks.
    m_lock.reset();
    m_block = platform::GlobalMemory();
    m_size = 0;
}

void TransferBuffer::describe(TW_IMAGEMEMXFER& xfer) const
{
    xfer.Compression = TWON_DONTCARE16;
    xfer.BytesPerRow = kUnknownField;
    xfer.Columns = kUnknownField;
    xfer.Rows = kUnknownField;
    xfer.XOffset = kUnknownField;
    xfer.YOffset = kUnknownField;
    xfer.BytesWritten = kUnknownField;
    xfer.Memory.Length = m_size;
    if (m_asPointer) {
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        // In pointer mode the locked address is handed over; it is null if nothing is held.
        xfer.Memory.TheMem = m_lock ? m_lock->data() : nullptr;
    } else {
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_HANDLE;
        xfer.Memory.TheMem = m_block.get();
    }
}

}  // namespace pagimo::twain::detail
