#pragma once
// The transfer of one page in any of the three modes; the inner piece of Twain_XferReadyMulti
// and Twain_XferReady. Not part of the layer's interface.

#include "twain/transfer_outcome.h"
#include "twain/twain_context.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::twain::detail {

class TransferBuffer;

// The rows of a page allocated without its white fill. A row turns white where no strip writes
// it when the first strip reaches it; rows no strip reached turn white at the end. The page's
// bytes come out as if it had been filled white before the strips were copied.
class UnfilledRows {
public:
    void reset(std::int32_t height) { m_filled.assign(static_cast<std::size_t>(std::max(height, 0)), 0); }
    // Before `columns` pixels from column `x` of `row` are written.
    void prepare(imaging::TPageBitmap& bitmap, std::int32_t row, std::uint32_t x, std::uint32_t columns);
    // Rows no strip reached; the rows count as filled afterwards.
    void whitenRest(imaging::TPageBitmap& bitmap);

private:
    std::vector<std::uint8_t> m_filled;  // one flag a row
};

// CopyBuffer into a page allocated without its white fill.
bool CopyStrip(imaging::TPageBitmap& bitmap, const TW_IMAGEINFO& info, const TW_IMAGEMEMXFER& strip,
               const std::uint8_t* data, std::size_t dataSize, bool nativePixelFormat, TReceivedArea& area,
               UnfilledRows& unfilled);

class PageTransfer {
public:
    // `buffer` is the memory-transfer buffer, kept from page to page of a batch.
    PageTransfer(TwainContext& context, TransferBuffer& buffer) : m_context(context), m_buffer(buffer) {}

    // DAT_IMAGEINFO; picks the mode and creates the page bitmap (unless the size comes later).
    // False when the page cannot be had: outcome() then says why.
    bool imageInfoStep();
    // The page in the context's current mode. Moves the session to state 7 when the source
    // answers with the image or a cancel; MSG_ENDXFER is the page loop's.
    TPageOutcome transfer();

    bool delayImageInfo() const { return m_delayImageInfo; }
    const TW_IMAGEINFO& info() const { return m_info; }
    imaging::TPageBitmap& page() { return m_page; }
    const TPageOutcome& outcome() const { return m_outcome; }

private:
    struct StripPosition {
        bool first = true;
        TW_UINT32 firstRowOffset = 0;
        int lastPercentage = -1;
    };
    struct StoredStrip {
        TW_IMAGEMEMXFER header;
        std::vector<std::uint8_t> bytes;
    };

    TPageOutcome memoryTransfer();
    TW_UINT16 fetchStrip(TW_UINT32 preferred, bool asPointer, TW_IMAGEMEMXFER& xfer, bool& retry);
    bool acceptStrip(TW_IMAGEMEMXFER& xfer, StripPosition& position);
    TPageOutcome pageDone();
    // A failed transfer (with this condition): the page is dropped and the batch ends; after a
    // failed strip the acquisition front is told to abort as well.
    TPageOutcome failPage(bool raiseAbort, TW_UINT16 condition);
    // The source cancelled the page (a feeder fault gives a condition): dropped, the batch ends.
    TPageOutcome cancelPage(TW_UINT16 condition);
    TPageOutcome nativeTransfer();
    TPageOutcome fileTransfer();
    TPageOutcome fileAnswer(const std::string& fileName);
    TPageOutcome otherAnswer();
    // What the source handed back cannot be used: the page is dropped and the batch ends.
    TPageOutcome rejectAnswer(const char* what);
    bool storeOrCopy(const TW_IMAGEMEMXFER& strip, const std::uint8_t* data);
    bool copyStoredStrips();
    void reportProgress(const TW_IMAGEMEMXFER& strip, int& lastPercentage);
    bool importDib(TW_HANDLE handle);
    bool loadFile(const std::string& fileName);

    TwainContext& m_context;
    TransferBuffer& m_buffer;
    TW_IMAGEINFO m_info{};
    bool m_delayImageInfo = false;
    TPageOutcome m_outcome;
    TW_UINT16 m_stripCondition = TWCC_SUCCESS;  // of the last strip that failed
    imaging::TPageBitmap m_page;
    UnfilledRows m_unfilled;  // memory transfers only: other modes fill the page at once
    std::vector<StoredStrip> m_store;
    std::uint64_t m_storeBytes = 0;
};

}  // namespace pagimo::twain::detail
