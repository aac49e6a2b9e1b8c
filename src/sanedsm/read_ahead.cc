#include "sanedsm/read_ahead.h"

#include "sanedsm/host_protocol.h"

#include <algorithm>
#include <cstring>

namespace pagimo::sanedsm {
namespace {

// The most one read borrows: the rest of the ring stays free for the host to read ahead into
// while the strips are copied out.
constexpr std::size_t kLendBytes = kHostPageBytes / 4;

}  // namespace

void ReadAhead::begin(std::uint64_t pageBytes) {
    m_lent = {};
    m_pageBytes = pageBytes;
    m_received = 0;
    m_endOwed = false;
    m_finished = false;
    m_finalStatus = SANE_STATUS_EOF;
    // The first read sets the host reading ahead; it does not wait for data.
    borrow(kLendBytes, 0, Clock::now());
}

void ReadAhead::finish(SANE_Status status) {
    m_finished = true;
    m_finalStatus = status;
}

void ReadAhead::borrow(std::size_t wanted, std::size_t minimum, Clock::time_point flushAt) {
    const DeviceService::ReadWait wait{std::min(wanted, kLendBytes), minimum, flushAt};
    SANE_Status status = m_handle.lend(kLendBytes, m_pageBytes, wait, m_lent);
    if (status != SANE_STATUS_GOOD && status != SANE_STATUS_EOF)
        m_lent = {};  // bytes that came with a failure are not page data
    m_received += m_lent.size;
    if (status == SANE_STATUS_GOOD && m_pageBytes != 0 && m_received >= m_pageBytes) {
        // The read that brings the end of frame is left for later: some backends stop their
        // reader thread at that read, and stopping it while it is still exiting can hang it.
        m_endOwed = true;
        status = SANE_STATUS_EOF;
    }
    if (status != SANE_STATUS_GOOD)
        finish(status);
}

ReadAhead::Taken ReadAhead::take(std::uint8_t* dest, std::size_t capacity, std::size_t minimum,
                                 Clock::time_point flushAt) {
    if (m_lent.size == 0 && !m_finished)
        borrow(capacity, minimum, flushAt);
    if (m_lent.size == 0)
        return {0, m_finished ? m_finalStatus : SANE_STATUS_GOOD};
    const std::size_t count = std::min(capacity, m_lent.size);
    if (dest)
        std::memcpy(dest, m_lent.data, count);
    m_lent.data += count;
    m_lent.size -= count;
    return {count, SANE_STATUS_GOOD};
}

void ReadAhead::stop() {
    m_lent = {};
    if (!m_finished)
        finish(SANE_STATUS_CANCELLED);
}

}  // namespace pagimo::sanedsm
