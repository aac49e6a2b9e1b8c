#include "sanedsm/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pagimo::sanedsm {
namespace {

// Bytes one read may bring: what the driver host read ahead meanwhile, up to this.
constexpr std::size_t kChunkBytes = 256 * 1024;
static_assert(kChunkBytes <= kHostPageBytes, "the driver host brings a chunk in one read");
// How far the worker may run ahead of the application: at most 6 MB, counted in chunks so a
// device that answers in small pieces cannot make it hold more.
constexpr std::size_t kMaxQueuedChunks = 24;

}  // namespace

ReadAhead::ReadAhead(DeviceHandle handle) : m_handle(handle) {}

ReadAhead::~ReadAhead() { stop(); }

void ReadAhead::begin(std::uint64_t pageBytes) {
    stop();
    {
        const std::lock_guard lock(m_mutex);
        for (auto& chunk : m_chunks)
            m_spare.push_back(std::move(chunk));
        m_chunks.clear();
        m_frontOffset = 0;
        m_queuedBytes = 0;
        m_wanted = SIZE_MAX;
        m_pageBytes = pageBytes;
        m_received = 0;
        m_endOwed = false;
        m_finished = false;
        m_stopping = false;
        m_finalStatus = SANE_STATUS_EOF;
    }
    m_worker = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

ReadAhead::Chunk ReadAhead::spareChunk() {
    if (m_spare.empty())
        return Chunk{std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes), 0};
    Chunk chunk = std::move(m_spare.back());
    m_spare.pop_back();
    chunk.size = 0;
    return chunk;
}

bool ReadAhead::holds(std::size_t bytes) const {
    return m_queuedBytes >= bytes || m_finished || m_stopping || m_chunks.size() >= kMaxQueuedChunks;
}

void ReadAhead::run(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_spaceFree.wait(lock, [&] { return stop.stop_requested() || m_chunks.size() < kMaxQueuedChunks; });
        if (stop.stop_requested())
            break;
        Chunk chunk = spareChunk();
        const std::uint64_t pageBytes = m_pageBytes;
        lock.unlock();
        SANE_Int got = 0;
        SANE_Status status;
        {
            const std::lock_guard device(m_deviceMutex);
            status = m_handle.read(chunk.data.get(), static_cast<SANE_Int>(kChunkBytes), &got, pageBytes);
        }
        lock.lock();
        chunk.size = static_cast<std::size_t>(std::clamp<SANE_Int>(got, 0, static_cast<SANE_Int>(kChunkBytes)));
        if (status != SANE_STATUS_GOOD && status != SANE_STATUS_EOF)
            chunk.size = 0;  // bytes that came with a failure are not page data
        m_queuedBytes += chunk.size;
        m_received += chunk.size;
        if (chunk.size != 0)
            m_chunks.push_back(std::move(chunk));
        else
            m_spare.push_back(std::move(chunk));
        if (status == SANE_STATUS_GOOD && m_pageBytes != 0 && m_received >= m_pageBytes) {
            // The read that brings the end of frame is left for later: some backends stop their
            // reader thread at that read, and stopping it while it is still exiting can hang it.
            m_endOwed = true;
            status = SANE_STATUS_EOF;
        }
        if (status != SANE_STATUS_GOOD) {
            m_finalStatus = status;
            m_finished = true;
        }
        if (holds(m_wanted))
            m_dataReady.notify_one();
        if (m_finished)
            break;
    }
}

ReadAhead::Taken ReadAhead::take(std::uint8_t* dest, std::size_t capacity, std::size_t minimum,
                                 Clock::time_point flushAt) {
    std::unique_lock lock(m_mutex);
    m_wanted = capacity;
    const auto full = [&] { return holds(capacity); };
    const bool ready = flushAt == Clock::time_point::max() ? (m_dataReady.wait(lock, full), true)
                                                            : m_dataReady.wait_until(lock, flushAt, full);
    if (!ready) {
        m_wanted = std::max<std::size_t>(minimum, 1);
        m_dataReady.wait(lock, [&] { return holds(minimum); });
    }
    m_wanted = SIZE_MAX;
    if (m_chunks.empty())
        return {0, m_finished ? m_finalStatus : m_stopping ? SANE_STATUS_CANCELLED : SANE_STATUS_GOOD};
    std::size_t copied = 0;
    while (copied < capacity && !m_chunks.empty()) {
        Chunk& front = m_chunks.front();
        const std::size_t count = std::min(capacity - copied, front.size - m_frontOffset);
        if (dest)
            std::memcpy(dest + copied, front.data.get() + m_frontOffset, count);
        copied += count;
        m_frontOffset += count;
        if (m_frontOffset == front.size) {
            m_spare.push_back(std::move(front));
            m_chunks.pop_front();
            m_frontOffset = 0;
        }
    }
    m_queuedBytes -= copied;
    m_spaceFree.notify_one();
    return {copied, SANE_STATUS_GOOD};
}

void ReadAhead::stop() {
    if (!m_worker.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_worker.request_stop();
    }
    m_spaceFree.notify_all();
    m_dataReady.notify_all();
    // A read under way is let finish rather than cancelled beside it: backends such as the test
    // device close the descriptor that read is waiting on when told to cancel.
    m_worker.join();
}

}  // namespace pagimo::sanedsm
