/*
 * Reads one page through a device handle and hands it out as whole rows. start() first collects
 * any end of frame the previous page still owes, resets the per-page state, starts the device, and
 * turns its parameters into m_layout. Three-pass colour is then gathered into m_page and served by
 * readBuffered; any other page is streamed by the read-ahead and served by readStream. Bytes past
 * the last whole row wait in m_carry for the next read. Once read() returns anything but GOOD, the
 * page is over until the next start().
 */
#include "sanedsm/page_reader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace pagimo::sanedsm {
namespace {

// A lamp may take a minute to warm up: try for that long before giving up.
constexpr int kStartAttempts = 120;
// Together with kStartAttempts this allows 120 × 500 ms, about 60 seconds of pauses, before
// start() gives up.
constexpr int kStartPauseMs = 500;
// Sizes no scanner page reaches; a device claiming more is broken.
constexpr std::int32_t kMaxWidth = 1 << 18;
constexpr std::int64_t kMaxRowBytes = std::int64_t{1} << 26;
// 2^26 bytes is 64 MiB a row and 2^33 bytes is 8 GiB a page; the page limit also caps owed-end
// draining and three-pass frames.
constexpr std::int64_t kMaxPageBytes = std::int64_t{1} << 33;
constexpr std::size_t kDrainChunk = 64 * 1024;
constexpr int kThreePassFrames = 3;
// Newer backends say the lamp is not ready yet with status 12; sane.h keeps it behind #if 0.
constexpr SANE_Status kStatusWarmingUp = static_cast<SANE_Status>(12);

bool isThreePassFormat(SANE_Frame format) {
    return format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE;
}

// Anything that is neither red nor green maps to blue, so callers must check isThreePassFormat
// first.
int channelOf(SANE_Frame format) {
    return format == SANE_FRAME_RED ? 0 : format == SANE_FRAME_GREEN ? 1 : 2;
}

}  // namespace

PageReader::PageReader(DeviceHandle handle, std::function<void(int)> pause)
    : m_handle(handle), m_pause(std::move(pause)), m_readAhead(handle) {
    if (!m_pause)
        m_pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

// Only a warming-up or busy status is retried; when every attempt gets one, that last status is
// returned. The parameters are zeroed first, so any field the backend leaves unset reads as 0.
SANE_Status PageReader::startFrame(SANE_Parameters& parameters) {
    SANE_Status status = SANE_STATUS_GOOD;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        status = m_handle.start();
        if (status != kStatusWarmingUp && status != SANE_STATUS_DEVICE_BUSY)
            break;
        m_pause(kStartPauseMs);
    }
    if (status != SANE_STATUS_GOOD)
        return status;
    std::memset(&parameters, 0, sizeof parameters);
    return m_handle.getParameters(parameters);
}

SANE_Status PageReader::takeLayout(const SANE_Parameters& p) {
    const bool threePass = isThreePassFormat(p.format);
    if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB && !threePass)
        return SANE_STATUS_UNSUPPORTED;
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        return SANE_STATUS_UNSUPPORTED;
    if (p.depth == 1 && p.format != SANE_FRAME_GRAY)
        return SANE_STATUS_UNSUPPORTED;
    // A line count of -1 means the height is unknown until the end; 0 and anything below -1 are
    // rejected.
    if (p.pixels_per_line <= 0 || p.pixels_per_line > kMaxWidth || p.lines == 0 || p.lines < -1)
        return SANE_STATUS_INVAL;
    const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    // The bits of a row, rounded up to bytes: 100 RGB pixels at 16 bits need (100*3*16+7)/8 = 600
    // bytes, and 10 one-bit pixels need (10+7)/8 = 2.
    const std::int64_t needed = (std::int64_t{p.pixels_per_line} * channels * p.depth + 7) / 8;
    if (p.bytes_per_line < needed || p.bytes_per_line > kMaxRowBytes)
        return SANE_STATUS_INVAL;
    if (p.lines > 0 && std::int64_t{p.lines} * p.bytes_per_line > kMaxPageBytes)
        return SANE_STATUS_NO_MEM;
    // A three-pass page records 3 channels even though each of its frames carries one;
    // gatherThreePass later replaces the height and row size.
    m_layout = {p.pixels_per_line, p.lines, p.bytes_per_line, p.depth, threePass ? 3 : channels};
    return SANE_STATUS_GOOD;
}

// sane_cancel ends the device's frame, so nothing is owed. Marking the page ended makes read()
// return EOF from now on.
void PageReader::cancel() {
    m_readAhead.stop();
    m_endOwed = false;
    m_handle.cancel();
    m_ended = true;
}

// Reads the end of frame of a page that ended on its announced size, and any bytes the device
// sent beyond it. EOF, or the device's status when that read fails.
SANE_Status PageReader::collectOwedEnd() {
    // The flag is cleared before draining, so a failed drain is never tried again at the next
    // start.
    m_endOwed = false;
    std::vector<std::uint8_t> scratch(kDrainChunk);
    std::int64_t drained = 0;
    // Only a status other than GOOD leaves the loop, with EOF the expected one. A device still
    // sending after 8 GiB gets IO_ERROR.
    for (;;) {
        SANE_Int got = 0;
        const SANE_Status status = m_handle.read(scratch.data(), static_cast<SANE_Int>(scratch.size()), &got);
        if (status != SANE_STATUS_GOOD)
            return status;
        drained += std::clamp<SANE_Int>(got, 0, static_cast<SANE_Int>(scratch.size()));
        if (drained > kMaxPageBytes)
            return SANE_STATUS_IO_ERROR;  // a frame that never ends
    }
}

SANE_Status PageReader::start() {
    m_readAhead.stop();  // what the host lent for the last page goes before the device starts again
    if (m_endOwed) {
        const SANE_Status status = collectOwedEnd();
        if (status != SANE_STATUS_EOF)
            return status;
    }
    m_buffered = false;
    m_page.clear();
    m_carry.clear();
    m_rowsRead = 0;
    // This stays true until start succeeds, so read() after a failed start answers EOF.
    m_ended = true;
    SANE_Parameters parameters;
    SANE_Status status = startFrame(parameters);
    if (status == SANE_STATUS_GOOD)
        status = takeLayout(parameters);
    if (status == SANE_STATUS_GOOD && isThreePassFormat(parameters.format))
        status = gatherThreePass(parameters);
    if (status != SANE_STATUS_GOOD)
        return status;
    // A page of unknown height passes 0; a known one passes its size, for example 100 rows of 600
    // bytes gives 60000.
    if (!m_buffered) {
        const std::uint64_t pageBytes =
            m_layout.height > 0 ? std::uint64_t(m_layout.height) * std::uint64_t(m_layout.bytesPerRow) : 0;
        m_readAhead.begin(pageBytes);
    }
    m_ended = false;
    return SANE_STATUS_GOOD;
}

SANE_Status PageReader::readFrame(const SANE_Parameters& p, std::vector<std::uint8_t>& frame) {
    frame.clear();
    if (p.lines > 0)
        frame.reserve(static_cast<std::size_t>(p.lines) * static_cast<std::size_t>(p.bytes_per_line));
    std::vector<std::uint8_t> chunk(kDrainChunk);
    for (;;) {
        SANE_Int got = 0;
        const SANE_Status status = m_handle.read(chunk.data(), static_cast<SANE_Int>(chunk.size()), &got);
        if (status == SANE_STATUS_EOF)
            return SANE_STATUS_GOOD;
        if (status != SANE_STATUS_GOOD)
            return status;
        // A count above the buffer or below zero from the backend is clamped, so insert never
        // reads past the chunk.
        got = std::clamp<SANE_Int>(got, 0, static_cast<SANE_Int>(chunk.size()));
        if (static_cast<std::int64_t>(frame.size()) + got > kMaxPageBytes)
            return SANE_STATUS_NO_MEM;
        frame.insert(frame.end(), chunk.begin(), chunk.begin() + got);
    }
}

// Red, green and blue come one after the other as separate frames; they are read whole and
// woven into rows of interleaved samples.
SANE_Status PageReader::gatherThreePass(SANE_Parameters p) {
    // Three-pass depth can only be 8 or 16 (takeLayout allows one bit only for grey), so a sample
    // is 1 or 2 bytes.
    const std::size_t sampleBytes = static_cast<std::size_t>(m_layout.depth / 8);
    const std::size_t width = static_cast<std::size_t>(m_layout.width);
    const std::size_t rowBytes = width * 3 * sampleBytes;
    std::vector<std::uint8_t> frame;
    // The page keeps only the rows every channel has: the lowest count of whole rows over all
    // frames.
    std::size_t rows = SIZE_MAX;
    std::vector<std::vector<std::uint8_t>> frames(kThreePassFrames);
    std::vector<std::size_t> frameBytesPerLine(kThreePassFrames, 0);
    for (int index = 0; index < kThreePassFrames; ++index) {
        // The first frame's parameters came from start(). Each later frame restarts the device and
        // must keep the same width and depth.
        if (index > 0) {
            const SANE_Status status = startFrame(p);
            if (status != SANE_STATUS_GOOD)
                return status;
            if (!isThreePassFormat(p.format) || p.pixels_per_line != m_layout.width || p.depth != m_layout.depth ||
                p.bytes_per_line < static_cast<SANE_Int>(width * sampleBytes))
                return SANE_STATUS_INVAL;
        }
        const SANE_Status status = readFrame(p, frame);
        if (status != SANE_STATUS_GOOD)
            return status;
        // The channel comes from each frame's own format, so frames may arrive in any order. A
        // repeated colour replaces the earlier frame.
        const int channel = channelOf(p.format);
        frameBytesPerLine[channel] = static_cast<std::size_t>(p.bytes_per_line);
        // For example, 6000 bytes at 200 a line gives 30 rows. The line length is at least one
        // sample here, so the division is sound.
        rows = std::min(rows, frame.size() / frameBytesPerLine[channel]);
        frames[channel].swap(frame);
        if (p.last_frame)
            break;
    }
    for (int channel = 0; channel < kThreePassFrames; ++channel)
        if (frameBytesPerLine[channel] == 0)
            return SANE_STATUS_INVAL;  // a channel never came
    if (rows == 0)
        return SANE_STATUS_INVAL;
    m_page.assign(rows * rowBytes, 0);
    for (std::size_t row = 0; row < rows; ++row) {
        std::uint8_t* out = m_page.data() + row * rowBytes;
        for (int channel = 0; channel < kThreePassFrames; ++channel) {
            // Each frame is stepped through by its own bytes a line, so padding at the end of a
            // source row is skipped.
            const std::uint8_t* in = frames[channel].data() + row * frameBytesPerLine[channel];
            for (std::size_t x = 0; x < width; ++x)
                std::memcpy(out + (x * 3 + channel) * sampleBytes, in + x * sampleBytes, sampleBytes);
        }
    }
    // From here the layout describes the packed page: rows without padding, three samples a pixel.
    m_layout.height = static_cast<std::int32_t>(rows);
    m_layout.bytesPerRow = static_cast<std::int32_t>(rowBytes);
    m_buffered = true;
    return SANE_STATUS_GOOD;
}

ReadChunk PageReader::read(std::uint8_t* dest, std::size_t maxRows, Clock::time_point deadline) {
    if (m_ended)
        return {0, SANE_STATUS_EOF};
    ReadChunk chunk = m_buffered ? readBuffered(dest, maxRows) : readStream(dest, maxRows, deadline);
    m_rowsRead += static_cast<std::int64_t>(chunk.rows);
    if (chunk.status != SANE_STATUS_GOOD) {
        m_ended = true;
        // Only a streamed page ending in EOF can owe its end of frame; the read-ahead tells
        // whether it does.
        m_endOwed = chunk.status == SANE_STATUS_EOF && !m_buffered && m_readAhead.endOwed();
    }
    return chunk;
}

ReadChunk PageReader::readBuffered(std::uint8_t* dest, std::size_t maxRows) {
    const std::size_t rowBytes = static_cast<std::size_t>(m_layout.bytesPerRow);
    const std::size_t total = m_page.size() / rowBytes;
    const std::size_t first = static_cast<std::size_t>(m_rowsRead);
    // When the last row has gone out the status is EOF. A maxRows of 0 copies nothing and returns
    // GOOD.
    const std::size_t rows = std::min(maxRows, total - first);
    if (rows > 0)
        std::memcpy(dest, m_page.data() + first * rowBytes, rows * rowBytes);
    return {rows, first + rows == total ? SANE_STATUS_EOF : SANE_STATUS_GOOD};
}

ReadChunk PageReader::readStream(std::uint8_t* dest, std::size_t maxRows, Clock::time_point deadline) {
    const std::size_t rowBytes = static_cast<std::size_t>(m_layout.bytesPerRow);
    // With a known height the request is capped at the remaining rows: with height 100, 90 read
    // and maxRows 50, only 10 are asked for.
    if (m_layout.height > 0)
        maxRows = std::min<std::size_t>(maxRows, static_cast<std::size_t>(m_layout.height - m_rowsRead));
    const std::size_t capacity = maxRows * rowBytes;
    std::size_t filled = std::min(m_carry.size(), capacity);
    if (filled > 0)
        std::memcpy(dest, m_carry.data(), filled);
    m_carry.clear();
    SANE_Status status = SANE_STATUS_GOOD;
    while (filled < capacity) {
        // Past the deadline the rows there are handed over; until a row is in there is nothing to
        // hand over, however long the device takes.
        const std::size_t minimum = filled >= rowBytes ? 0 : rowBytes - filled;
        // Until a whole row is in, take is asked for at least the bytes that complete it.
        const ReadAhead::Taken taken = m_readAhead.take(dest + filled, capacity - filled, minimum, deadline);
        status = taken.status;
        if (status != SANE_STATUS_GOOD && status != SANE_STATUS_EOF)
            return {0, status};
        filled += taken.bytes;
        if (status == SANE_STATUS_EOF || (filled >= rowBytes && Clock::now() > deadline))
            break;
    }
    const std::size_t rows = filled / rowBytes;
    // The bytes past the last whole row wait for the next call: 1500 bytes at 600 a row give 2
    // rows and carry 300.
    m_carry.assign(dest + rows * rowBytes, dest + filled);
    const bool pageFull = m_layout.height > 0 && m_rowsRead + static_cast<std::int64_t>(rows) >= m_layout.height;
    // Once the announced rows are all read, the rest is drained, so the status returned is the
    // device's own, normally EOF.
    if (pageFull && status != SANE_STATUS_EOF)
        status = drainToEnd();  // the device may still hold bytes beyond the rows it announced
    if (status == SANE_STATUS_EOF)
        m_carry.clear();  // a part row at the very end is not a row
    return {rows, status};
}

SANE_Status PageReader::drainToEnd() {
    for (;;) {
        // Reads until the read-ahead gives a status other than GOOD, keeping no bytes.
        const ReadAhead::Taken taken = m_readAhead.take(nullptr, SIZE_MAX);
        if (taken.status != SANE_STATUS_GOOD)
            return taken.status;
    }
}

}  // namespace pagimo::sanedsm
