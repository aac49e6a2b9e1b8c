/*
 * Runs one TWAIN acquisition and routes the scanned pages either into a page strip's list or into
 * a sink. TStripAcquisition::Acquire stores the calling thread's message queue so that RequestStop
 * can wake it, then calls TAcquireParams::Acquire. That call checks the effective interface and
 * builds a progress record before calling Twain_Acquire. acquireInOperation fills the operation's
 * context, opens and enables the source, runs the modal loop, then disables and closes the source
 * whether or not it opened. Every page the loop hands over comes back through DeliverPage, which
 * advances m_insertPosition so that a batch lands in order. OutcomeRecorder's destructor turns the
 * context's state into the outcome when the acquisition leaves, whether it returns or throws.
 */
#include "twain/acquire.h"

#include "platform/message_queue.h"
#include "platform/window_record.h"
#include "twain/capability.h"
#include "twain/equal_resolution.h"
#include "twain/trace.h"
#include "twain/twain_params.h"
#include "twain/twain_steps.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

namespace pagimo::twain {

namespace {

// The application identity of an acquisition carries the parameter set's texts.
void fillAcquisitionIdentity(TW_IDENTITY& identity, const TTwainParams& params)
{
    // The defaults come first, so any identity field that the parameter set does not overwrite
    // keeps its default value.
    FillDefaultAppIdentity(identity);
    CopyIdentityText(identity.Version.Info, params.IdentityInfo);
    CopyIdentityText(identity.Manufacturer, params.IdentityManufacturer);
    CopyIdentityText(identity.ProductFamily, params.IdentityProductFamily);
    CopyIdentityText(identity.ProductName, params.IdentityProductName);
    identity.Version.Language = static_cast<TW_UINT16>(params.IdentityLanguage);
    identity.Version.Country = static_cast<TW_UINT16>(params.IdentityCountry);
}

TransferMode requestedMode(const TTwainParams& params)
{
    // File transfer wins over buffered transfer: with both flags set the mode is File, and with
    // neither set it is Native.
    if (params.FileTransfer)
        return TransferMode::File;
    return params.BufferedTransfer ? TransferMode::Memory : TransferMode::Native;
}

// The proxy stays disabled while the modal loop runs, and is enabled again however it ends.
class DisabledProxy {
public:
    // A null proxy disables nothing and re-enables nothing.
    explicit DisabledProxy(platform::Window* proxy) : m_proxy(proxy)
    {
        if (m_proxy != nullptr)
            m_proxy->setEnabled(false);
    }
    ~DisabledProxy()
    {
        if (m_proxy != nullptr)
            m_proxy->setEnabled(true);
    }
    DisabledProxy(const DisabledProxy&) = delete;
    DisabledProxy& operator=(const DisabledProxy&) = delete;

private:
    platform::Window* m_proxy;
};

// Nothing when the source could not be enabled.
std::optional<TLoopEnd> runEnabledSource(TwainContext& context, TTwainParams& params)
{
    // Capabilities are negotiated before the enable, and the result of that negotiation is not
    // checked here.
    Twain_SetCapabilities(context, params);
    // A failed enable returns nullopt, so OutcomeRecorder reports NotStarted and takes its
    // condition from the context.
    if (!Twain_EnableSource(context))
        return std::nullopt;
    // The proxy is disabled only after the enable succeeds, and its destructor re-enables it when
    // the loop returns or throws.
    DisabledProxy disabled(context.Cache.ProxyWindow.get());
    return Twain_ModalEventLoop(context);
}

// Fills the outcome from the context when the acquisition leaves, also by an exception (which
// counts as a fault: the batch did not end the way the source meant).
class OutcomeRecorder {
public:
    OutcomeRecorder(const TwainContext& context, TAcquireOutcome& outcome) : m_context(context), m_outcome(outcome) {}
    ~OutcomeRecorder()
    {
        TW_UINT16 condition = TWCC_SUCCESS;
        const std::optional<TBatchOutcome>& batch = m_context.Batch;
        // The count is compared with the one taken at construction, so an exception already in
        // flight when the recorder was built does not count as a fault.
        if (std::uncaught_exceptions() > m_exceptionsBefore) {
            m_outcome.End = TAcquireEnd::DeviceFault;
            condition = TWCC_BUMMER;
        } else if (!Loop) {
            m_outcome.End = TAcquireEnd::NotStarted;
            condition = m_context.LastCondition;
        } else if (batch && (batch->End == TBatchEnd::Failed || batch->Condition != TWCC_SUCCESS)) {
            m_outcome.End = TAcquireEnd::DeviceFault;  // a cancel with a condition is the feeder's
            condition = batch->Condition;
        } else if (*Loop == TLoopEnd::Stopped || (batch && batch->End == TBatchEnd::Stopped)) {
            m_outcome.End = TAcquireEnd::Stopped;
        } else {
            m_outcome.End = TAcquireEnd::Complete;
        }
        m_outcome.Pages = m_context.PagesDelivered;
        m_outcome.DialogNotShown = m_context.DialogWithheld;
        // The source closed itself before any transfer while its dialog was up.
        m_outcome.DialogCancelled = m_outcome.End == TAcquireEnd::Complete && m_context.ClosedBeforeTransfer &&
                                    m_context.UserInterface.ShowUI != 0;
        m_outcome.ConditionCode = condition;
        // A message is looked up only for a real condition; a Complete or Stopped end leaves the
        // text empty and the code 0.
        m_outcome.ConditionText = condition != TWCC_SUCCESS ? ConditionMessage(condition) : std::string();
    }
    OutcomeRecorder(const OutcomeRecorder&) = delete;
    OutcomeRecorder& operator=(const OutcomeRecorder&) = delete;

    // acquireInOperation sets this only after openSource succeeds, so a failed open also reads as
    // NotStarted.
    std::optional<TLoopEnd> Loop;  // how the modal loop ended; nothing when never enabled

private:
    const TwainContext& m_context;
    TAcquireOutcome& m_outcome;
    // The count is taken when the recorder is constructed.
    int m_exceptionsBefore = std::uncaught_exceptions();
};

bool acquireInOperation(TTwainParams& params, bool multiPage, imaging::TPageBitmap* target, bool nativePixelFormat,
                        platform::Window* parentWindow, imaging::ProgressRecord* progress,
                        const TPageDelivery& delivery, TAcquireOutcome& outcome,
                        const std::atomic<bool>* stopRequested)
{
    // If the operation cannot be entered, the function returns before any recorder exists, so the
    // caller sees this default: NotStarted with 0 pages.
    outcome = TAcquireOutcome{};
    params.RefreshSourceList();
    params.EnsureSourceCapabilities();
    TwainOperation operation(params.ManagerCache, &params);
    if (!operation.entered())
        return false;
    TwainContext& context = operation.context();
    // The recorder is declared after the operation, so it is destroyed first and still reads a
    // live context.
    OutcomeRecorder recorder(context, outcome);
    context.MultiPage = multiPage;
    context.DeliverPage = delivery;
    context.PageBitmap = target;
    context.NativePixelFormat = nativePixelFormat;
    context.ParentWindow = parentWindow;
    context.Progress = progress;
    context.StopRequested = stopRequested;
    context.ModalInterface = true;
    context.SettingsOnly = params.SettingsOnly;
    Trace("Twain_Acquire");
    // This writes into the caller's parameter set, so the forced file transfer stays set after
    // this call returns.
    if (params.MinimalNegotiation)
        params.FileTransfer = true;
    context.Mode = requestedMode(params);
    fillAcquisitionIdentity(context.AppIdentity, params);

    if (operation.openSource())
        recorder.Loop = runEnabledSource(context, params);
    // Disable and close run even when the open failed.
    Twain_DisableSource(context);
    Twain_CloseSource(context);
    // Bits are inverted only for a single-page 1-bit target whose context asks for it.
    if (!multiPage && target != nullptr && target->PixelFormat() == imaging::pf1g && context.Invert1Bit)
        target->InvertBits();
    // Example: with 0 pages transferred, SettingsOnly set and the close accepted, the result is
    // still true.
    const bool result = context.PagesTransferred > 0 || (context.CloseAccepted && context.SettingsOnly);
    Trace("Twain_Acquire : end");
    return result;
}

// AutoAdjustDPI: the page stretched to one resolution, with parameters to match.
imaging::TPageBitmap equalResolution(const imaging::TPageBitmap& bitmap, imaging::TImageParams& params, bool filtered)
{
    // The copy is made from the original resolutions, before params is rewritten below.
    imaging::TPageBitmap copy = EqualResolutionCopy(bitmap, params.DpiX, params.DpiY, filtered);
    const bool bilevel = copy.PixelFormat() == imaging::pf1g;
    // Both resolutions become the larger one: 200 by 100 becomes 200 by 200.
    params.DpiX = params.DpiY = std::max(params.DpiX, params.DpiY);
    params.Width = params.OriginalWidth = copy.Width();
    params.Height = params.OriginalHeight = copy.Height();
    // A bilevel copy is described as 1 bit with 1 sample, anything else as 8 bits with 3 samples,
    // and the colour map is dropped.
    params.BitsPerSample = bilevel ? 1 : 8;
    params.SamplesPerPixel = bilevel ? 1 : 3;
    params.ColorMap.clear();
    params.ColorMapCount = 0;
    return copy;
}

// Windows of another thread are the toolkit's, on that thread.
void activateOwnWindow(platform::Window* window)
{
    // Only a window owned by the calling thread is activated.
    if (window != nullptr && window->ownedByCurrentThread())
        window->activate();
}

}  // namespace

bool Twain_Acquire(TTwainParams& params, bool multiPage, imaging::TPageBitmap* target, bool nativePixelFormat,
                   platform::Window* parentWindow, imaging::ProgressRecord* progress, const TPageDelivery& delivery,
                   TAcquireOutcome* outcome, const std::atomic<bool>* stopRequested)
{
    // The local outcome lets acquireInOperation always write through a reference when the caller
    // passes null.
    TAcquireOutcome ignored;
    return acquireInOperation(params, multiPage, target, nativePixelFormat, parentWindow, progress, delivery,
                              outcome != nullptr ? *outcome : ignored, stopRequested);
}

TAcquireParams::TAcquireParams(imaging::TPageStripIO& owner, TTwainParams& twainParams)
    : m_owner(owner), m_twainParams(twainParams)
{
}

std::uint8_t TAcquireParams::EffectiveApi()
{
    // Example: with nothing selected and two sources installed, TWAIN runs; with no sources, the
    // result stays None and Acquire returns false.
    if (SelectedApi == AcquireApiNone && m_twainParams.SourceCount() > 0)
        return AcquireApiTwain;
    return SelectedApi;
}

bool TAcquireParams::Acquire(bool multiPage, imaging::TPageBitmap* target, bool nativePixelFormat,
                             const imaging::TProgressEvent& onProgress, const TPageDelivery& delivery,
                             TAcquireOutcome* outcome, const std::atomic<bool>* stopRequested)
{
    // progress.Aborting points at this flag, so it is cleared before each run.
    Aborting = false;
    if (outcome != nullptr)
        *outcome = TAcquireOutcome{};
    // The outcome has already been reset, so the caller sees NotStarted here.
    if (EffectiveApi() != AcquireApiTwain)
        return false;  // the other interfaces are not part of this system
    imaging::ProgressRecord progress;
    progress.OnProgress = onProgress;
    progress.Sender = &m_owner;
    progress.Aborting = &Aborting;
    // Only a single-page acquisition clears the stored last condition.
    if (!multiPage) {
        m_twainParams.LastConditionCode = 0;
        m_twainParams.LastConditionText.clear();
    }
    const bool result = Twain_Acquire(m_twainParams, multiPage, target, nativePixelFormat, ParentWindow, &progress,
                                      delivery, outcome, stopRequested);
    // The parent window is activated after the acquisition has returned, whatever the result.
    activateOwnWindow(ParentWindow);
    return result;
}

// m_twainParams is declared before m_acquireParams, so it already exists when m_acquireParams
// binds a reference to it.
TStripAcquisition::TStripAcquisition(imaging::TPageStripIO& io)
    : m_io(io),
      m_twainParams(std::make_unique<TTwainParams>(true)),
      m_acquireParams(std::make_unique<TAcquireParams>(io, *m_twainParams))
{
    // The callback captures this, and the object owns both parameter objects, so the callback
    // cannot outlive the object it touches.
    m_twainParams->OnSelectTwain = [this] { m_acquireParams->SelectedApi = AcquireApiTwain; };
}

TStripAcquisition::~TStripAcquisition() = default;

bool TStripAcquisition::Acquire(bool append)
{
    {
        std::lock_guard lock(m_scanQueueMutex);
        // The queue is stored under the mutex because RequestStop may read it from another thread.
        m_scanQueue = platform::MessageQueue::forCurrentThread();
    }
    m_outcome = TAcquireOutcome{};
    bool result = false;
    try {
        result = acquirePages(append);
    } catch (...) {
        result = false;  // pages stored before the failure stay in the list
        m_outcome.End = TAcquireEnd::DeviceFault;
        m_outcome.ConditionCode = TWCC_BUMMER;
        m_outcome.ConditionText = ConditionMessage(TWCC_BUMMER);
    }
    {
        std::lock_guard lock(m_scanQueueMutex);
        // Once the queue is cleared, a later RequestStop only sets the flag and posts nothing.
        m_scanQueue.reset();
    }
    // The stop request is forgotten here, so it cannot end the next Acquire.
    m_stopRequested = false;
    // Finish is signalled after both a normal return and a caught exception.
    m_io.SignalFinishWork();
    return result;
}

bool TStripAcquisition::acquirePages(bool append)
{
    // With a sink the page list and the companion's abort flag belong to the window thread:
    // not a glance at them from here.
    imaging::TPageList* strip = m_sink ? nullptr : m_io.AttachedStrip();
    if (!m_sink) {
        m_io.Aborting = false;
        // Example: with selected index 2 and append false, pages go in at 2; with no selection
        // (-1), they go at PageCount.
        const bool atEnd = append || strip == nullptr || strip->SelectedIndex() < 0;
        m_insertPosition = atEnd ? m_io.Pages().PageCount() : strip->SelectedIndex();
    }
    // The call is multi-page with a null target, so every page arrives through the lambda into
    // DeliverPage.
    const bool result = m_acquireParams->Acquire(
        true, nullptr, m_io.NativePixelFormat, m_io.OnProgress,
        [this](imaging::TPageBitmap& bitmap, imaging::TImageParams& params) { DeliverPage(bitmap, params); },
        &m_outcome, &m_stopRequested);
    // strip is null whenever a sink is set, so OnChange fires only for the page-list path.
    if (strip != nullptr && strip->OnChange)
        strip->OnChange();
    return result;
}

void TStripAcquisition::RequestStop()
{
    m_stopRequested = true;
    wakeScanThread();
}

void TStripAcquisition::wakeScanThread()
{
    std::lock_guard lock(m_scanQueueMutex);
    // Outside Acquire there is no queue, so only the flag is set.
    if (m_scanQueue)
        m_scanQueue->post(nullptr, PAGIMO_WM_NULL);
}

void TStripAcquisition::DeliverPage(imaging::TPageBitmap& bitmap, imaging::TImageParams& params)
{
    // A page the handler marks as handled is neither stored nor sent to the sink, and the insert
    // position does not move.
    if (m_io.OnAcquireBitmap) {
        bool handled = false;
        m_io.OnAcquireBitmap(&m_io, bitmap, params.DpiX, params.DpiY, handled);
        if (handled)
            return;
    }
    const int resolutionX = params.DpiX;
    const int resolutionY = params.DpiY;
    // Example: 300 by 150 is equalized; a resolution of 0 or two equal resolutions skip the step.
    if (m_io.AutoAdjustDPI && resolutionX > 0 && resolutionY > 0 && resolutionX != resolutionY)
        bitmap = equalResolution(bitmap, params, m_io.FilteredAdjustDPI);
    if (m_sink) {
        m_sink(std::move(bitmap), std::move(params));
        return;
    }
    imaging::TPageList& pages = m_io.Pages();
    // The clamp keeps the index in 0..PageCount: a position of 7 with 5 pages becomes 5, which
    // appends.
    m_insertPosition = std::clamp(m_insertPosition, 0, pages.PageCount());
    pages.InsertPage(m_insertPosition);
    // The empty slot is inserted first, then receives the parameters and the pixels.
    pages.PageParams(m_insertPosition) = std::move(params);
    // The transfer loop frees its bitmap right after, so the pixels move into the list.
    pages.SetPageBitmap(m_insertPosition, std::move(bitmap));
    if (m_io.OnAfterAcquireBitmap)
        m_io.OnAfterAcquireBitmap(&m_io, m_insertPosition);
    // The next page of the batch goes after this one.
    ++m_insertPosition;
}

}  // namespace pagimo::twain
