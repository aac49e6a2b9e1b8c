// A library loaded by the platform tests, standing where the source manager stands: it shares
// global memory blocks and posts to window records across the library boundary.

#include "platform/global_memory.h"
#include "platform/window_record.h"

#include <cstring>
#include <thread>

extern "C" {

__attribute__((visibility("default"))) PagimoGlobalHandle peerAllocate(size_t size, unsigned char fill) {
    PagimoGlobalHandle handle = pagimoGlobalAlloc(PAGIMO_GMEM_MOVEABLE, size);
    if (void* data = pagimoGlobalLock(handle)) {
        std::memset(data, fill, size);
        pagimoGlobalUnlock(handle);
    }
    return handle;
}

__attribute__((visibility("default"))) size_t peerSize(PagimoGlobalHandle handle) { return pagimoGlobalSize(handle); }

__attribute__((visibility("default"))) PagimoGlobalHandle peerFree(PagimoGlobalHandle handle) { return pagimoGlobalFree(handle); }

// Posts from a thread of the library's own, as a source driving a scanner does.
__attribute__((visibility("default"))) int peerPostFromThread(PagimoWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    int result = 0;
    std::thread poster([&] { result = pagimoPostMessage(window, message, wParam, lParam); });
    poster.join();
    return result;
}

}
