#pragma once
// Serves a page from what the driver host reads ahead of it. The host keeps calling sane_read
// into the page ring while the application stores what it already has (a device that feeds its
// data through a small pipe from a thread of its own stalls whenever the front end pauses
// between two reads); each read here borrows everything the host holds, up to a quarter of the
// ring, and the strips are copied straight from there. The page's final status (end of frame,
// jam, no documents, I/O error, cancel) comes behind the data.

#include <sane/sane.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "sanedsm/device_handle.h"

namespace pagimo::sanedsm {

class ReadAhead {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReadAhead(DeviceHandle handle) : m_handle(handle) {}

    // Starts reading the frame the device has just started. With `pageBytes` known (not 0) the
    // page counts as ended once that many bytes are in; the read that would bring the device's
    // end of frame is left to the caller (see endOwed).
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
    // there, the page has ended or the host holds all it may lend; once `flushAt` has passed,
    // `minimum` bytes will do (none: it returns at once with what there is). Waking the caller
    // once a strip instead of once a read keeps a two-core machine free for the device's thread.
    Taken take(std::uint8_t* dest, std::size_t capacity, std::size_t minimum = 1,
               Clock::time_point flushAt = Clock::time_point::max());

    // Gives back what the host lent; the page ends as cancelled. The device is left to the
    // caller, which still owes it sane_cancel.
    void stop();

private:
    void borrow(std::size_t wanted, std::size_t minimum, Clock::time_point flushAt);
    void finish(SANE_Status status);

    DeviceHandle m_handle;
    DeviceService::Lent m_lent;  // not yet taken; valid until the next read on the host
    std::uint64_t m_pageBytes = 0;  // announced size of the page; 0 when unknown
    std::uint64_t m_received = 0;
    bool m_endOwed = false;
    bool m_finished = true;
    SANE_Status m_finalStatus = SANE_STATUS_CANCELLED;
};

}  // namespace pagimo::sanedsm
