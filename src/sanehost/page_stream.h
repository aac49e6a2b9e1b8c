#pragma once
// Reads a started page ahead of the manager's requests, into the page ring both processes map:
// a worker keeps calling sane_read while the manager stores what it already has, so one request
// takes everything that came meanwhile instead of one read's worth. A device feeding its data
// through a small pipe from a thread of its own is never left waiting on a round trip. The
// page's final status travels behind its data.

#include <sane/sane.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "sanehost/sane_library.h"

namespace pagimo::sanehost {

class PageStream {
public:
    // `deviceMutex` is held around every sane_read, and by whoever else calls into the device.
    PageStream(SaneLibrary& sane, std::mutex& deviceMutex, std::uint8_t* ring, std::size_t ringBytes);
    ~PageStream();
    PageStream(const PageStream&) = delete;
    PageStream& operator=(const PageStream&) = delete;

    // Starts reading the page `handle` has just started; with `limit` (not 0) it stops once
    // that many bytes are in, leaving the read that brings the end of frame to the manager.
    void begin(SANE_Handle handle, std::uint64_t limit);
    // Whether the stream still has something for `handle`: data, or its final status.
    bool serves(SANE_Handle handle) const;

    struct Portion {
        SANE_Status status = SANE_STATUS_GOOD;
        std::size_t offset = 0;  // in the ring
        std::size_t length = 0;
    };
    using Clock = std::chrono::steady_clock;
    // The next bytes, at most `wanted`, waiting until `enough` are in (or the ring's end cuts
    // the portion short); once `until` has passed, `minimum` will do, none returning at once.
    // Without data left: the final status, after which the stream serves no more; nothing once
    // the limit was reached, the device's end of frame being still to read. The portion stays
    // the manager's until `release`.
    std::optional<Portion> take(std::size_t wanted, std::size_t enough = 1, std::size_t minimum = 1,
                                Clock::time_point until = Clock::time_point::max());
    // The manager is done with the last portion: its room is free again.
    void release();
    // Stops the worker, letting a read under way finish; the stream serves no more.
    void stop();

private:
    void run(std::stop_token stop);
    bool holds(std::size_t bytes) const;

    SaneLibrary& m_sane;
    std::mutex& m_deviceMutex;
    std::uint8_t* m_ring;
    std::size_t m_ringBytes;
    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_dataReady;  // the manager's request waits on it
    std::condition_variable m_spaceFree;  // the worker waits on it
    SANE_Handle m_handle = nullptr;
    std::uint64_t m_limit = 0;
    std::uint64_t m_written = 0;  // bytes put in the ring since begin
    std::uint64_t m_taken = 0;    // bytes given back by the manager since begin
    std::size_t m_lent = 0;       // bytes of the last portion, not yet released
    std::size_t m_wanted = SIZE_MAX;  // what the request under way waits for
    bool m_finished = false;
    bool m_limitReached = false;
    bool m_stopping = false;
    SANE_Status m_finalStatus = SANE_STATUS_EOF;
    std::jthread m_worker;  // last: stopped before the members it uses go
};

}  // namespace pagimo::sanehost
