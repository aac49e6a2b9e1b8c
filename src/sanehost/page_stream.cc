#include "sanehost/page_stream.h"

#include <algorithm>

namespace pagimo::sanehost {
namespace {

// The most one sane_read is asked for.
constexpr std::size_t kReadBytes = 128 * 1024;

}  // namespace

PageStream::PageStream(SaneLibrary& sane, std::mutex& deviceMutex, std::uint8_t* ring, std::size_t ringBytes)
    : m_sane(sane), m_deviceMutex(deviceMutex), m_ring(ring), m_ringBytes(ringBytes) {}

PageStream::~PageStream() { stop(); }

void PageStream::begin(SANE_Handle handle, std::uint64_t limit) {
    stop();
    {
        const std::lock_guard lock(m_mutex);
        m_handle = handle;
        m_limit = limit;
        m_written = m_taken = 0;
        m_lent = 0;
        m_finished = m_limitReached = m_stopping = false;
        m_finalStatus = SANE_STATUS_EOF;
    }
    m_worker = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

bool PageStream::serves(SANE_Handle handle) const {
    const std::lock_guard lock(m_mutex);
    return m_handle && m_handle == handle;
}

void PageStream::run(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Room after the data not yet given back, up to the ring's end.
        const auto room = [&] {
            const std::size_t used = static_cast<std::size_t>(m_written - m_taken);
            const std::size_t at = static_cast<std::size_t>(m_written % m_ringBytes);
            return std::min(m_ringBytes - used, m_ringBytes - at);
        };
        m_spaceFree.wait(lock, [&] { return stop.stop_requested() || room() > 0; });
        if (stop.stop_requested())
            return;
        std::size_t wanted = std::min(room(), kReadBytes);
        if (m_limit != 0)
            wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, m_limit - m_written));
        std::uint8_t* at = m_ring + m_written % m_ringBytes;
        // stop() lets go of the handle under the lock while this read may be about to start.
        const SANE_Handle handle = m_handle;
        if (!handle)
            return;
        lock.unlock();
        SANE_Int got = 0;
        SANE_Status status;
        {
            const std::lock_guard device(m_deviceMutex);
            status = m_sane.read(handle, at, static_cast<SANE_Int>(wanted), &got);
        }
        lock.lock();
        if (status == SANE_STATUS_GOOD || status == SANE_STATUS_EOF)
            m_written += static_cast<std::size_t>(std::clamp<SANE_Int>(got, 0, static_cast<SANE_Int>(wanted)));
        // The read that brings the end of frame is the manager's: some backends stop their reader
        // thread at that read, and a cancel while it is still exiting can hang it.
        m_limitReached = status == SANE_STATUS_GOOD && m_limit != 0 && m_written >= m_limit;
        if (status != SANE_STATUS_GOOD || m_limitReached) {
            m_finalStatus = status;
            m_finished = true;
        }
        if (holds(m_wanted))
            m_dataReady.notify_one();
        if (m_finished)
            return;
    }
}

bool PageStream::holds(std::size_t bytes) const {
    const auto there = static_cast<std::size_t>(m_written - m_taken);
    const auto offset = static_cast<std::size_t>(m_taken % m_ringBytes);
    return there >= bytes || offset + there >= m_ringBytes || m_finished || m_stopping;
}

std::optional<PageStream::Portion> PageStream::take(std::size_t wanted, std::size_t enough, std::size_t minimum,
                                                    Clock::time_point until) {
    std::unique_lock lock(m_mutex);
    // Waking the manager once a strip rather than once a read keeps a two-core machine free for
    // the device's own thread.
    m_wanted = std::max<std::size_t>(enough, 1);
    const auto full = [&] { return holds(m_wanted); };
    const bool ready = until == Clock::time_point::max() ? (m_dataReady.wait(lock, full), true)
                                                          : m_dataReady.wait_until(lock, until, full);
    if (!ready) {
        m_wanted = minimum;
        m_dataReady.wait(lock, full);
    }
    m_wanted = SIZE_MAX;
    if (m_written == m_taken) {
        if (!m_finished && !m_stopping)
            return Portion{SANE_STATUS_GOOD, 0, 0};  // nothing yet, and the wait is over
        m_handle = nullptr;
        if (m_limitReached)
            return std::nullopt;
        return Portion{m_finished ? m_finalStatus : SANE_STATUS_CANCELLED, 0, 0};
    }
    const std::size_t offset = static_cast<std::size_t>(m_taken % m_ringBytes);
    const std::size_t length =
        std::min({wanted, static_cast<std::size_t>(m_written - m_taken), m_ringBytes - offset});
    m_lent = length;
    return Portion{SANE_STATUS_GOOD, offset, length};
}

void PageStream::release() {
    const std::lock_guard lock(m_mutex);
    if (m_lent == 0)
        return;
    m_taken += m_lent;
    m_lent = 0;
    m_spaceFree.notify_one();
}

void PageStream::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_handle = nullptr;
        m_worker.request_stop();
    }
    m_spaceFree.notify_all();
    m_dataReady.notify_all();
    // A read under way is let finish: some backends close what it waits on when cancelled.
    if (m_worker.joinable())
        m_worker.join();
}

}  // namespace pagimo::sanehost
