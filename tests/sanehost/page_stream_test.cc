// The page stream's worker against a stop that comes at any moment: the device is never read
// through a handle the stream has let go of.

#include "sanehost/page_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace pagimo::sanehost {
namespace {

std::atomic<int> g_reads{0};
std::atomic<int> g_readsWithoutHandle{0};

// A device that hands over a few bytes a read, slowly enough that stops meet reads.
SANE_Status slowRead(SANE_Handle handle, SANE_Byte* data, SANE_Int wanted, SANE_Int* got) {
    ++g_reads;
    if (handle == nullptr) ++g_readsWithoutHandle;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    const SANE_Int bytes = std::min<SANE_Int>(wanted, 16);
    std::memset(data, 0x5A, static_cast<std::size_t>(bytes));
    *got = bytes;
    return SANE_STATUS_GOOD;
}

TEST(PageStream, AStopAtAnyMomentNeverReadsWithoutTheHandle) {
    SaneLibrary sane(PAGIMO_FAKE_SANE);
    sane.read = slowRead;
    std::mutex device;
    std::vector<std::uint8_t> ring(4096);
    PageStream stream(sane, device, ring.data(), ring.size());
    int device_handle = 0;
    for (int round = 0; round < 2000; ++round) {
        stream.begin(&device_handle, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(round % 7 * 20));
        stream.stop();
    }
    EXPECT_GT(g_reads.load(), 0);
    EXPECT_EQ(g_readsWithoutHandle.load(), 0);
}

}  // namespace
}  // namespace pagimo::sanehost
