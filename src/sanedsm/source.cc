/*
 * Implements one TWAIN data source over a SANE device. Every triplet arrives through call, which
 * keeps the outcome's condition code for a later DAT_STATUS and hands the rest to dispatch.
 * m_state walks TWAIN states 4 to 7. Capabilities, layout and custom data change only in 4.
 * Enabling leads to 5 while a dialog waits, or to 6 once a page has started. Transfers run in 6
 * and 7, and MSG_ENDXFER either starts the next page or ends the batch back in 5. m_pageStatus,
 * the start status of the current page, decides whether image calls answer or fail.
 */
#include "sanedsm/source.h"

#include <cstring>
#include <string_view>

#include "sanedsm/custom_data.h"
#include "sanedsm/kept_settings.h"
#include "sanedsm/page_transfer.h"

namespace pagimo::sanedsm {

using namespace twain;

namespace {

// MSG_SET of custom data refuses anything longer than 1 << 20 = 1048576 bytes, whatever the
// handle's size.
constexpr TW_UINT32 kMaxCustomDataBytes = 1 << 20;
constexpr TW_UINT16 kUnknownPending = 0xffff;  // -1: more pages, how many is not known
// The TWAIN states m_state takes. Checks compare against them with < and >, so their order
// matters.
constexpr int kOpen = 4, kEnabled = 5, kReady = 6, kTransferring = 7;

Outcome sequenceError() { return failure(TWCC_SEQERROR); }

// Converts between the capability layer's frame in doubles and TWAIN's FIX32 corners, in left,
// top, right, bottom order both ways.
TW_FRAME toTwainFrame(const Frame& f) {
    return {doubleToFix32(f.left), doubleToFix32(f.top), doubleToFix32(f.right), doubleToFix32(f.bottom)};
}

Frame fromTwainFrame(const TW_FRAME& f) {
    return {fix32ToDouble(f.Left), fix32ToDouble(f.Top), fix32ToDouble(f.Right), fix32ToDouble(f.Bottom)};
}

// The device's values as they are kept: the scan area is negotiated through sizes and layouts
// each time, so it is not among them.
std::vector<SavedOption> valuesToKeep(const OptionSet& options) {
    std::vector<SavedOption> values = options.save();
    std::erase_if(values, [](const SavedOption& o) { return isAreaOption(o.name); });
    return values;
}

}  // namespace

// Members initialise in declaration order. m_device must be declared before m_options and
// m_reader, which take its handle, and m_options before m_capabilities, which is built on it.
// Reordering the declarations would hand them a device not yet open.
Source::Source(SaneSession& session, const std::string& deviceName, const TW_IDENTITY& identity,
               PagimoWindow* managerWindow, DialogChoice dialogs)
    : m_device(session, deviceName),
      m_options(m_device.handle()),
      m_capabilities(m_options),
      m_reader(m_device.handle()),
      m_identity(identity),
      m_managerWindow(managerWindow),
      m_dialogs(std::move(dialogs)) {}

// The dialog goes first so no request reaches a closing device. Above state 4 a batch may be
// running and applyBeforeScan may have changed options, so the device is cancelled and the
// settings restored. A destructor must not throw, so a restore failure is swallowed.
Source::~Source() {
    closeDialog();
    if (m_state > kOpen) {
        stopDevice();
        try {
            m_capabilities.restoreAfterScan();
        } catch (const std::exception&) {
            // The device is going away; nothing to keep.
        }
    }
}

// DAT_STATUS is answered before anything else and leaves m_condition untouched, so it reports the
// previous call's condition. Null data is accepted only for MSG_DISABLEDS, the one triplet here
// that reads none. Every other call with null data fails with TWCC_BADVALUE before any cast.
TW_UINT16 Source::call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    if (dg == DG_CONTROL && dat == DAT_STATUS)
        return answerStatus(data, m_condition);
    const Outcome outcome = guarded([&] {
        return data || (dg == DG_CONTROL && dat == DAT_USERINTERFACE && msg == MSG_DISABLEDS)
                   ? dispatch(dg, dat, msg, data)
                   : failure(TWCC_BADVALUE);
    });
    m_condition = outcome.cc;
    return outcome.rc;
}

// Each branch casts data to the structure its DAT implies, trusting the application. Any group,
// DAT or message not listed answers TWCC_BADPROTOCOL.
Outcome Source::dispatch(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    if (dg == DG_CONTROL) {
        switch (dat) {
            case DAT_CAPABILITY:
                return capability(msg, *static_cast<TW_CAPABILITY*>(data));
            case DAT_USERINTERFACE:
                return userInterface(msg, *static_cast<TW_USERINTERFACE*>(data));
            case DAT_EVENT:
                return msg == MSG_PROCESSEVENT ? event(*static_cast<TW_EVENT*>(data)) : failure(TWCC_BADPROTOCOL);
            case DAT_PENDINGXFERS:
                return pendingTransfers(msg, *static_cast<TW_PENDINGXFERS*>(data));
            case DAT_SETUPMEMXFER:
                return msg == MSG_GET ? setupMemory(*static_cast<TW_SETUPMEMXFER*>(data)) : failure(TWCC_BADPROTOCOL);
            case DAT_CUSTOMDSDATA:
                return customData(msg, *static_cast<TW_CUSTOMDSDATA*>(data));
            default:
                return failure(TWCC_BADPROTOCOL);
        }
    }
    if (dg == DG_IMAGE) {
        switch (dat) {
            case DAT_IMAGEINFO:
                return msg == MSG_GET ? imageInfo(*static_cast<TW_IMAGEINFO*>(data)) : failure(TWCC_BADPROTOCOL);
            case DAT_IMAGELAYOUT:
                return imageLayout(msg, *static_cast<TW_IMAGELAYOUT*>(data));
            case DAT_IMAGEMEMXFER:
                return msg == MSG_GET ? memoryTransfer(*static_cast<TW_IMAGEMEMXFER*>(data)) : failure(TWCC_BADPROTOCOL);
            case DAT_IMAGENATIVEXFER:
                return msg == MSG_GET ? nativeTransfer(*static_cast<TW_HANDLE*>(data)) : failure(TWCC_BADPROTOCOL);
            default:
                return failure(TWCC_BADPROTOCOL);
        }
    }
    return failure(TWCC_BADPROTOCOL);
}

// Set and reset are allowed only in state 4. Get, current, default and query-support are answered
// in any state.
Outcome Source::capability(TW_UINT16 msg, TW_CAPABILITY& cap) {
    if (msg == MSG_SET || msg == MSG_RESET) {
        if (m_state != kOpen)
            return failure(TWCC_SEQERROR);
        Outcome outcome;
        if (msg == MSG_SET) {
            const std::optional<RequestedValue> value = readRequestedValue(cap);
            outcome = value ? m_capabilities.set(cap.Cap, *value) : failure(TWCC_BADVALUE);
            return outcome;
        }
        outcome = m_capabilities.reset(cap.Cap);
        if (outcome.rc == TWRC_FAILURE)
            return outcome;
        // A reset answers the values now in force, like a get.
        const Outcome answer = capability(MSG_GET, cap);
        // The reset's own outcome is reported unless building the current-values container failed,
        // in which case that failure wins. The recursive call uses MSG_GET, so it cannot loop back
        // here.
        return answer.rc == TWRC_SUCCESS ? outcome : answer;
    }
    if (msg == MSG_QUERYSUPPORT) {
        cap.ConType = TWON_ONEVALUE;
        // Query-support answers a one-value INT32 holding the flags querySupport returns.
        cap.hContainer = makeOneValue(TWTY_INT32, static_cast<TW_UINT32>(m_capabilities.querySupport(cap.Cap)));
        return cap.hContainer ? Outcome{} : failure(TWCC_LOWMEMORY);
    }
    if (msg != MSG_GET && msg != MSG_GETCURRENT && msg != MSG_GETDEFAULT)
        return failure(TWCC_BADPROTOCOL);
    const std::optional<CapabilityValue> value = m_capabilities.describe(cap.Cap);
    if (!value)
        return failure(TWCC_CAPUNSUPPORTED);
    // MSG_GET always returns the full container in whatever ConType makeFullContainer chooses.
    // Array values are returned whole for current and default too. Other values reduce to one
    // value, current or default.
    if (msg == MSG_GET || value->isArray) {
        cap.hContainer = makeFullContainer(*value, cap.ConType);
    } else {
        cap.ConType = TWON_ONEVALUE;
        cap.hContainer = makeOneValue(value->itemType, msg == MSG_GETCURRENT ? value->current : value->defaultValue);
    }
    return cap.hContainer ? Outcome{} : failure(TWCC_LOWMEMORY);
}

Outcome Source::userInterface(TW_UINT16 msg, TW_USERINTERFACE& ui) {
    // Disabling is allowed from states 5, 6 and 7. It drops the dialog, cancels the device, marks
    // no page ready so image calls fail, returns to state 4 and undoes applyBeforeScan.
    if (msg == MSG_DISABLEDS) {
        if (m_state < kEnabled)
            return sequenceError();
        closeDialog();
        stopDevice();
        m_pageStatus = SANE_STATUS_EOF;
        m_state = kOpen;
        m_capabilities.restoreAfterScan();
        return {};
    }
    if (msg != MSG_ENABLEDS && msg != MSG_ENABLEDSUIONLY)
        return failure(TWCC_BADPROTOCOL);
    if (m_state != kOpen)
        return sequenceError();
    auto* parent = static_cast<PagimoWindow*>(ui.hParent);
    // Notifications go to the window the application passes with this call. Without one, they go
    // to the window given at MSG_OPENDSM.
    m_window = parent ? parent : m_managerWindow;
    if (msg == MSG_ENABLEDSUIONLY) {
        // There is no dialog: the settings stand as they are, accepted at once.
        m_state = kEnabled;
        post(MSG_CLOSEDSOK);
        return {};
    }
    // Options are applied before the dialog opens and before any batch, so both see the negotiated
    // settings.
    m_capabilities.applyBeforeScan();
    bool dialogMissing = false;
    if (ui.ShowUI) {
        if (openDialog()) {
            m_state = kEnabled;
            return {};
        }
        // No dialog can be shown (no display): the scan goes on without, and the record says so.
        ui.ShowUI = kTwainFalse;
        dialogMissing = true;
    }
    const SANE_Status status = startBatch();
    if (status != SANE_STATUS_GOOD) {
        stopDevice();
        m_capabilities.restoreAfterScan();
        const Outcome outcome = outcomeOfStatus(status);
        // A status whose outcome is not a failure, such as end of file, is still reported as
        // TWCC_BUMMER, because no page was started.
        return outcome.rc == TWRC_FAILURE ? outcome : failure(TWCC_BUMMER);
    }
    m_state = kReady;
    post(MSG_XFERREADY);
    // Success with a dialog ends in state 5, where the dialog drives the scan through serveDialog.
    // Without a dialog it ends in state 6 with MSG_XFERREADY posted at once. TWRC_CHECKSTATUS
    // tells the application its ShowUI request was turned off.
    return dialogMissing ? Outcome{TWRC_CHECKSTATUS, TWCC_SUCCESS} : Outcome{};
}

bool Source::openDialog() {
    if (!m_dialogs.factory)
        return false;
    // What the application set stands; the rest comes back as the dialog last left it.
    std::vector<SavedOption> kept = loadKeptSettings(m_device.name());
    // Area options are always negotiated afresh. An option the application already set must not be
    // overwritten by the dialog's remembered value.
    std::erase_if(kept, [&](const SavedOption& o) { return isAreaOption(o.name) || m_options.setSoFar().count(o.name); });
    m_options.restore(kept);
    // The mailbox posts kSourceDialogWork tagged with this identity's Id, the tag event matches
    // before calling serveDialog.
    m_mailbox = std::make_shared<DialogMailbox>(m_window, kSourceDialogWork, static_cast<std::int64_t>(m_identity.Id));
    const std::string title = fieldText(m_identity.Manufacturer) + " " + fieldText(m_identity.ProductName);
    m_dialog = m_dialogs.factory(DialogSetup{title, m_dialogs.french, DialogMailbox::sender(m_mailbox)});
    if (!m_dialog) {
        // With no dialog, the mailbox is closed before it is dropped, so nothing can post through
        // a sender already handed to the factory.
        m_mailbox->close();
        m_mailbox.reset();
        return false;
    }
    m_dialogSession = std::make_unique<DialogSession>(m_device.handle(), *m_dialog, m_dialogs.french);
    m_dialogSession->refresh();
    return true;
}

void Source::closeDialog() {
    // The mailbox is closed first so the dialog posts nothing more. The session goes before the
    // dialog because it was built holding a reference to *m_dialog.
    if (m_mailbox)
        m_mailbox->close();
    m_dialogSession.reset();
    m_dialog.reset();
    m_mailbox.reset();
}

TW_UINT16 Source::serveDialog() {
    if (!m_dialogSession || m_state != kEnabled)
        return MSG_NULL;  // a request met while the pages are coming: the dialog is busy then
    // Every request queued since the last wake-up is served in order, until one ends the dialog's
    // work or starts a scan.
    for (const DialogRequest& request : m_mailbox->take()) {
        std::optional<DialogRequest::Kind> end;
        m_dialog->setBusy(true);
        try {
            end = m_dialogSession->serve(request);
        } catch (const SaneError& e) {
            m_dialog->showProblem(e.what());
            // After a hung or ended driver, no further request can succeed, so the source asks to
            // be closed. The dialog is left marked busy.
            if (e.status() == kStatusDriverHung || e.status() == kStatusDriverEnded)
                return MSG_CLOSEDSREQ;
        }
        m_dialog->setBusy(false);
        if (end == DialogRequest::Kind::Cancel)
            return MSG_CLOSEDSREQ;
        if (end == DialogRequest::Kind::Scan) {
            const TW_UINT16 answer = scanFromDialog();
            // A scan that failed to start answers MSG_NULL. The loop then goes on with any later
            // requests, with the dialog still open.
            if (answer != MSG_NULL)
                return answer;
        }
    }
    return MSG_NULL;
}

TW_UINT16 Source::scanFromDialog() {
    // The dialog set options behind the option set's back.
    m_options.reload();
    const std::vector<SavedOption> values = valuesToKeep(m_options);
    try {
        // A failure to store only warns the user. The scan still starts with the values in force.
        storeKeptSettings(m_device.name(), values);
    } catch (const platform::Error& e) {
        m_dialog->showProblem(std::string(m_dialogs.french ? "Réglages non conservés : " : "Settings not kept: ") +
                              e.what());
    }
    const SANE_Status status = startBatch();
    if (status != SANE_STATUS_GOOD) {
        // The dialog stays: the user may load paper or change a setting and try again.
        stopDevice();
        m_dialog->showProblem(describeStatus(status));
        return MSG_NULL;
    }
    // The dialog stays busy while pages are transferred. serveDialog ignores requests outside
    // state 5 anyway.
    m_dialog->setBusy(true);
    m_state = kReady;
    return MSG_XFERREADY;
}

Outcome Source::event(TW_EVENT& event) {
    // Cleared first, so every return, including the failures, leaves no stale message for the
    // application.
    event.TWMessage = MSG_NULL;
    if (m_state < kEnabled)
        return sequenceError();
    const auto* message = static_cast<const PagimoMessage*>(event.pEvent);
    // Only messages carrying this source's Id are claimed. Anything else is given back as
    // TWRC_NOTDSEVENT for the application to handle.
    if (!message || message->lParam != static_cast<std::int64_t>(m_identity.Id))
        return {TWRC_NOTDSEVENT, TWCC_SUCCESS};
    if (message->message == kSourceNotification) {
        // wParam carries the TWAIN message that post sent, such as MSG_XFERREADY.
        event.TWMessage = static_cast<TW_UINT16>(message->wParam);
        return {TWRC_DSEVENT, TWCC_SUCCESS};
    }
    if (message->message == kSourceDialogWork) {
        event.TWMessage = serveDialog();
        return {TWRC_DSEVENT, TWCC_SUCCESS};
    }
    return {TWRC_NOTDSEVENT, TWCC_SUCCESS};
}

SANE_Status Source::startBatch() {
    m_xResolution = m_capabilities.xResolution();
    m_yResolution = m_capabilities.yResolution();
    // Any source other than the flatbed is treated as able to give more pages. A flatbed batch
    // ends after one page.
    m_feeder = m_capabilities.device().sourceKind() != SourceKind::Flatbed;
    m_pagesDone = 0;
    m_batchFailed = false;
    return startPage();
}

SANE_Status Source::startPage() {
    // Marked active even when the start fails, so stopDevice still cancels whatever the reader
    // began.
    m_deviceActive = true;
    m_pageDelivered = false;
    m_pageStatus = m_reader.start();
    return m_pageStatus;
}

TW_UINT16 Source::nextPage() {
    ++m_pagesDone;
    const TW_INT16 wanted = m_capabilities.settings().xferCount;
    // With xferCount 3, pages 1 and 2 leave 2 and 1 pending, and page 3 makes m_pagesDone 3, which
    // is at least 3, so 0 ends the batch. A count of 0 or less means as many as the feeder holds.
    if (m_batchFailed || !m_feeder || (wanted > 0 && m_pagesDone >= wanted))
        return 0;
    const SANE_Status status = startPage();
    if (status == SANE_STATUS_NO_DOCS)
        return 0;  // the feeder is empty: the batch ended normally
    // A page that failed to start is still pending: its image info answers the failure.
    return wanted > 0 ? static_cast<TW_UINT16>(wanted - m_pagesDone) : kUnknownPending;
}

void Source::stopDevice() {
    if (m_deviceActive)
        m_reader.cancel();
    // Cleared after the cancel, so later calls through endBatch, disabling or the destructor
    // cancel at most once per started page.
    m_deviceActive = false;
}

void Source::endBatch() {
    stopDevice();
    m_pageStatus = SANE_STATUS_EOF;
    m_state = kEnabled;
    // State 5 with MSG_CLOSEDSREQ posted: the application is expected to disable the source next.
    post(MSG_CLOSEDSREQ);
}

Outcome Source::failPage(const Outcome& outcome) {
    // m_batchFailed makes nextPage answer 0, so the next MSG_ENDXFER ends the batch.
    m_batchFailed = true;
    return outcome;
}

Outcome Source::pendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS& pending) {
    pending.EOJ = 0;
    if (msg == MSG_GET) {
        // A failed page still counts as pending, so the application goes on to MSG_ENDXFER, which
        // then ends the batch. The real number of pages is not known, so 0xFFFF is reported.
        pending.Count = m_state >= kReady ? (pageReady() || m_batchFailed ? kUnknownPending : 0) : 0;
        return {};
    }
    if (m_state < kReady)
        return sequenceError();
    if (msg == MSG_ENDXFER) {
        // A page left partly read is drained to its end. If draining does not reach end of file,
        // the device is in doubt and the batch is marked failed.
        if (pageReady() && !m_reader.pageEnded() && skipRestOfPage(m_reader) != SANE_STATUS_EOF)
            m_batchFailed = true;
        pending.Count = nextPage();
    } else if (msg == MSG_RESET) {
        pending.Count = 0;
    } else {
        return failure(TWCC_BADPROTOCOL);
    }
    if (pending.Count == 0)
        endBatch();
    else
        m_state = kReady;
    return {};
}

Outcome Source::setupMemory(TW_SETUPMEMXFER& setup) {
    if (m_state < kReady)
        return sequenceError();
    if (!pageReady())
        return failPage(outcomeOfStatus(m_pageStatus));
    const auto rowBytes = static_cast<TW_UINT32>(m_reader.layout().bytesPerRow);
    setup.MinBufSize = rowBytes;
    setup.MaxBufSize = TWON_DONTCARE32;
    // One row is the least a buffer may hold. The preferred size is a whole number of rows,
    // rowsPerStrip(rowBytes) of them.
    setup.Preferred = rowBytes * rowsPerStrip(rowBytes);
    return {};
}

Outcome Source::imageInfo(TW_IMAGEINFO& info) {
    if (m_state < kReady)
        return sequenceError();
    if (!pageReady())
        return failPage(outcomeOfStatus(m_pageStatus));
    const PageLayout& layout = m_reader.layout();
    info = TW_IMAGEINFO{};
    info.XResolution = doubleToFix32(m_xResolution);
    info.YResolution = doubleToFix32(m_yResolution);
    info.ImageWidth = layout.width;
    // A page of unknown length has its length once it has been read to the end.
    info.ImageLength = layout.height >= 0 ? layout.height : m_reader.pageEnded() ? static_cast<TW_INT32>(m_reader.rowsRead()) : -1;
    info.SamplesPerPixel = static_cast<TW_INT16>(layout.channels);
    for (int i = 0; i < layout.channels; ++i)
        info.BitsPerSample[i] = static_cast<TW_INT16>(layout.depth);
    info.BitsPerPixel = static_cast<TW_INT16>(layout.bitsPerPixel());
    info.Planar = kTwainFalse;
    // A depth of 1 is black and white whatever the channels. Three channels at a greater depth are
    // RGB, and anything else is gray.
    info.PixelType = static_cast<TW_INT16>(layout.depth == 1 ? TWPT_BW : layout.channels == 3 ? TWPT_RGB : TWPT_GRAY);
    info.Compression = TWCP_NONE;
    return {};
}

Outcome Source::imageLayout(TW_UINT16 msg, TW_IMAGELAYOUT& layout) {
    if (msg == MSG_GET || msg == MSG_GETDEFAULT) {
        const Frame frame = msg == MSG_GET ? m_capabilities.settings().frame : m_capabilities.defaultFrame();
        // Gets are answered in any state. The page number is the page being, or about to be,
        // transferred, so it reads 1 before the first page has ended. Document and frame numbers
        // are always 1.
        layout = TW_IMAGELAYOUT{toTwainFrame(frame), 1, static_cast<TW_UINT32>(m_pagesDone + 1), 1};
        return {};
    }
    if (m_state != kOpen)
        return sequenceError();
    if (msg == MSG_SET)
        return m_capabilities.setFrame(fromTwainFrame(layout.Frame));
    if (msg == MSG_RESET) {
        // Resetting the layout resets ICAP_SUPPORTEDSIZES, which owns the scan area, and reports
        // the frame that results.
        const Outcome outcome = m_capabilities.reset(ICAP_SUPPORTEDSIZES);
        layout = TW_IMAGELAYOUT{toTwainFrame(m_capabilities.settings().frame), 1, 1, 1};
        return outcome;
    }
    return failure(TWCC_BADPROTOCOL);
}

Outcome Source::memoryTransfer(TW_IMAGEMEMXFER& xfer) {
    // State 7 passes too, since one page goes out as several strips, each a separate call.
    if (m_state < kReady)
        return sequenceError();
    if (!pageReady())
        return failPage(outcomeOfStatus(m_pageStatus));
    if (m_pageDelivered)
        return sequenceError();
    m_state = kTransferring;
    const Outcome outcome = fillMemoryStrip(m_reader, m_capabilities.settings().pixelFlavor, xfer);
    // TWRC_SUCCESS means more strips remain for this page. TWRC_XFERDONE marks the page delivered
    // so that a further strip request is a sequence error. Any other result fails the batch.
    if (outcome.rc == TWRC_XFERDONE)
        m_pageDelivered = true;
    else if (outcome.rc != TWRC_SUCCESS)
        return failPage(outcome);
    return outcome;
}

Outcome Source::nativeTransfer(TW_HANDLE& dib) {
    // Unlike memory transfer, only state 6 is accepted. One call delivers the whole page.
    if (m_state != kReady)
        return sequenceError();
    if (!pageReady())
        return failPage(outcomeOfStatus(m_pageStatus));
    m_state = kTransferring;
    dib = nullptr;
    const Outcome outcome =
        fillNative(m_reader, m_capabilities.settings().pixelFlavor, m_xResolution, m_yResolution, dib);
    if (outcome.rc != TWRC_XFERDONE)
        return failPage(outcome);
    m_pageDelivered = true;
    return outcome;
}

Outcome Source::customData(TW_UINT16 msg, TW_CUSTOMDSDATA& data) {
    if (m_state != kOpen)
        return sequenceError();
    if (msg == MSG_GET) {
        // The settings come from valuesToKeep, so the scan area is never part of custom data.
        const std::string bytes = encodeSettings(valuesToKeep(m_options));
        platform::GlobalMemory block = platform::GlobalMemory::allocate(bytes.size());
        platform::GlobalLock lock(block.get());
        if (!lock)
            return failure(TWCC_LOWMEMORY);
        std::memcpy(lock.data(), bytes.data(), bytes.size());
        data.InfoLength = static_cast<TW_UINT32>(bytes.size());
        // Ownership of the block passes to the application through hData. release stops the
        // block's destructor from freeing it.
        data.hData = block.release();
        return {};
    }
    if (msg != MSG_SET)
        return failure(TWCC_BADPROTOCOL);
    platform::GlobalLock lock(data.hData);
    // InfoLength must fit both the locked block and the 1 MiB limit before any byte is read.
    if (!lock || data.InfoLength > lock.size() || data.InfoLength > kMaxCustomDataBytes)
        return failure(TWCC_BADVALUE);
    const std::optional<std::vector<SavedOption>> options =
        decodeSettings(std::string_view(static_cast<const char*>(lock.data()), data.InfoLength));
    if (!options)
        return failure(TWCC_BADVALUE);
    m_options.restore(*options);
    return {};
}

void Source::post(TW_UINT16 message) {
    // lParam carries the identity Id, the tag event checks before taking a message as this
    // source's.
    pagimoPostMessage(m_window, kSourceNotification, message, static_cast<std::int64_t>(m_identity.Id));
}

}  // namespace pagimo::sanedsm
