#include "twain/acquire.h"

#include "platform/window_record.h"
#include "twain/capability.h"
#include "twain/equal_resolution.h"
#include "twain/trace.h"
#include "twain/twain_params.h"
#include "twain/twain_steps.h"

#include <algorithm>
#include <cstring>

namespace pagimo::twain {

namespace {

// The application identity of an acquisition carries the parameter set's texts.
void fillAcquisitionIdentity(TW_IDENTITY& identity, const TTwainParams& params)
{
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
    if (params.FileTransfer)
        return TransferMode::File;
    return params.BufferedTransfer ? TransferMode::Memory : TransferMode::Native;
}

// The proxy stays disabled while the modal loop runs, and is enabled again however it ends.
class DisabledProxy {
public:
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

void runEnabledSource(TwainContext& context, TTwainParams& params)
{
    Twain_SetCapabilities(context, params);
    if (!Twain_EnableSource(context))
        return;
    DisabledProxy disabled(context.Cache.ProxyWindow.get());
    Twain_ModalEventLoop(context);
}

}  // namespace

bool Twain_Acquire(TTwainParams& params, bool multiPage, imaging::TPageBitmap* target, bool nativePixelFormat,
                   platform::Window* parentWindow, imaging::ProgressRecord* progress, const TPageDelivery& delivery)
{
    params.RefreshSourceList();
    params.EnsureSourceCapabilities();
    TwainOperation operation(params.ManagerCache, &params);
    if (!operation.entered())
        return false;
    TwainContext& context = operation.context();
    context.MultiPage = multiPage;
    context.DeliverPage = delivery;
    context.PageBitmap = target;
    context.NativePixelFormat = nativePixelFormat;
    context.ParentWindow = parentWindow;
    context.Progress = progress;
    context.ModalInterface = true;
    context.SettingsOnly = params.SettingsOnly;
    Trace("Twain_Acquire");
    if (params.MinimalNegotiation)
        params.FileTransfer = true;
    context.Mode = requestedMode(params);
    fillAcquisitionIdentity(context.AppIdentity, params);

    if (operation.openSource())
        runEnabledSource(context, params);
    Twain_DisableSource(context);
    Twain_CloseSource(context);
    if (!multiPage && target != nullptr && target->PixelFormat() == imaging::pf1g && context.Invert1Bit)
        target->InvertBits();
    const bool result = context.Acquired || (context.CloseAccepted && context.SettingsOnly);
    Trace("Twain_Acquire : end");
    return result;
}

TAcquireParams::TAcquireParams(imaging::TPageStripIO& owner, TTwainParams& twainParams)
    : m_owner(owner), m_twainParams(twainParams)
{
}

std::uint8_t TAcquireParams::EffectiveApi()
{
    if (SelectedApi == AcquireApiNone && m_twainParams.SourceCount() > 0)
        return AcquireApiTwain;
    return SelectedApi;
}

bool TAcquireParams::Acquire(bool multiPage, imaging::TPageBitmap* target, bool nativePixelFormat,
                             const imaging::TProgressEvent& onProgress, const TPageDelivery& delivery)
{
    Aborting = false;
    if (EffectiveApi() != AcquireApiTwain)
        return false;  // the other interfaces are not part of this system
    imaging::ProgressRecord progress;
    progress.OnProgress = onProgress;
    progress.Sender = &m_owner;
    progress.Aborting = &Aborting;
    if (!multiPage) {
        m_twainParams.LastConditionCode = 0;
        m_twainParams.LastConditionText.clear();
    }
    const bool result =
        Twain_Acquire(m_twainParams, multiPage, target, nativePixelFormat, ParentWindow, &progress, delivery);
    if (ParentWindow != nullptr)
        ParentWindow->activate();
    return result;
}

TStripAcquisition::TStripAcquisition(imaging::TPageStripIO& io)
    : m_io(io),
      m_twainParams(std::make_unique<TTwainParams>(true)),
      m_acquireParams(std::make_unique<TAcquireParams>(io, *m_twainParams))
{
    m_twainParams->OnSelectTwain = [this] { m_acquireParams->SelectedApi = AcquireApiTwain; };
}

TStripAcquisition::~TStripAcquisition() = default;

bool TStripAcquisition::Acquire(bool append)
{
    bool result = false;
    try {
        m_io.Aborting = false;
        imaging::TPageList* strip = m_io.AttachedStrip();
        const bool atEnd = append || strip == nullptr || strip->SelectedIndex() < 0;
        m_insertPosition = atEnd ? m_io.Pages().PageCount() : strip->SelectedIndex();
        result = m_acquireParams->Acquire(
            true, nullptr, m_io.NativePixelFormat, m_io.OnProgress,
            [this](imaging::TPageBitmap& bitmap, imaging::TImageParams*& pageParams, int resolutionX, int resolutionY) {
                DeliverPage(bitmap, pageParams, resolutionX, resolutionY);
            });
        if (strip != nullptr && strip->OnChange)
            strip->OnChange();
    } catch (...) {
        result = false;  // pages stored before the failure stay in the list
    }
    m_io.SignalFinishWork();
    return result;
}

void TStripAcquisition::DeliverPage(imaging::TPageBitmap& bitmap, imaging::TImageParams*& pageParams,
                                    int resolutionX, int resolutionY)
{
    if (m_io.OnAcquireBitmap) {
        bool handled = false;
        m_io.OnAcquireBitmap(&m_io, bitmap, resolutionX, resolutionY, handled);
        if (handled)
            return;
    }
    imaging::TPageList& pages = m_io.Pages();
    m_insertPosition = std::clamp(m_insertPosition, 0, pages.PageCount());
    pages.InsertPage(m_insertPosition);
    imaging::TImageParams& params = pages.PageParams(m_insertPosition);
    pageParams = &params;
    if (resolutionX != 0 && resolutionY != 0) {
        params.DpiX = resolutionX;
        params.DpiY = resolutionY;
    }
    if (m_io.AutoAdjustDPI && resolutionX > 0 && resolutionY > 0 && resolutionX != resolutionY) {
        storeEqualResolution(bitmap, params, resolutionX, resolutionY);
        pageParams = nullptr;  // complete already: the transfer loop's figures are those of the scan
    } else {
        // The transfer loop frees its bitmap right after, so the pixels move into the list.
        pages.SetPageBitmap(m_insertPosition, std::move(bitmap));
    }
    if (m_io.OnAfterAcquireBitmap)
        m_io.OnAfterAcquireBitmap(&m_io, m_insertPosition);
    ++m_insertPosition;
}

void TStripAcquisition::storeEqualResolution(const imaging::TPageBitmap& bitmap, imaging::TImageParams& params,
                                             int resolutionX, int resolutionY)
{
    imaging::TPageBitmap copy = EqualResolutionCopy(bitmap, resolutionX, resolutionY, m_io.FilteredAdjustDPI);
    const bool bilevel = copy.PixelFormat() == imaging::pf1g;
    params.DpiX = params.DpiY = std::max(resolutionX, resolutionY);
    params.Width = params.OriginalWidth = copy.Width();
    params.Height = params.OriginalHeight = copy.Height();
    params.BitsPerSample = bilevel ? 1 : 8;
    params.SamplesPerPixel = bilevel ? 1 : 3;
    params.ColorMap.clear();
    params.ColorMapCount = 0;
    m_io.Pages().SetPageBitmap(m_insertPosition, std::move(copy));
}

}  // namespace pagimo::twain
