// A source manager with one scripted source: every answer comes from the test program's
// script (dsm_script.h), every call is written down there.

#include "platform/global_memory.h"
#include "platform/window_record.h"
#include "twain/scripted_dsm/dsm_script.h"

#include <dlfcn.h>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <stdexcept>
#include <fstream>

namespace pagimo::twain::scripted {

namespace {

// Per-open state of the manager and its source, reset when the manager is opened. nextSource is
// the cursor for GETFIRST and GETNEXT; page and strip mark the transfer position.
struct Session {
    PagimoWindow* parent = nullptr;
    std::size_t nextSource = 0;
    std::size_t page = 0;
    std::size_t strip = 0;
    bool pageDone = false;  // the current page's transfer has ended
    // What DAT_STATUS reports: set by fail() or by a scripted failure, and cleared before each
    // other call.
    TW_UINT16 condition = TWCC_SUCCESS;
    // Set by DAT_SETUPFILEXFER / MSG_SET; the file transfer writes here.
    std::string fileName;
};

Session g_session;

Script* script()
{
    // Looked up on every call, so the library always reaches whichever program loaded it; without
    // the export, every call fails.
    auto lookup = reinterpret_cast<ScriptLookup>(dlsym(RTLD_DEFAULT, kScriptLookupName));
    return lookup != nullptr ? lookup() : nullptr;
}

// Runs when the library is loaded, so a test can count how often the TWAIN layer loads the
// manager.
__attribute__((constructor)) void countLoad()
{
    if (Script* s = script())
        ++s->LibraryLoads;
}

// Stores the condition for a later DAT_STATUS and returns TWRC_FAILURE.
TW_UINT16 fail(TW_UINT16 condition)
{
    g_session.condition = condition;
    return TWRC_FAILURE;
}

void copyText(char* field, const std::string& text)
{
    // Clears the whole field first and copies at most kStr32Size - 1 bytes, so longer text is cut
    // and the field stays terminated.
    std::memset(field, 0, kStr32Size);
    std::memcpy(field, text.data(), std::min(text.size(), kStr32Size - 1));
}

void fillIdentity(const Script& s, std::size_t index, TW_IDENTITY& identity)
{
    identity = TW_IDENTITY{};
    // Ids start at 1, so Id 0 never names a listed source; MSG_OPENDS reads Id 0 with an empty
    // name as a request for the default.
    identity.Id = static_cast<TW_UINT32>(index + 1);
    identity.ProtocolMajor = 1;
    identity.ProtocolMinor = 9;
    identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    copyText(identity.ProductName, s.Sources[index]);
    copyText(identity.Version.Info, s.VersionInfo);
}

PagimoGlobalHandle blockWith(const std::vector<std::uint8_t>& bytes, std::int64_t size)
{
    // A negative size means the data's own length. A smaller size cuts the data, and a larger one
    // copies only what there is; for example, 8 bytes with size 4 copies 4.
    const std::size_t length = size < 0 ? bytes.size() : static_cast<std::size_t>(size);
    PagimoGlobalHandle handle = pagimoGlobalAlloc(PAGIMO_GHND, length);
    if (void* data = pagimoGlobalLock(handle)) {
        std::memcpy(data, bytes.data(), std::min(length, bytes.size()));
        pagimoGlobalUnlock(handle);
    }
    return handle;
}

std::vector<std::uint8_t> blockBytes(PagimoGlobalHandle handle, std::size_t limit)
{
    std::vector<std::uint8_t> bytes;
    if (void* data = pagimoGlobalLock(handle)) {
        const auto* begin = static_cast<const std::uint8_t*>(data);
        // The limit caps the read at the block's size, so SIZE_MAX reads the whole block. A block
        // that cannot be locked gives no bytes.
        bytes.assign(begin, begin + std::min(limit, pagimoGlobalSize(handle)));
        pagimoGlobalUnlock(handle);
    }
    return bytes;
}

TW_UINT16 manager(Script& s, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    auto* identity = static_cast<TW_IDENTITY*>(data);
    if (dat == DAT_PARENT && msg == MSG_OPENDSM) {
        g_session = Session{};
        // For MSG_OPENDSM the data points at the parent window pointer, not at an identity.
        g_session.parent = *static_cast<PagimoWindow**>(data);
        return TWRC_SUCCESS;
    }
    if (dat == DAT_PARENT && msg == MSG_CLOSEDSM)
        return TWRC_SUCCESS;
    if (dat == DAT_STATUS && msg == MSG_GET) {
        static_cast<TW_STATUS*>(data)->ConditionCode = g_session.condition;
        return TWRC_SUCCESS;
    }
    if (dat != DAT_IDENTITY)
        return fail(TWCC_BADPROTOCOL);
    switch (msg) {
    case MSG_GETFIRST:
    case MSG_GETNEXT:
        if (msg == MSG_GETFIRST)
            g_session.nextSource = 0;
        if (g_session.nextSource >= s.Sources.size())
            return TWRC_ENDOFLIST;
        fillIdentity(s, g_session.nextSource++, *identity);
        return TWRC_SUCCESS;
    case MSG_GETDEFAULT:
        if (s.DefaultSource < 0 || static_cast<std::size_t>(s.DefaultSource) >= s.Sources.size())
            return fail(TWCC_NODS);
        fillIdentity(s, static_cast<std::size_t>(s.DefaultSource), *identity);
        return TWRC_SUCCESS;
    case MSG_OPENDS: {
        // Sources.size() stands for "not found" until the default or a name match replaces it. The
        // name loop stops at the first match and is skipped once the default was taken.
        std::size_t index = s.Sources.size();
        const std::string name(identity->ProductName, strnlen(identity->ProductName, kStr32Size));
        if (identity->Id == 0 && name.empty() && s.DefaultSource >= 0)
            index = static_cast<std::size_t>(s.DefaultSource);
        for (std::size_t i = 0; i < s.Sources.size() && index == s.Sources.size(); ++i)
            if (s.Sources[i] == name)
                index = i;
        if (index >= s.Sources.size())
            return fail(TWCC_NODS);
        fillIdentity(s, index, *identity);
        s.OpenedSource = s.Sources[index];
        ++s.OpenCount;
        // Opening a source starts its transfers from the first page.
        g_session.page = 0;
        g_session.strip = 0;
        g_session.pageDone = false;
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
        return TWRC_SUCCESS;
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

// ---- The source ---------------------------------------------------------------------------

void storeOneValue(Capability& stored, const std::vector<std::uint8_t>& set)
{
    if (set.size() < sizeof(TW_ONEVALUE))
        return;
    TW_ONEVALUE value;
    std::memcpy(&value, set.data(), sizeof value);
    // A stored one value takes the sent record whole, item type included.
    if (stored.ConType == TWON_ONEVALUE && stored.Container.size() >= sizeof(TW_ONEVALUE)) {
        std::memcpy(stored.Container.data(), set.data(), sizeof value);
        return;
    }
    if (stored.ConType != TWON_ENUMERATION || stored.Container.size() < sizeof(TW_ENUMERATION))
        return;
    TW_ENUMERATION head;
    std::memcpy(&head, stored.Container.data(), offsetof(TW_ENUMERATION, ItemList));
    const std::size_t itemSize = itemTypeSize(head.ItemType);
    // An enumeration moves CurrentIndex to the first item whose bytes equal the sent item's low
    // bytes. For example, setting RGB against {BW, RGB} gives index 1; a value not listed changes
    // nothing.
    for (TW_UINT32 i = 0; itemSize != 0 && i < head.NumItems; ++i) {
        const std::size_t at = offsetof(TW_ENUMERATION, ItemList) + i * itemSize;
        if (at + itemSize > stored.Container.size())
            break;
        if (std::memcmp(stored.Container.data() + at, &value.Item, itemSize) == 0) {
            head.CurrentIndex = i;
            std::memcpy(stored.Container.data(), &head, offsetof(TW_ENUMERATION, ItemList));
            return;
        }
    }
}

TW_UINT16 capability(Script& s, TW_UINT16 msg, TW_CAPABILITY& cap)
{
    auto found = s.Capabilities.find(cap.Cap);
    if (found == s.Capabilities.end())
        return fail(TWCC_CAPUNSUPPORTED);
    Capability& stored = found->second;
    if (msg == MSG_GET || msg == MSG_GETCURRENT) {
        cap.ConType = stored.ConType;
        // Each get hands out a fresh block built from the stored container.
        cap.hContainer = blockWith(stored.Container, stored.HandleSize);
        return TWRC_SUCCESS;
    }
    if (msg != MSG_SET)
        return fail(TWCC_CAPBADOPERATION);
    // A refused set is never recorded, since it is pushed only after the read-only check. Sets in
    // other containers are recorded but leave the stored value as it is.
    CapabilitySet set{cap.Cap, cap.ConType, blockBytes(cap.hContainer, SIZE_MAX)};
    if (stored.ReadOnly)
        return fail(TWCC_CAPBADOPERATION);
    if (cap.ConType == TWON_ONEVALUE)
        storeOneValue(stored, set.Container);
    s.CapabilitySets.push_back(std::move(set));
    return TWRC_SUCCESS;
}

void post(TW_UINT16 message)
{
    if (message != MSG_NULL)
        pagimoPostMessage(g_session.parent, kSourceNotice, message, 0);
}

TW_UINT16 userInterface(Script& s, TW_UINT16 msg, TW_USERINTERFACE& ui)
{
    if (msg == MSG_DISABLEDS)
        return TWRC_SUCCESS;
    s.LastUserInterface = ui;
    s.EnabledUiOnly = msg == MSG_ENABLEDSUIONLY;
    g_session.parent = static_cast<PagimoWindow*>(ui.hParent);
    // A failing or cancelled enable posts nothing, while the UI record and parent are still kept.
    if (s.EnableReturnCode == TWRC_FAILURE || s.EnableReturnCode == TWRC_CANCEL)
        return s.EnableReturnCode == TWRC_FAILURE ? fail(TWCC_BUMMER) : TWRC_CANCEL;
    post(s.NoticeOnEnable);
    // Any other scripted code is returned after the notice is posted.
    return s.EnableReturnCode;
}

TW_UINT16 event(TW_EVENT& event)
{
    const auto* message = static_cast<const PagimoMessage*>(event.pEvent);
    // Only the source's own notice counts as a source event; its wParam becomes the TWAIN message.
    if (message == nullptr || message->message != kSourceNotice) {
        event.TWMessage = MSG_NULL;
        return TWRC_NOTDSEVENT;
    }
    event.TWMessage = static_cast<TW_UINT16>(message->wParam);
    return TWRC_DSEVENT;
}

Page* currentPage(Script& s)
{
    return g_session.page < s.Pages.size() ? &s.Pages[g_session.page] : nullptr;
}

TW_UINT16 imageInfo(Script& s, TW_IMAGEINFO& info)
{
    Page* page = currentPage(s);
    if (page == nullptr || page->InfoFails)
        return fail(TWCC_SEQERROR);
    // After the page's transfer ends, FinalInfo is answered if the page has one.
    info = g_session.pageDone && page->HasFinalInfo ? page->FinalInfo : page->Info;
    return TWRC_SUCCESS;
}

TW_UINT16 memoryStrip(Script& s, TW_IMAGEMEMXFER& xfer)
{
    Page* page = currentPage(s);
    if (page == nullptr || g_session.strip >= page->Strips.size())
        return fail(TWCC_SEQERROR);
    const Strip& strip = page->Strips[g_session.strip];
    const TW_UINT32 length = xfer.Memory.Length;
    const TW_UINT32 flags = xfer.Memory.Flags;
    // Buffer size and flags are recorded before the size check, so refused buffers show up too.
    s.BufferSizesSeen.push_back(length);
    s.BufferFlagsSeen.push_back(flags);
    // Refusing the buffer does not advance the strip, so a retry with a smaller buffer gets the
    // same strip.
    if (strip.MaximumBuffer != 0 && length > strip.MaximumBuffer)
        return fail(TWCC_BADVALUE);
    ++g_session.strip;
    if (strip.ReturnCode == TWRC_FAILURE)
        return fail(strip.ConditionCode);
    if (strip.ReturnCode == TWRC_CANCEL)
        return TWRC_CANCEL;
    void* target = xfer.Memory.TheMem;
    // With TWMF_HANDLE, TheMem is a handle that must be locked; otherwise it is the buffer itself.
    const bool handle = (flags & TWMF_HANDLE) != 0;
    if (handle)
        target = pagimoGlobalLock(xfer.Memory.TheMem);
    if (target != nullptr)
        std::memcpy(target, strip.Data.data(), std::min<std::size_t>(strip.Data.size(), length));
    if (handle)
        pagimoGlobalUnlock(xfer.Memory.TheMem);
    xfer.Compression = TWCP_NONE;
    xfer.BytesPerRow = strip.BytesPerRow;
    xfer.Columns = strip.Columns;
    xfer.Rows = strip.Rows;
    xfer.XOffset = strip.XOffset;
    xfer.YOffset = strip.YOffset;
    xfer.BytesWritten = static_cast<TW_UINT32>(strip.BytesWritten < 0 ? strip.Data.size() : strip.BytesWritten);
    if (strip.ReturnCode == TWRC_XFERDONE)
        g_session.pageDone = true;
    return strip.ReturnCode;
}

TW_UINT16 endTransfer(Script& s, TW_UINT16 msg, TW_PENDINGXFERS& pending)
{
    if (msg == MSG_RESET) {
        // Reset jumps past every page, so later transfers fail with TWCC_SEQERROR.
        g_session.page = s.Pages.size();
        pending.Count = 0;
        return TWRC_SUCCESS;
    }
    ++g_session.page;
    g_session.strip = 0;
    g_session.pageDone = false;
    // Pages left after this one, clamped at zero. For example, with 3 pages the first end gives 2.
    pending.Count = static_cast<TW_UINT16>(s.Pages.size() - std::min(g_session.page, s.Pages.size()));
    return TWRC_SUCCESS;
}

TW_UINT16 nativeTransfer(Script& s, TW_HANDLE& handle)
{
    Page* page = currentPage(s);
    if (page == nullptr)
        return fail(TWCC_SEQERROR);
    if (page->NativeReturnCode != TWRC_XFERDONE)
        return page->NativeReturnCode == TWRC_FAILURE ? fail(TWCC_BUMMER) : page->NativeReturnCode;
    handle = blockWith(page->Dib, page->DibHandleSize);
    g_session.pageDone = true;
    return TWRC_XFERDONE;
}

TW_UINT16 fileTransfer(Script& s)
{
    Page* page = currentPage(s);
    if (page == nullptr)
        return fail(TWCC_SEQERROR);
    if (page->FileReturnCode != TWRC_XFERDONE)
        return page->FileReturnCode == TWRC_FAILURE ? fail(TWCC_BUMMER) : page->FileReturnCode;
    std::ofstream file(g_session.fileName, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(page->FileBytes.data()), static_cast<std::streamsize>(page->FileBytes.size()));
    // The page counts as done even if the write failed.
    g_session.pageDone = true;
    return file ? TWRC_XFERDONE : fail(TWCC_FILEWRITEERROR);
}

TW_UINT16 customData(Script& s, TW_UINT16 msg, TW_CUSTOMDSDATA& custom)
{
    if (msg == MSG_SET) {
        // Reads only InfoLength bytes, and never more than the block holds.
        s.CustomDataReceived.push_back(blockBytes(custom.hData, custom.InfoLength));
        return TWRC_SUCCESS;
    }
    // The claimed length may differ from the block, which always holds all of CustomData.
    custom.InfoLength = static_cast<TW_UINT32>(s.CustomDataLength < 0 ? s.CustomData.size() : s.CustomDataLength);
    custom.hData = blockWith(s.CustomData, -1);
    return TWRC_SUCCESS;
}

TW_UINT16 setupFile(TW_UINT16 msg, TW_SETUPFILEXFER& setup, Script& s)
{
    if (msg == MSG_SET) {
        g_session.fileName.assign(setup.FileName, strnlen(setup.FileName, sizeof setup.FileName));
        s.FileNamesSet.push_back(g_session.fileName);
        s.FileFormatsSet.push_back(setup.Format);
        return TWRC_SUCCESS;
    }
    std::memcpy(setup.FileName, "TWAIN.TMP", sizeof "TWAIN.TMP");
    setup.Format = TWFF_TIFF + 99;  // an unknown format the application must replace
    return TWRC_SUCCESS;
}

TW_UINT16 source(Script& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // Anything that is not DG_CONTROL is dispatched by DAT alone, as an image call.
    if (dg == DG_CONTROL) {
        switch (dat) {
        case DAT_STATUS:
            static_cast<TW_STATUS*>(data)->ConditionCode = g_session.condition;
            return TWRC_SUCCESS;
        case DAT_CAPABILITY: return capability(s, msg, *static_cast<TW_CAPABILITY*>(data));
        case DAT_USERINTERFACE: return userInterface(s, msg, *static_cast<TW_USERINTERFACE*>(data));
        case DAT_EVENT: return event(*static_cast<TW_EVENT*>(data));
        case DAT_PENDINGXFERS: return endTransfer(s, msg, *static_cast<TW_PENDINGXFERS*>(data));
        case DAT_SETUPMEMXFER: {
            auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
            // The script's preferred size serves as both the maximum and the preferred buffer.
            setup->MinBufSize = 1;
            setup->MaxBufSize = s.PreferredBufferSize;
            setup->Preferred = s.PreferredBufferSize;
            return TWRC_SUCCESS;
        }
        case DAT_SETUPFILEXFER: return setupFile(msg, *static_cast<TW_SETUPFILEXFER*>(data), s);
        case DAT_CUSTOMDSDATA: return customData(s, msg, *static_cast<TW_CUSTOMDSDATA*>(data));
        default: return fail(TWCC_BADPROTOCOL);
        }
    }
    switch (dat) {
    case DAT_IMAGEINFO: return imageInfo(s, *static_cast<TW_IMAGEINFO*>(data));
    case DAT_IMAGEMEMXFER: return memoryStrip(s, *static_cast<TW_IMAGEMEMXFER*>(data));
    case DAT_IMAGENATIVEXFER: return nativeTransfer(s, *static_cast<TW_HANDLE*>(data));
    case DAT_IMAGEFILEXFER: return fileTransfer(s);
    case DAT_IMAGELAYOUT: return TWRC_SUCCESS;
    default: return fail(TWCC_BADPROTOCOL);
    }
}

bool scriptedFailure(Script& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_UINT16& rc)
{
    // The first matching entry with uses left wins. Times -1 never runs out; for example, Times 2
    // answers twice, and later calls pass through.
    for (Failure& failure : s.Failures) {
        if (failure.DG != dg || failure.DAT != dat || failure.MSG != msg || failure.Times == 0)
            continue;
        if (failure.Times > 0)
            --failure.Times;
        g_session.condition = failure.ConditionCode;
        rc = failure.ReturnCode;
        return true;
    }
    return false;
}

}  // namespace

}  // namespace pagimo::twain::scripted

extern "C" __attribute__((visibility("default"))) pagimo::twain::TW_UINT16
DSM_Entry(pagimo::twain::pTW_IDENTITY origin, pagimo::twain::pTW_IDENTITY destination, pagimo::twain::TW_UINT32 dg,
          pagimo::twain::TW_UINT16 dat, pagimo::twain::TW_UINT16 msg, pagimo::twain::TW_MEMREF data)
{
    using namespace pagimo::twain;
    using namespace pagimo::twain::scripted;
    Script* s = script();
    if (s == nullptr)
        return TWRC_FAILURE;
    if (origin != nullptr)
        s->LastOrigin = *origin;
    const bool toSource = destination != nullptr;
    s->Calls.push_back(Call{toSource, dg, dat, msg});
    // Records which floating-point traps were enabled on entry, so tests can see the state the
    // caller left.
    s->EnabledFpTraps.push_back(fegetexcept());
    // The call is recorded before the throw.
    if (dat == s->ThrowOnDat)
        throw std::runtime_error("scripted failure");
    // Status calls skip scripted failures and keep the condition, so they report the previous
    // call's outcome.
    if (dat != DAT_STATUS) {
        TW_UINT16 rc = TWRC_SUCCESS;
        if (scriptedFailure(*s, dg, dat, msg, rc))
            return rc;
        g_session.condition = TWCC_SUCCESS;
    }
    // A null destination addresses the manager; anything else addresses the scripted source.
    return toSource ? source(*s, dg, dat, msg, data) : manager(*s, dat, msg, data);
}
