#pragma once
// Keeps reading a page from the device while the application stores what it already has. A
// device that feeds its data through a small pipe from a thread of its own stalls whenever the
// front end pauses between two sane_read calls; a worker thread keeps calling sane_read into a
// bounded queue, and the strips are served from that queue. The page's final status (end of
// frame, jam, no documents, I/O error, cancel) travels through the queue behind the data.

#include <sane/sane.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sanedsm/device_handle.h"

namespace pagimo::sanedsm {

class ReadAhead {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReadAhead(DeviceHandle handle);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts reading the frame the device has just started. With `pageBytes` known (not 0) the
    // worker stops once that many bytes are in and the page counts as ended; the read that
    // would bring the device's end of frame is left to the caller (see endOwed).
    void begin(std::uint64_t pageBytes = 0);
    // Whether the page ended on its announced size, so the device still owes its end of frame.
    bool endOwed() const { return m_endOwed; }

    // What one take brought: bytes copied, and GOOD while the page goes on or the device's final
    // status once everything before it has been taken.
    struct Taken {
        std::size_t bytes = 0;
        SANE_Status status = SANE_STATUS_GOOD;
    };
    // Up to `capacity` bytes into dest (nullptr: discarded). Waits until `capacity` bytes are
    // there, the page has ended or the queue is full; once `flushAt` has passed, `minimum` bytes
    // will do (none: it returns at once with what there is). Waking the caller once a strip
    // instead of once a read keeps a two-core machine free for the device's own thread.
    Taken take(std::uint8_t* dest, std::size_t capacity, std::size_t minimum = 1,
               Clock::time_point flushAt = Clock::time_point::max());

    // Stops the worker and waits for it, letting a read under way finish. The device is left to
    // the caller, which still owes it sane_cancel.
    void stop();
    // Held by whoever calls into the device while a page may be read ahead.
    std::unique_lock<std::mutex> lockDevice() { return std::unique_lock(m_deviceMutex); }

private:
    // A buffer of kChunkBytes and how much of it one read filled; buffers are reused without
    // being cleared.
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t size = 0;
    };

    void run(std::stop_token stop);
    Chunk spareChunk();
    bool holds(std::size_t bytes) const;

    DeviceHandle m_handle;
    std::mutex m_deviceMutex;  // one SANE call on the handle at a time, sane_cancel aside
    std::mutex m_mutex;        // guards everything below
    std::condition_variable m_dataReady;  // the taker waits on it
    std::condition_variable m_spaceFree;  // the worker waits on it
    std::deque<Chunk> m_chunks;
    std::vector<Chunk> m_spare;
    std::size_t m_frontOffset = 0;  // bytes of the front chunk already taken
    std::size_t m_queuedBytes = 0;  // not yet taken
    std::size_t m_wanted = SIZE_MAX;  // what the taker waits for
    std::uint64_t m_pageBytes = 0;  // announced size of the page; 0 when unknown
    std::uint64_t m_received = 0;
    bool m_endOwed = false;
    bool m_finished = false;
    bool m_stopping = false;
    SANE_Status m_finalStatus = SANE_STATUS_EOF;
    std::jthread m_worker;  // last: stopped and joined before the members it uses go
};

}  // namespace pagimo::sanedsm
