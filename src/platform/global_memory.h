#pragma once
/* Movable global memory blocks, the stand-in for GlobalAlloc and its companions, shared by the
 * application and the source manager library. Both sides include this one header and the
 * functions are inline on malloc/free, so a block allocated on one side can be locked, sized
 * and freed on the other. C-compatible: the layout and the functions do not depend on C++.
 *
 * A handle (TW_HANDLE) is an opaque pointer-sized value: the address of a block header. The
 * header carries a magic number, so a null or dead handle is refused instead of used. */

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* PagimoGlobalHandle;

/* Allocation flags, with the values of the Windows constants they stand for. Every block
 * behaves as a movable one: its bytes are reached through pagimoGlobalLock, never through the
 * handle itself, PAGIMO_GMEM_FIXED included. */
#define PAGIMO_GMEM_FIXED 0x0000u
#define PAGIMO_GMEM_MOVEABLE 0x0002u
#define PAGIMO_GMEM_ZEROINIT 0x0040u
#define PAGIMO_GHND (PAGIMO_GMEM_MOVEABLE | PAGIMO_GMEM_ZEROINIT)

#define PAGIMO_GLOBAL_MAGIC 0x50474D42u      /* "PGMB": a live block */
#define PAGIMO_GLOBAL_DEAD_MAGIC 0x44454144u /* "DEAD": a freed block */

/* 16 bytes, so the data after it keep malloc's alignment. */
typedef struct PagimoGlobalBlock {
    uint32_t magic;
    uint32_t lockCount;
    uint64_t size;
} PagimoGlobalBlock;

static inline PagimoGlobalBlock* pagimoGlobalBlock(PagimoGlobalHandle handle) {
    PagimoGlobalBlock* block = (PagimoGlobalBlock*)handle;
    if (block == NULL || block->magic != PAGIMO_GLOBAL_MAGIC) return NULL;
    return block;
}

/* A new block of `size` bytes (zero-filled with PAGIMO_GMEM_ZEROINIT); null when memory is
 * short or the size cannot be represented. */
static inline PagimoGlobalHandle pagimoGlobalAlloc(uint32_t flags, size_t size) {
    if (size > SIZE_MAX - sizeof(PagimoGlobalBlock)) return NULL;
    const size_t total = sizeof(PagimoGlobalBlock) + size;
    PagimoGlobalBlock* block =
        (PagimoGlobalBlock*)((flags & PAGIMO_GMEM_ZEROINIT) ? calloc(1, total) : malloc(total));
    if (block == NULL) return NULL;
    block->magic = PAGIMO_GLOBAL_MAGIC;
    block->lockCount = 0;
    block->size = (uint64_t)size;
    return (PagimoGlobalHandle)block;
}

/* The block's bytes, counting one more lock; null for a null or invalid handle. */
static inline void* pagimoGlobalLock(PagimoGlobalHandle handle) {
    PagimoGlobalBlock* block = pagimoGlobalBlock(handle);
    if (block == NULL) return NULL;
    if (block->lockCount < UINT32_MAX) ++block->lockCount;
    return (void*)(block + 1);
}

/* Counts one lock less; answers non-zero while the block is still locked. */
static inline int pagimoGlobalUnlock(PagimoGlobalHandle handle) {
    PagimoGlobalBlock* block = pagimoGlobalBlock(handle);
    if (block == NULL) return 0;
    if (block->lockCount > 0) --block->lockCount;
    return block->lockCount > 0;
}

/* The block's size in bytes; 0 for a null or invalid handle. */
static inline size_t pagimoGlobalSize(PagimoGlobalHandle handle) {
    PagimoGlobalBlock* block = pagimoGlobalBlock(handle);
    return block == NULL ? 0 : (size_t)block->size;
}

/* Frees the block whatever its lock count; answers null on success and the handle itself when
 * it was not a live block (as GlobalFree does). Freeing null answers null. */
static inline PagimoGlobalHandle pagimoGlobalFree(PagimoGlobalHandle handle) {
    if (handle == NULL) return NULL;
    PagimoGlobalBlock* block = pagimoGlobalBlock(handle);
    if (block == NULL) return handle;
    block->magic = PAGIMO_GLOBAL_DEAD_MAGIC;
    free(block);
    return NULL;
}

#ifdef __cplusplus
}  /* extern "C" */

#include <cstddef>
#include <cstdint>
#include <utility>

namespace pagimo::platform {

// Owns a global memory block; frees it unless released to a new owner.
class GlobalMemory {
public:
    GlobalMemory() = default;
    explicit GlobalMemory(PagimoGlobalHandle handle) : m_handle(handle) {}
    static GlobalMemory allocate(std::size_t size, std::uint32_t flags = PAGIMO_GHND) {
        return GlobalMemory(pagimoGlobalAlloc(flags, size));
    }
    ~GlobalMemory() { pagimoGlobalFree(m_handle); }
    GlobalMemory(GlobalMemory&& other) noexcept : m_handle(other.release()) {}
    GlobalMemory& operator=(GlobalMemory&& other) noexcept {
        if (this != &other) {
            pagimoGlobalFree(m_handle);
            m_handle = other.release();
        }
        return *this;
    }

    PagimoGlobalHandle get() const { return m_handle; }
    PagimoGlobalHandle release() { return std::exchange(m_handle, nullptr); }
    std::size_t size() const { return pagimoGlobalSize(m_handle); }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    PagimoGlobalHandle m_handle = nullptr;
};

// Keeps a block locked for one scope.
class GlobalLock {
public:
    explicit GlobalLock(PagimoGlobalHandle handle) : m_handle(handle), m_data(pagimoGlobalLock(handle)) {}
    ~GlobalLock() {
        if (m_data != nullptr) pagimoGlobalUnlock(m_handle);
    }
    GlobalLock(const GlobalLock&) = delete;
    GlobalLock& operator=(const GlobalLock&) = delete;

    void* data() const { return m_data; }
    std::size_t size() const { return m_data != nullptr ? pagimoGlobalSize(m_handle) : 0; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    PagimoGlobalHandle m_handle;
    void* m_data;
};

}  // namespace pagimo::platform
#endif
