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
#include <mutex>
#include <thread>
#include <vector>

namespace pagimo::sanedsm {

class ReadAhead {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReadAhead(SANE_Handle handle);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts reading the frame the device has just started.
    void begin();

    // What one take brought: bytes copied, and GOOD while the page goes on or the device's final
    // status once everything before it has been taken.
    struct Taken {
        std::size_t bytes = 0;
        SANE_Status status = SANE_STATUS_GOOD;
    };
    // Up to `capacity` bytes into dest (nullptr: discarded). Waits until some bytes are there
    // or the page has ended; gives up with nothing once `waitUntil` has passed.
    Taken take(std::uint8_t* dest, std::size_t capacity, Clock::time_point waitUntil = Clock::time_point::max());

    // Stops the worker and waits for it, letting a read under way finish. The device is left to
    // the caller, which still owes it sane_cancel.
    void stop();
    // Held by whoever calls into the device while a page may be read ahead.
    std::unique_lock<std::mutex> lockDevice() { return std::unique_lock(m_deviceMutex); }

private:
    void run(std::stop_token stop);
    std::vector<std::uint8_t> spareChunk();

    SANE_Handle m_handle;
    std::mutex m_deviceMutex;  // one SANE call on the handle at a time, sane_cancel aside
    std::mutex m_mutex;        // guards everything below
    std::condition_variable m_changed;
    std::deque<std::vector<std::uint8_t>> m_chunks;
    std::vector<std::vector<std::uint8_t>> m_spare;
    std::size_t m_frontOffset = 0;  // bytes of the front chunk already taken
    bool m_finished = false;
    bool m_stopping = false;
    SANE_Status m_finalStatus = SANE_STATUS_EOF;
    std::jthread m_worker;  // last: stopped and joined before the members it uses go
};

}  // namespace pagimo::sanedsm
