#include "sanedsm/page_transfer.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "sanedsm/dib.h"

namespace pagimo::sanedsm {

using namespace twain;

namespace {

constexpr std::size_t kSkipRows = 256;
constexpr std::size_t kNativeRowsPerRead = 512;
constexpr std::size_t kMaxNativeBytes = std::size_t{2} << 30;  // as the largest page bitmap
constexpr std::uint32_t kStripBytes = 64 * 1024;
// A strip goes to the application after this long even when its buffer is not full, so a slow
// device still shows progress.
constexpr std::chrono::milliseconds kStripTimeBudget{100};

void invert(std::uint8_t* data, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<std::uint8_t>(~data[i]);
}

// The buffer a TW_MEMORY describes, locked for as long as the view lives.
class MemoryView {
public:
    explicit MemoryView(const TW_MEMORY& memory) {
        if (memory.Flags & TWMF_HANDLE) {
            m_lock.emplace(memory.TheMem);
            if (*m_lock && m_lock->size() >= memory.Length)
                m_data = static_cast<std::uint8_t*>(m_lock->data());
        } else if (memory.Flags & TWMF_POINTER) {
            m_data = static_cast<std::uint8_t*>(memory.TheMem);
        }
    }
    std::uint8_t* data() const { return m_data; }

private:
    std::optional<platform::GlobalLock> m_lock;
    std::uint8_t* m_data = nullptr;
};

}  // namespace

void applyPixelFlavor(const PageLayout& layout, TW_UINT16 flavor, std::uint8_t* data, std::size_t bytes) {
    if (layout.channels != 1)
        return;
    const bool deviceZeroIsBlack = layout.depth != 1;
    if (deviceZeroIsBlack != (flavor == TWPF_CHOCOLATE))
        invert(data, bytes);
}

std::uint32_t rowsPerStrip(std::uint32_t rowBytes) {
    return std::max<std::uint32_t>(1, kStripBytes / std::max<std::uint32_t>(rowBytes, 1));
}

Outcome fillMemoryStrip(PageReader& reader, TW_UINT16 flavor, TW_IMAGEMEMXFER& xfer) {
    const PageLayout& layout = reader.layout();
    const auto rowBytes = static_cast<std::uint32_t>(layout.bytesPerRow);
    const MemoryView view(xfer.Memory);
    if (!view.data() || xfer.Memory.Length < rowBytes)
        return {TWRC_FAILURE, TWCC_BADVALUE};
    const auto firstRow = static_cast<TW_UINT32>(reader.rowsRead());
    const ReadChunk chunk =
        reader.read(view.data(), std::min(xfer.Memory.Length / rowBytes, rowsPerStrip(rowBytes)),
                    PageReader::Clock::now() + kStripTimeBudget);
    if (chunk.status != SANE_STATUS_GOOD && chunk.status != SANE_STATUS_EOF)
        return outcomeOfStatus(chunk.status);
    // Rows the device never sent would reach the page as white paper.
    if (chunk.status == SANE_STATUS_EOF && firstRow == 0 && chunk.rows == 0)
        return {TWRC_FAILURE, TWCC_PAGIMO_NODATA};
    const std::size_t bytes = chunk.rows * rowBytes;
    applyPixelFlavor(layout, flavor, view.data(), bytes);
    xfer.Compression = TWCP_NONE;
    xfer.BytesPerRow = rowBytes;
    xfer.Columns = static_cast<TW_UINT32>(layout.width);
    xfer.Rows = static_cast<TW_UINT32>(chunk.rows);
    xfer.XOffset = 0;
    xfer.YOffset = firstRow;
    xfer.BytesWritten = static_cast<TW_UINT32>(bytes);
    return {chunk.status == SANE_STATUS_EOF ? TWRC_XFERDONE : TWRC_SUCCESS, TWCC_SUCCESS};
}

Outcome fillNative(PageReader& reader, TW_UINT16 flavor, double xResolution, double yResolution, TW_HANDLE& dib) {
    const PageLayout& layout = reader.layout();
    const auto rowBytes = static_cast<std::size_t>(layout.bytesPerRow);
    // The page grows as its rows come, a strip at a time (a device's row may be huge), and
    // never beyond what one bitmap may hold.
    const std::size_t rowsPerRead =
        std::min<std::size_t>(kNativeRowsPerRead, rowsPerStrip(static_cast<std::uint32_t>(rowBytes)));
    std::vector<std::uint8_t> rows;
    std::size_t count = 0;
    for (;;) {
        if ((count + rowsPerRead) * rowBytes > kMaxNativeBytes)
            return {TWRC_FAILURE, TWCC_LOWMEMORY};
        rows.resize((count + rowsPerRead) * rowBytes);
        const ReadChunk chunk = reader.read(rows.data() + count * rowBytes, rowsPerRead);
        if (chunk.status != SANE_STATUS_GOOD && chunk.status != SANE_STATUS_EOF)
            return outcomeOfStatus(chunk.status);
        count += chunk.rows;
        if (chunk.status == SANE_STATUS_EOF)
            break;
    }
    if (count == 0)
        return {TWRC_FAILURE, TWCC_PAGIMO_NODATA};
    rows.resize(count * rowBytes);
    applyPixelFlavor(layout, flavor, rows.data(), rows.size());
    dib = packDib(layout, rows, static_cast<std::int32_t>(count), flavor == TWPF_CHOCOLATE, xResolution, yResolution);
    if (!dib)
        return {TWRC_FAILURE, TWCC_LOWMEMORY};
    return {TWRC_XFERDONE, TWCC_SUCCESS};
}

SANE_Status skipRestOfPage(PageReader& reader) {
    // As many rows as a strip holds (at least one): a device's row may be tens of megabytes.
    const auto rowBytes = static_cast<std::uint32_t>(reader.layout().bytesPerRow);
    const std::size_t rows = std::min<std::size_t>(kSkipRows, rowsPerStrip(rowBytes));
    std::vector<std::uint8_t> scratch(rows * rowBytes);
    while (!reader.pageEnded()) {
        const ReadChunk chunk = reader.read(scratch.data(), rows);
        if (chunk.status != SANE_STATUS_GOOD)
            return chunk.status;
    }
    return SANE_STATUS_EOF;
}

}  // namespace pagimo::sanedsm
