#pragma once
// Reads one page from a started SANE device the way a well-behaved front end does: sane_start
// retried while the device warms up, sane_get_parameters per frame, sane_read to the end of
// each frame. Single-pass pages are read ahead by the driver host while the caller stores its
// rows; three-pass colour is gathered frame by frame into one interleaved page first.

#include <sane/sane.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "sanedsm/read_ahead.h"

namespace pagimo::sanedsm {

struct PageLayout {
    std::int32_t width = 0;        // pixels a row
    std::int32_t height = 0;       // rows; -1 when the device does not know before the end
    std::int32_t bytesPerRow = 0;  // as the device sends them (may carry padding)
    std::int32_t depth = 0;        // bits a sample: 1, 8 or 16
    std::int32_t channels = 0;     // 1 grey, 3 colour
    std::int32_t bitsPerPixel() const { return depth * channels; }
};

// How a page's rows arrived so far.
struct ReadChunk {
    std::size_t rows = 0;  // whole rows written to the destination
    SANE_Status status = SANE_STATUS_GOOD;  // GOOD: more to come; EOF: the page is complete
};

class PageReader {
public:
    // `pause` waits between start attempts (milliseconds); tests may shorten it.
    explicit PageReader(DeviceHandle handle, std::function<void(int)> pause = {});

    // Starts the next page. GOOD, or the device's status (NO_DOCS at the end of a feeder).
    SANE_Status start();
    const PageLayout& layout() const { return m_layout; }

    // Up to maxRows whole rows of layout().bytesPerRow bytes into dest. With a deadline, the
    // read also ends once a row is in and the deadline has passed, so a slow device still
    // hands over its rows as they come.
    using Clock = std::chrono::steady_clock;
    ReadChunk read(std::uint8_t* dest, std::size_t maxRows, Clock::time_point deadline = Clock::time_point::max());
    std::int64_t rowsRead() const { return m_rowsRead; }
    bool pageEnded() const { return m_ended; }

    // Stops reading ahead and the device with sane_cancel; the page ends.
    void cancel();

private:
    SANE_Status startFrame(SANE_Parameters& parameters);
    SANE_Status takeLayout(const SANE_Parameters& parameters);
    SANE_Status gatherThreePass(SANE_Parameters parameters);
    SANE_Status readFrame(const SANE_Parameters& parameters, std::vector<std::uint8_t>& frame);
    ReadChunk readBuffered(std::uint8_t* dest, std::size_t maxRows);
    ReadChunk readStream(std::uint8_t* dest, std::size_t maxRows, Clock::time_point deadline);
    SANE_Status drainToEnd();
    SANE_Status collectOwedEnd();

    DeviceHandle m_handle;
    std::function<void(int)> m_pause;
    PageLayout m_layout;
    bool m_buffered = false;
    std::vector<std::uint8_t> m_page;  // three-pass pages, interleaved
    std::vector<std::uint8_t> m_carry;  // part of a row read beyond the caller's last whole row
    std::int64_t m_rowsRead = 0;
    bool m_ended = true;
    bool m_endOwed = false;  // the last page ended on its size; the device's end of frame is still to read
    ReadAhead m_readAhead;
};

}  // namespace pagimo::sanedsm
