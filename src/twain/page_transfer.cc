#include "twain/page_transfer.h"

#include "twain/global_settings.h"
#include "twain/trace.h"
#include "twain/transfer.h"
#include "twain/transfer_buffer.h"
#include "twain/twain_params.h"
#include "twain/twain_steps.h"

#include <cstring>

namespace pagimo::twain::detail {

namespace {

// A source that never ends a page still ends the transfer.
constexpr std::uint32_t kMaxStripsPerPage = 1u << 20;
// Strips held while the page length is unknown.
constexpr std::uint64_t kMaxStripStoreBytes = std::uint64_t{1} << 30;
constexpr int kFullPercentage = 100;

bool feederTrouble(TW_UINT16 conditionCode)
{
    return conditionCode == TWCC_PAPERJAM || conditionCode == TWCC_PAPERDOUBLEFEED || conditionCode == TWCC_NOMEDIA;
}

}  // namespace

bool PageTransfer::imageInfoStep()
{
    Trace("Twain_XferReadyMulti.ImageInfo");
    m_info = TW_IMAGEINFO{};
    if (!SourceCall(m_context, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &m_info)) {
        Trace("Twain_XferReadyMulti.ImageInfo : not available!");
        m_outcome = {TPageEnd::Failed, m_context.LastCondition};
        Twain_AbortAllPendingXfers(m_context);
        return false;
    }
    if (m_context.Mode != TransferMode::File &&
        (m_info.PixelType > TWPT_RGB || m_info.Planar != 0 || m_info.Compression != TWCP_NONE))
        m_context.Mode = TransferMode::Native;
    if (m_info.ImageWidth < 0 || m_info.ImageLength < 0) {
        m_delayImageInfo = true;
        Trace("Twain_XferReadyMulti.ImageInfo : end");
        return true;
    }
    if (m_info.ImageWidth == 0 || m_info.ImageLength == 0) {
        Trace("Twain_XferReadyMulti.ImageInfo : not available!");
        m_outcome = {TPageEnd::Failed, TWCC_BUMMER};
        Twain_AbortAllPendingXfers(m_context);
        return false;
    }
    try {
        m_page.Allocate(m_info.ImageWidth, m_info.ImageLength,
                        PagePixelFormat(m_info.BitsPerPixel, m_context.NativePixelFormat));
        // What the source never sends stays white; strips fill their rows as they come.
        if (m_context.Mode == TransferMode::Memory)
            m_unfilled.reset(m_page.Height());
        else
            m_page.Fill(0xFF);
    } catch (...) {
        Trace("Twain_XferReadyMulti.ImageInfo : exception!");
        throw;
    }
    Trace("Twain_XferReadyMulti.ImageInfo : end");
    return true;
}

TPageOutcome PageTransfer::transfer()
{
    m_context.ReceivedArea.reset();
    switch (m_context.Mode) {
    case TransferMode::Memory:
        m_outcome = memoryTransfer();
        m_unfilled.whitenRest(m_page);
        break;
    case TransferMode::Native: m_outcome = nativeTransfer(); break;
    case TransferMode::File: m_outcome = fileTransfer(); break;
    }
    return m_outcome;
}

TPageOutcome PageTransfer::pageDone()
{
    m_outcome = {TPageEnd::Done, TWCC_SUCCESS};
    return m_outcome;
}

TPageOutcome PageTransfer::rejectAnswer(const char* what)
{
    Trace("Twain_XferReadyMulti : malformed answer, ", what);
    m_page.Clear();
    // The source answered, so it holds the transfer (state 7); the page loop ends it.
    m_context.Session.transferAnswered();
    if (m_context.Progress != nullptr)
        m_context.Progress->abort();
    m_outcome = {TPageEnd::Failed, TWCC_BUMMER};
    return m_outcome;
}

TPageOutcome PageTransfer::memoryTransfer()
{
    Trace("Twain_XferReadyMulti : buffered transfer mode");
    TW_SETUPMEMXFER setup{};
    const bool setupOk = SourceCall(m_context, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    Trace(setupOk ? "Twain_XferReadyMulti : DAT_SETUPMEMXFER Ok" : "Twain_XferReadyMulti : DAT_SETUPMEMXFER FAILED!");
    const bool asPointer = m_context.Params == nullptr || m_context.Params->TransferMemoryAsPointer;
    if (!m_buffer.reuseOrAllocate(GlobalSettings().TransferBufferSize, setup.Preferred, asPointer))
        return failPage(true, TWCC_LOWMEMORY);
    if (m_context.Progress != nullptr && m_info.ImageLength > 0)
        m_context.Progress->Factor = static_cast<double>(kFullPercentage) / m_info.ImageLength;
    StripPosition position;
    for (std::uint32_t strip = 0; strip < kMaxStripsPerPage; ++strip) {
        TW_IMAGEMEMXFER xfer{};
        bool retry = false;
        const TW_UINT16 rc = fetchStrip(setup.Preferred, asPointer, xfer, retry);
        if (retry)
            continue;
        if ((rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) && !acceptStrip(xfer, position))
            return m_outcome;
        switch (rc) {
        case TWRC_XFERDONE:
            m_context.Session.transferAnswered();
            if (m_delayImageInfo && !copyStoredStrips())
                return m_outcome;
            return pageDone();
        case TWRC_FAILURE:
            Trace("Twain_XferReadyMulti : TWRC_FAILURE");
            return failPage(true, m_stripCondition);
        case TWRC_CANCEL:
            return cancelPage(m_stripCondition);
        case TWRC_SUCCESS:
            Trace("Twain_XferReadyMulti : TWRC_SUCCESS or TWRC_XFERDONE end");
            reportProgress(xfer, position.lastPercentage);
            break;
        default:
            break;
        }
    }
    return failPage(true, TWCC_BUMMER);  // a page that never ends
}

TPageOutcome PageTransfer::failPage(bool raiseAbort, TW_UINT16 condition)
{
    // The source keeps the transfer pending (state 6): the page loop drops it.
    if (raiseAbort && m_context.Progress != nullptr)
        m_context.Progress->abort();
    m_outcome = {TPageEnd::Failed, condition};
    return m_outcome;
}

TPageOutcome PageTransfer::cancelPage(TW_UINT16 condition)
{
    Trace("Twain_XferReadyMulti : TWRC_CANCEL");
    m_context.Session.transferAnswered();
    m_outcome = {TPageEnd::Cancelled, condition};
    return m_outcome;
}

TW_UINT16 PageTransfer::fetchStrip(TW_UINT32 preferred, bool asPointer, TW_IMAGEMEMXFER& xfer, bool& retry)
{
    m_buffer.describe(xfer);
    m_context.ExceptionSeen = false;
    m_stripCondition = TWCC_SUCCESS;
    SourceCall(m_context, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
    const TW_UINT16 rc = m_context.LastReturnCode;
    Trace("Twain_XferReadyMulti : rc = ", rc);
    if (rc != TWRC_FAILURE)
        return rc;
    if (m_context.ExceptionSeen) {
        m_stripCondition = TWCC_BUMMER;
        return rc;
    }
    const TW_UINT16 conditionCode = QueryConditionCode(m_context);
    m_stripCondition = conditionCode;
    Trace("Twain_XferReadyMulti : condCode = ", conditionCode);
    if (conditionCode == TWCC_BADVALUE && m_buffer.size() != preferred) {
        Trace("Twain_XferReadyMulti : try to realloc");
        retry = m_buffer.allocate(preferred, preferred, asPointer);
        return rc;
    }
    if (feederTrouble(conditionCode)) {
        Trace("Twain_XferReadyMulti : cancelling");
        return TWRC_CANCEL;
    }
    return rc;
}

bool PageTransfer::acceptStrip(TW_IMAGEMEMXFER& xfer, StripPosition& position)
{
    const TW_UINT16 rc = m_context.LastReturnCode;
    Trace(rc == TWRC_SUCCESS ? "Twain_XferReadyMulti : TWRC_SUCCESS begin" : "Twain_XferReadyMulti : TWRC_XFERDONE begin");
    if (xfer.BytesWritten > m_buffer.size()) {
        rejectAnswer("more bytes written than the buffer holds");
        return false;
    }
    if (position.first) {
        position.firstRowOffset = xfer.YOffset;
        position.first = false;
    }
    if (xfer.YOffset < position.firstRowOffset) {
        rejectAnswer("a strip above the first one");
        return false;
    }
    // The page starts at row 0 whatever offset the source gives its first strip.
    xfer.YOffset -= position.firstRowOffset;
    if (!storeOrCopy(xfer, m_buffer.data())) {
        rejectAnswer("a strip that does not fit what was written");
        return false;
    }
    return true;
}

bool PageTransfer::storeOrCopy(const TW_IMAGEMEMXFER& strip, const std::uint8_t* data)
{
    if (!m_delayImageInfo)
        return CopyStrip(m_page, m_info, strip, data, strip.BytesWritten, m_context.NativePixelFormat,
                         m_context.ReceivedArea, m_unfilled);
    m_storeBytes += strip.BytesWritten;
    if (m_storeBytes > kMaxStripStoreBytes)
        return false;
    StoredStrip stored{strip, std::vector<std::uint8_t>(data, data + strip.BytesWritten)};
    m_store.push_back(std::move(stored));
    return true;
}

bool PageTransfer::copyStoredStrips()
{
    Trace("Twain_XferReadyMulti : get image info");
    m_delayImageInfo = false;
    if (!imageInfoStep() || m_delayImageInfo) {
        if (m_outcome.End != TPageEnd::Failed)
            m_outcome = {TPageEnd::Failed, TWCC_BUMMER};  // still no size after the page
        m_store.clear();
        m_page.Clear();
        return false;
    }
    for (std::size_t i = 0; i < m_store.size(); ++i) {
        Trace("Twain_XferReadyMulti : copy buffer ", i);
        const StoredStrip& stored = m_store[i];
        if (!CopyStrip(m_page, m_info, stored.header, stored.bytes.data(), stored.bytes.size(),
                       m_context.NativePixelFormat, m_context.ReceivedArea, m_unfilled)) {
            m_store.clear();
            rejectAnswer("a stored strip that does not fit the page");
            return false;
        }
    }
    m_store.clear();
    m_delayImageInfo = true;
    return true;
}

void PageTransfer::reportProgress(const TW_IMAGEMEMXFER& strip, int& lastPercentage)
{
    const imaging::ProgressRecord* progress = m_context.Progress;
    if (progress == nullptr || !progress->OnProgress || m_info.ImageLength <= 0)
        return;
    const std::uint64_t rows = std::uint64_t{strip.YOffset} + strip.Rows;
    const auto percentage = static_cast<int>(std::min<std::uint64_t>(
        rows * kFullPercentage / static_cast<std::uint64_t>(m_info.ImageLength), kFullPercentage));
    if (percentage == lastPercentage)
        return;
    lastPercentage = percentage;
    progress->report(percentage);
}

}  // namespace pagimo::twain::detail
