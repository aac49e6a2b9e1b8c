#pragma once
// The transfer of one page in any of the three modes; the inner piece of Twain_XferReadyMulti
// and Twain_XferReady. Not part of the layer's interface.

#include "twain/twain_context.h"

#include <cstdint>
#include <vector>

namespace pagimo::twain::detail {

class TransferBuffer;

class PageTransfer {
public:
    explicit PageTransfer(TwainContext& context) : m_context(context) {}

    // DAT_IMAGEINFO; picks the mode and creates the page bitmap (unless the size comes later).
    bool imageInfoStep();
    // The page in the context's current mode.
    void transfer();

    bool delayImageInfo() const { return m_delayImageInfo; }
    const TW_IMAGEINFO& info() const { return m_info; }
    imaging::TPageBitmap& page() { return m_page; }
    // The page arrived whole and well-formed.
    bool complete() const { return m_complete; }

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

    void memoryTransfer();
    TW_UINT16 fetchStrip(TransferBuffer& buffer, TW_UINT32 preferred, bool asPointer, TW_IMAGEMEMXFER& xfer,
                         bool& retry);
    bool acceptStrip(TW_IMAGEMEMXFER& xfer, const TransferBuffer& buffer, StripPosition& position);
    // A failed transfer: the page is dropped and the batch ends; after a failed strip the
    // acquisition front is told to abort as well.
    void failPage(bool raiseAbort);
    // The source cancelled the page (or the feeder failed): dropped, and the batch ends.
    void cancelPage();
    void nativeTransfer();
    void fileTransfer();
    // What the source handed back cannot be used: the page is dropped and the batch ends.
    void rejectAnswer(const char* what);
    bool storeOrCopy(const TW_IMAGEMEMXFER& strip, const std::uint8_t* data);
    bool copyStoredStrips();
    void reportProgress(const TW_IMAGEMEMXFER& strip, int& lastPercentage);
    bool importDib(TW_HANDLE handle);
    bool loadFile(const std::string& fileName);

    TwainContext& m_context;
    TW_IMAGEINFO m_info{};
    bool m_delayImageInfo = false;
    bool m_complete = false;
    imaging::TPageBitmap m_page;
    std::vector<StoredStrip> m_store;
    std::uint64_t m_storeBytes = 0;
};

}  // namespace pagimo::twain::detail
