#pragma once
// The acquisition front of a page strip's I/O companion and the delivery of scanned pages into
// its page list.

#include "imaging/page_strip_io.h"
#include "twain/twain_context.h"

#include <cstdint>
#include <memory>

namespace pagimo::twain {

class TTwainParams;

// Which acquisition interface runs.
enum TAcquireApi : std::uint8_t {
    AcquireApiTwain = 0,
    AcquireApiWia = 1,
    AcquireApiCamera = 2,
    AcquireApiNone = 3,
};

class TAcquireParams {
public:
    TAcquireParams(imaging::TPageStripIO& owner, TTwainParams& twainParams);

    imaging::TPageStripIO& Owner() { return m_owner; }
    TTwainParams& TwainParams() { return m_twainParams; }

    std::uint8_t SelectedApi = AcquireApiNone;
    bool Aborting = false;
    // The window of the owner, handed to the source as parent (may be null).
    platform::Window* ParentWindow = nullptr;

    // SelectedApi, except that "none chosen" becomes TWAIN when sources are installed.
    std::uint8_t EffectiveApi();

    // Runs the effective interface. Multi-page: every page goes to `delivery`; otherwise the
    // image lands in `target`. Answers whether something was acquired.
    bool Acquire(bool multiPage, imaging::TPageBitmap* target, bool nativePixelFormat,
                 const imaging::TProgressEvent& onProgress, const TPageDelivery& delivery);

private:
    imaging::TPageStripIO& m_owner;
    TTwainParams& m_twainParams;
};

// The whole TWAIN acquisition of one operation (Twain_Acquire): opens the manager and the
// source, negotiates, enables, runs the modal loop, winds down. True when an image was
// acquired, or when settings only were asked for and the source accepted its close.
bool Twain_Acquire(TTwainParams& params, bool multiPage, imaging::TPageBitmap* target, bool nativePixelFormat,
                   platform::Window* parentWindow, imaging::ProgressRecord* progress, const TPageDelivery& delivery);

// The TWAIN side of a page strip's I/O companion: its parameter set, its acquisition front
// and the page delivery into its page list.
class TStripAcquisition {
public:
    explicit TStripAcquisition(imaging::TPageStripIO& io);
    ~TStripAcquisition();
    TStripAcquisition(const TStripAcquisition&) = delete;
    TStripAcquisition& operator=(const TStripAcquisition&) = delete;

    TTwainParams& TwainParams() { return *m_twainParams; }
    TAcquireParams& AcquireParams() { return *m_acquireParams; }
    imaging::TPageStripIO& IO() { return m_io; }

    // Acquires every page the source delivers into the page list: in front of the selected
    // page, or at the end with `append` (or without a selection). OnProgress(100) and
    // OnFinishWork fire at the end whatever happened; true when a page was transferred.
    bool Acquire(bool append);

    // Stores one delivered page at the insert position (unless OnAcquireBitmap handles it).
    void DeliverPage(imaging::TPageBitmap& bitmap, imaging::TImageParams*& pageParams, int resolutionX,
                     int resolutionY);

    int InsertPosition() const { return m_insertPosition; }

private:
    // AutoAdjustDPI: the page stretched to one resolution, with parameters to match.
    void storeEqualResolution(const imaging::TPageBitmap& bitmap, imaging::TImageParams& params, int resolutionX,
                              int resolutionY);

    imaging::TPageStripIO& m_io;
    std::unique_ptr<TTwainParams> m_twainParams;
    std::unique_ptr<TAcquireParams> m_acquireParams;
    int m_insertPosition = 0;
};

}  // namespace pagimo::twain
