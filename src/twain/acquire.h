#pragma once
// The acquisition front of a page strip's I/O companion and the delivery of scanned pages into
// its page list.

#include "imaging/page_strip_io.h"
#include "twain/acquire_outcome.h"
#include "twain/twain_context.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace pagimo::platform {
class MessageQueue;
}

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
    // image lands in `target`. Answers whether something was acquired; `outcome` (optional)
    // says how it ended; `stopRequested` (optional, set from any thread) ends the batch.
    bool Acquire(bool multiPage, imaging::TPageBitmap* target, bool nativePixelFormat,
                 const imaging::TProgressEvent& onProgress, const TPageDelivery& delivery,
                 TAcquireOutcome* outcome = nullptr, const std::atomic<bool>* stopRequested = nullptr);

private:
    imaging::TPageStripIO& m_owner;
    TTwainParams& m_twainParams;
};

// The whole TWAIN acquisition of one operation (Twain_Acquire): opens the manager and the
// source, negotiates, enables, runs the modal loop, winds down. True when an image was
// acquired, or when settings only were asked for and the source accepted its close.
// `outcome` (optional) receives how it ended; `stopRequested` (optional) is read between
// pages and while waiting for the source.
bool Twain_Acquire(TTwainParams& params, bool multiPage, imaging::TPageBitmap* target, bool nativePixelFormat,
                   platform::Window* parentWindow, imaging::ProgressRecord* progress, const TPageDelivery& delivery,
                   TAcquireOutcome* outcome = nullptr, const std::atomic<bool>* stopRequested = nullptr);

// The TWAIN side of a page strip's I/O companion: its parameter set, its acquisition front
// and the page delivery into its page list (or to a page sink).
//
// Acquire may run on a thread of its own (a scan thread with its own message queue) while the
// window thread goes on: the source's notifications then reach the scan thread, and only the
// scan thread's windows are disabled while the source is enabled. OnProgress, OnAcquireBitmap,
// OnAfterAcquireBitmap, OnFinishWork and the page sink are then called on the scan thread.
// While it runs, other threads leave this object, its parameter set and its page list alone,
// except for RequestStop; any other TWAIN operation started meanwhile fails at once.
class TStripAcquisition {
public:
    using TPageSink = std::function<void(imaging::TPageBitmap&& page, imaging::TImageParams&& params)>;

    explicit TStripAcquisition(imaging::TPageStripIO& io);
    ~TStripAcquisition();
    TStripAcquisition(const TStripAcquisition&) = delete;
    TStripAcquisition& operator=(const TStripAcquisition&) = delete;

    TTwainParams& TwainParams() { return *m_twainParams; }
    TAcquireParams& AcquireParams() { return *m_acquireParams; }
    imaging::TPageStripIO& IO() { return m_io; }

    // Acquires every page the source delivers into the page list: in front of the selected
    // page, or at the end with `append` (or without a selection); with a page sink, into the
    // sink, and neither the page list nor the companion's abort flag is touched. OnProgress(100)
    // and OnFinishWork fire at the end whatever happened; true when a page was transferred.
    // LastOutcome says how it ended.
    bool Acquire(bool append);

    // Any thread: the batch ends after the page in hand, through the source's cancel path;
    // the pages already delivered stay. A request made before Acquire starts stops that
    // acquisition at its first chance; Acquire forgets the request when it returns.
    void RequestStop();

    // With a sink, each page goes to it with its complete parameters (as the page list would
    // have them) instead of into the page list; OnAcquireBitmap still sees the page first,
    // OnAfterAcquireBitmap does not fire (the page has no index). Set before Acquire.
    void SetPageSink(TPageSink sink) { m_sink = std::move(sink); }

    // How the last Acquire ended; read it once Acquire has returned (on the scan thread, or
    // after joining it).
    const TAcquireOutcome& LastOutcome() const { return m_outcome; }

    // Stores one delivered page at the insert position, or hands it to the sink (unless
    // OnAcquireBitmap handles it). `params` are those the scan gives the page.
    void DeliverPage(imaging::TPageBitmap& bitmap, imaging::TImageParams& params);

    int InsertPosition() const { return m_insertPosition; }

private:
    bool acquirePages(bool append);
    // Wakes the scan thread's loop so that it sees a stop request while it waits.
    void wakeScanThread();

    imaging::TPageStripIO& m_io;
    std::unique_ptr<TTwainParams> m_twainParams;
    std::unique_ptr<TAcquireParams> m_acquireParams;
    int m_insertPosition = 0;
    TPageSink m_sink;
    TAcquireOutcome m_outcome;
    std::atomic<bool> m_stopRequested = false;
    std::mutex m_scanQueueMutex;
    std::shared_ptr<platform::MessageQueue> m_scanQueue;  // while Acquire runs
};

}  // namespace pagimo::twain
