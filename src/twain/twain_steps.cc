/*
 * Carries out the steps of one TWAIN operation on a TwainContext, leaving every state change to
 * context.Session while preparing the records it sends (window handle, source identity,
 * user-interface record) and tracing each outcome. The library, entry point and proxy window live
 * in the shared manager cache, so they can outlive one operation. TwainOperation's constructor
 * claims the global busy mark, its openManager and openSource climb the states, and its destructor
 * winds down from whatever state was left, keeping or releasing the cached pieces according to
 * ReleaseManagerAfterUse.
 */
#include "twain/twain_steps.h"

#include "platform/global_memory.h"
#include "platform/shared_library.h"
#include "platform/window_record.h"
#include "twain/dsm_loader.h"
#include "twain/global_settings.h"
#include "twain/trace.h"
#include "twain/twain_params.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pagimo::twain {

namespace {

// A manager that never says "end of list" still ends the walk.
constexpr int kMaxSourcesWalked = 4096;

// strnlen bounded by kStr32Size keeps the view inside the field even when the manager left the
// name unterminated.
std::string_view productName(const TW_IDENTITY& identity)
{
    return std::string_view(identity.ProductName, strnlen(identity.ProductName, kStr32Size));
}

const char* okOrFailed(bool ok)
{
    return ok ? " : Ok" : " : FAILED!";
}

TW_BOOL twainBool(bool value)
{
    return value ? kTwainTrue : kTwainFalse;
}

PagimoWindow* proxyHandle(TwainContext& context)
{
    return context.Cache.ProxyWindow ? context.Cache.ProxyWindow->handle() : nullptr;
}

// Walks the manager's list for the source named `name`; answers the last record read.
TW_IDENTITY findSource(TwainContext& context, std::string_view name)
{
    TW_IDENTITY record{};
    bool more = ManagerCall(context, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &record);
    for (int walked = 0; more && walked < kMaxSourcesWalked; ++walked) {
        // The comparison is exact and case-sensitive against the product name as the manager
        // reported it.
        if (productName(record) == name)
            break;
        record = TW_IDENTITY{};
        more = ManagerCall(context, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &record);
    }
    // When no name matches, the answer is whatever the last MSG_GETNEXT left in the cleared
    // record, and Twain_OpenSource still hands it to openSource.
    return record;
}

// The active window when the calling thread owns it: a window of another thread must not be
// touched from here.
platform::Window* ownActiveWindow()
{
    platform::Window* active = platform::activeWindow();
    return active != nullptr && active->ownedByCurrentThread() ? active : nullptr;
}

bool windowAlive(const platform::Window* window)
{
    // The pointer is looked up in the current window list rather than used directly, so a window
    // destroyed meanwhile is never activated.
    const std::vector<platform::Window*> windows = platform::allWindows();
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

}  // namespace

bool Twain_LoadSourceManager(TwainContext& context)
{
    Trace("Twain_LoadSourceManager");
    if (context.state() >= TwainState::ManagerLoaded) {
        Trace("Twain_LoadSourceManager : already loaded");
        return true;
    }
    TManagerCache& cache = context.Cache;
    // A library kept in the cache by an earlier operation is reused, so only this session has to
    // learn the entry point.
    if (cache.Library && cache.Entry != nullptr) {
        Trace("Twain_LoadSourceManager : already loaded");
    } else {
        std::string reason;
        if (LoadDsmLibrary(DsmLibraryPath(), cache.Library, cache.Entry, &reason))
            Trace("Twain_LoadSourceManager : Load OK");
        else
            Trace("Twain_LoadSourceManager : not loaded, ", reason);
    }
    return context.Session.managerLoaded(cache.Entry);
}

void Twain_UnloadSourceManager(TwainContext& context, bool release)
{
    Trace("Twain_UnloadSourceManager");
    if (context.state() > TwainState::ManagerLoaded)
        return;  // the manager is still open: unloading its code now would pull it from under it
    // This is captured before managerUnloaded drops the state to 1; it tells a kept library from
    // one that was never loaded.
    const bool loaded = context.state() == TwainState::ManagerLoaded;
    context.Session.managerUnloaded();
    // The library is dropped only on request; otherwise it stays in the cache for the next
    // operation's Twain_LoadSourceManager.
    if (release && context.Cache.Library) {
        context.Cache.Entry = nullptr;
        context.Cache.Library.reset();
        Trace("Twain_UnloadSourceManager : Unload OK");
    } else if (loaded) {
        Trace("Twain_UnloadSourceManager not Unloaded, for future uses");
    }
}

void CreateProxyWindow(TwainContext& context)
{
    if (platform::Window* proxy = context.Cache.ProxyWindow.get()) {
        Trace("CreateProxyWindow : already created");
        // The source posts to the proxy; its messages must reach the thread running this
        // operation, which may not be the one that created it.
        if (!proxy->ownedByCurrentThread()) {
            proxy->bindToCurrentThread();
            Trace("CreateProxyWindow : bound to this thread");
        }
        return;
    }
    // The new window goes into the cache, not the context, so it can serve later operations until
    // it is released.
    context.Cache.ProxyWindow = platform::createProxyWindow(context.ParentWindow);
    Trace("CreateProxyWindow : created");
}

void DestroyProxyWindow(TwainContext& context, bool release)
{
    if (!release) {
        Trace("DestroyProxyWindow : not destroyed, for future uses");
        return;
    }
    context.Cache.ProxyWindow.reset();
    Trace("DestroyProxyWindow : destroyed");
}

bool Twain_OpenSourceManager(TwainContext& context)
{
    // The handle is stored in the context because openManager passes its address to the manager.
    context.ManagerWindow = proxyHandle(context);
    const bool ok = context.Session.openManager();
    Trace("Twain_OpenSourceManager", okOrFailed(ok));
    return ok;
}

bool Twain_CloseSourceManager(TwainContext& context)
{
    Twain_EmptyMessageQueue(context);
    const bool ok = context.Session.closeManager();
    Trace("Twain_CloseSourceManager", okOrFailed(ok));
    return ok;
}

bool Twain_OpenSource(TwainContext& context)
{
    Trace("Twain_OpenSource");
    // Any state other than 3 refuses, both when the manager is not open and when a source is open
    // already.
    if (context.state() != TwainState::ManagerOpen) {
        Trace("Twain_OpenSource : already loaded");
        return false;
    }
    // With no parameter set, or with an empty name at the selected index, a zeroed identity asks
    // the manager for its default source.
    const std::string name =
        context.Params != nullptr ? context.Params->SourceName(context.Params->SelectedSourceIndex()) : std::string();
    if (!name.empty()) {
        context.SourceIdentity = findSource(context, name);
        Trace("Opening \"", productName(context.SourceIdentity), "\"");
    } else {
        context.SourceIdentity = TW_IDENTITY{};
        Trace("Opening default source");
    }
    const bool ok = context.Session.openSource();
    // The manager fills the identity in; keep its texts terminated whatever it wrote.
    context.SourceIdentity.ProductName[kStr32Size - 1] = '\0';
    context.SourceIdentity.Version.Info[kStr32Size - 1] = '\0';
    if (!ok) {
        Trace("Twain_OpenSource : FAILED!");
        return false;
    }
    // Saved settings are sent only after a successful open, while the source is in state 4.
    RestoreSourceSettings(context);
    Trace("Success opening name:\"", productName(context.SourceIdentity), "\" ver:\"",
          std::string_view(context.SourceIdentity.Version.Info), "\" twain:", context.SourceIdentity.ProtocolMajor, ".",
          context.SourceIdentity.ProtocolMinor);
    return true;
}

bool Twain_EnableSource(TwainContext& context)
{
    Trace("Twain_EnableSource");
    if (context.state() != TwainState::SourceOpen) {
        Trace("Twain_EnableSource : already enabled");
        return false;
    }
    const bool showDialog = context.Params == nullptr || context.Params->ShowDialog;
    context.UserInterface.ShowUI = twainBool(showDialog);
    context.UserInterface.ModalUI = twainBool(context.ModalInterface);
    context.UserInterface.hParent = proxyHandle(context);
    // The windows disabled here are appended to the context's list, so Twain_DisableSource, or the
    // destructor if that is never reached, can enable them all again.
    const std::vector<PagimoWindow*> disabled = platform::disableTopLevelWindows(ownActiveWindow());
    context.DisabledWindows.insert(context.DisabledWindows.end(), disabled.begin(), disabled.end());
    Trace("Twain_EnableSource : ShowUI=", context.UserInterface.ShowUI,
          " hParent=", reinterpret_cast<std::uintptr_t>(context.UserInterface.hParent),
          " ModalUI=", context.UserInterface.ModalUI);
    TW_UINT16 message = MSG_ENABLEDS;
    // SettingsOnly asks only for the source's dialog, with no scan.
    if (context.SettingsOnly) {
        Trace("Twain_EnableSource : UIOnly");
        message = MSG_ENABLEDSUIONLY;
    } else {
        Trace("Twain_EnableSource : Scanning");
    }
    const bool enabled = context.Session.enableSource(message);
    // A source that cannot show its dialog clears ShowUI and answers TWRC_CHECKSTATUS.
    context.DialogWithheld = enabled && showDialog && context.UserInterface.ShowUI == 0;
    Trace("Twain_EnableSource", okOrFailed(enabled));
    return enabled;
}

bool Twain_DisableSource(TwainContext& context)
{
    Trace("Twain_DisableSource");
    // disableSource does nothing outside state 5, so after a failed enable this call still enables
    // the windows again.
    context.Session.disableSource();
    platform::enableWindows(context.DisabledWindows);
    context.DisabledWindows.clear();
    Twain_EmptyMessageQueue(context);
    const bool ok = context.state() <= TwainState::SourceOpen;
    Trace("Twain_DisableSource", okOrFailed(ok));
    return ok;
}

bool Twain_CloseSource(TwainContext& context)
{
    Trace("Twain_CloseSource");
    if (context.state() > TwainState::SourceEnabled) {
        // Left mid-transfer (an exception): end the transfers before closing.
        Twain_AbortAllPendingXfers(context);
        context.Session.abandonTransfers();
    }
    // After abandonTransfers the state is 5, so the source is disabled first, because closeSource
    // acts only from state 4.
    if (context.state() == TwainState::SourceEnabled)
        Twain_DisableSource(context);
    const bool ok = context.Session.closeSource();
    Trace("Twain_CloseSource", okOrFailed(ok));
    return ok;
}

bool Twain_AbortAllPendingXfers(TwainContext& context)
{
    Trace("Twain_AbortAllPendingXfers");
    // endTransfer acts only in state 7 and may leave 6; resetTransfers then drops what is pending
    // from 6. Each is a no-op in other states, so the pair covers both.
    context.Session.endTransfer();
    context.Session.resetTransfers();
    Twain_EmptyMessageQueue(context);
    // If the source refused either call, the state stays above 5 and this reports failure.
    const bool ok = context.state() <= TwainState::SourceEnabled;
    Trace("Twain_AbortAllPendingXfers", okOrFailed(ok));
    return ok;
}

void RestoreSourceSettings(TwainContext& context)
{
    if (context.Params == nullptr || context.Params->SourceSettingsData.empty())
        return;
    const std::vector<std::uint8_t>& settings = context.Params->SourceSettingsData;
    // The bytes are copied into a global block because TW_CUSTOMDSDATA carries a handle to its
    // data.
    platform::GlobalMemory block = platform::GlobalMemory::allocate(settings.size(), PAGIMO_GHND);
    if (!block)
        return;
    {
        platform::GlobalLock lock(block.get());
        if (!lock)
            return;
        std::memcpy(lock.data(), settings.data(), settings.size());
    }
    TW_CUSTOMDSDATA data{};
    data.InfoLength = static_cast<TW_UINT32>(settings.size());
    data.hData = block.get();
    // The answer is not checked: a source that refuses the settings stays open with its own.
    SourceCall(context, DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, &data);
}

void SaveSourceSettings(TwainContext& context)
{
    if (context.Params == nullptr)
        return;
    TW_CUSTOMDSDATA data{};
    if (!SourceCall(context, DG_CONTROL, DAT_CUSTOMDSDATA, MSG_GET, &data) || data.hData == nullptr)
        return;
    // The block is ours to free whatever it holds.
    platform::GlobalMemory block(data.hData);
    if (data.InfoLength == 0)
        return;
    platform::GlobalLock lock(block.get());
    // A block shorter than the length the source claims is rejected, so the copy never reads past
    // its end.
    if (!lock || lock.size() < data.InfoLength)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(lock.data());
    context.Params->SourceSettingsData.assign(bytes, bytes + data.InfoLength);
}

void ReleaseManagerCache(TManagerCache& cache)
{
    // The entry point is cleared before the library is released, so the cache keeps no pointer
    // into unloaded code.
    cache.ProxyWindow.reset();
    cache.Entry = nullptr;
    cache.Library.reset();
}

TwainOperation::TwainOperation(TManagerCache& cache, TTwainParams* params) : m_context(cache, params)
{
    // When another operation holds the busy mark, m_entered stays false, and the destructor then
    // leaves both the mark and the cache alone.
    if (!GlobalSettings().AcquisitionBusy.trySet())
        return;
    m_entered = true;
    m_context.PreviousActiveWindow = ownActiveWindow();
}

TwainOperation::~TwainOperation()
{
    if (!m_entered)
        return;
    try {
        // It is read once, so the library and the proxy window are either both kept or both
        // released.
        const bool release = GlobalSettings().ReleaseManagerAfterUse;
        // Closing the source first handles states 5 to 7, leaving the manager open for the next
        // step to close.
        if (m_context.state() >= TwainState::SourceOpen)
            Twain_CloseSource(m_context);
        if (m_context.state() == TwainState::ManagerOpen)
            Twain_CloseSourceManager(m_context);
        // Unloading refuses while the manager is still open, as after a failed close, so the
        // library then stays loaded.
        Twain_UnloadSourceManager(m_context, release);
        DestroyProxyWindow(m_context, release);
        platform::enableWindows(m_context.DisabledWindows);
        m_context.DisabledWindows.clear();
        if (m_context.PreviousActiveWindow != nullptr && windowAlive(m_context.PreviousActiveWindow))
            m_context.PreviousActiveWindow->activate();
    } catch (...) {
        // Winding down must never throw; the busy mark is cleared below in any case.
    }
    GlobalSettings().AcquisitionBusy = false;
}

bool TwainOperation::openManager()
{
    if (m_context.state() >= TwainState::ManagerOpen)
        return true;
    // The proxy window must exist before the manager opens, because Twain_OpenSourceManager hands
    // its handle to the manager.
    CreateProxyWindow(m_context);
    return Twain_LoadSourceManager(m_context) && Twain_OpenSourceManager(m_context);
}

bool TwainOperation::openSource()
{
    return openManager() && Twain_OpenSource(m_context);
}

}  // namespace pagimo::twain
