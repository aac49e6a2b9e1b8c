#include "sanedsm/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pagimo::sanedsm {
namespace {

// Bytes one sane_read may bring: twice what a pipe holds.
constexpr std::size_t kChunkBytes = 128 * 1024;
// How far the worker may run ahead of the application: at most 6 MB, counted in chunks so a
// device that answers in small pieces cannot make it hold more.
constexpr std::size_t kMaxQueuedChunks = 48;

}  // namespace

ReadAhead::ReadAhead(SANE_Handle handle) : m_handle(handle) {}

ReadAhead::~ReadAhead() { stop(); }

void ReadAhead::begin() {
    stop();
    {
        const std::lock_guard lock(m_mutex);
        for (auto& chunk : m_chunks)
            m_spare.push_back(std::move(chunk));
        m_chunks.clear();
        m_frontOffset = 0;
        m_finished = false;
        m_stopping = false;
        m_finalStatus = SANE_STATUS_EOF;
    }
    m_worker = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

std::vector<std::uint8_t> ReadAhead::spareChunk() {
    if (m_spare.empty())
        return std::vector<std::uint8_t>(kChunkBytes);
    std::vector<std::uint8_t> chunk = std::move(m_spare.back());
    m_spare.pop_back();
    chunk.resize(kChunkBytes);
    return chunk;
}

void ReadAhead::run(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return stop.stop_requested() || m_chunks.size() < kMaxQueuedChunks; });
        if (stop.stop_requested())
            break;
        std::vector<std::uint8_t> chunk = spareChunk();
        lock.unlock();
        SANE_Int got = 0;
        SANE_Status status;
        {
            const std::lock_guard device(m_deviceMutex);
            status = sane_read(m_handle, chunk.data(), static_cast<SANE_Int>(chunk.size()), &got);
        }
        lock.lock();
        chunk.resize(static_cast<std::size_t>(std::clamp<SANE_Int>(got, 0, static_cast<SANE_Int>(chunk.size()))));
        if (status != SANE_STATUS_GOOD && status != SANE_STATUS_EOF)
            chunk.clear();  // bytes that came with a failure are not page data
        if (!chunk.empty()) {
            m_chunks.push_back(std::move(chunk));
        } else {
            m_spare.push_back(std::move(chunk));
        }
        if (status != SANE_STATUS_GOOD) {
            m_finalStatus = status;
            m_finished = true;
            m_changed.notify_all();
            break;
        }
        m_changed.notify_all();
    }
    m_changed.notify_all();
}

ReadAhead::Taken ReadAhead::take(std::uint8_t* dest, std::size_t capacity, Clock::time_point waitUntil) {
    std::unique_lock lock(m_mutex);
    const auto ready = [&] { return !m_chunks.empty() || m_finished || m_stopping; };
    if (waitUntil == Clock::time_point::max())
        m_changed.wait(lock, ready);
    else if (!m_changed.wait_until(lock, waitUntil, ready))
        return {0, SANE_STATUS_GOOD};
    if (m_chunks.empty())
        return {0, m_finished ? m_finalStatus : SANE_STATUS_CANCELLED};
    std::size_t copied = 0;
    while (copied < capacity && !m_chunks.empty()) {
        std::vector<std::uint8_t>& front = m_chunks.front();
        const std::size_t count = std::min(capacity - copied, front.size() - m_frontOffset);
        if (dest)
            std::memcpy(dest + copied, front.data() + m_frontOffset, count);
        copied += count;
        m_frontOffset += count;
        if (m_frontOffset == front.size()) {
            m_spare.push_back(std::move(front));
            m_chunks.pop_front();
            m_frontOffset = 0;
        }
    }
    m_changed.notify_all();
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
    m_changed.notify_all();
    // A read under way is let finish rather than cancelled beside it: backends such as the test
    // device close the descriptor that read is waiting on when told to cancel.
    m_worker.join();
}

}  // namespace pagimo::sanedsm
