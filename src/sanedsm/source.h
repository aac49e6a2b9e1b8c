#pragma once
// One open TWAIN source: a SANE device with its capabilities, its batch of pages and the
// notifications it posts to the application's window.

#include <memory>

#include "platform/window_record.h"
#include "sanedsm/capabilities.h"
#include "sanedsm/dialog_mailbox.h"
#include "sanedsm/dialog_session.h"
#include "sanedsm/page_reader.h"
#include "sanedsm/sane_options.h"
#include "sanedsm/sane_session.h"
#include "twain/twain_types.h"

namespace pagimo::sanedsm {

// The window message a source posts: wParam is the TWAIN message (MSG_XFERREADY,
// MSG_CLOSEDSREQ, MSG_CLOSEDSOK), lParam the source's identity Id.
constexpr std::uint32_t kSourceNotification = PAGIMO_WM_USER + 0x100;
// The message a source's own dialog wakes it with (lParam the source's identity Id); the
// application hands it back through DAT_EVENT like any other.
constexpr std::uint32_t kSourceDialogWork = PAGIMO_WM_USER + 0x101;

// How a source shows its own dialog: the factory (none: never), and the application's language.
struct DialogChoice {
    DialogFactory factory;
    bool french = false;
};

class Source {
public:
    Source(SaneSession& session, const std::string& deviceName, const twain::TW_IDENTITY& identity,
           PagimoWindow* managerWindow, DialogChoice dialogs = {});
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    const twain::TW_IDENTITY& identity() const { return m_identity; }
    // One call addressed to this source; the condition of its outcome is kept for DAT_STATUS.
    twain::TW_UINT16 call(twain::TW_UINT32 dg, twain::TW_UINT16 dat, twain::TW_UINT16 msg, void* data);
    // TWAIN state: 4 open, 5 enabled, 6 transfer ready, 7 transferring.
    int state() const { return m_state; }

private:
    Outcome dispatch(twain::TW_UINT32 dg, twain::TW_UINT16 dat, twain::TW_UINT16 msg, void* data);
    Outcome capability(twain::TW_UINT16 msg, twain::TW_CAPABILITY& cap);
    Outcome userInterface(twain::TW_UINT16 msg, twain::TW_USERINTERFACE& ui);
    Outcome event(twain::TW_EVENT& event);
    Outcome pendingTransfers(twain::TW_UINT16 msg, twain::TW_PENDINGXFERS& pending);
    Outcome setupMemory(twain::TW_SETUPMEMXFER& setup);
    Outcome imageInfo(twain::TW_IMAGEINFO& info);
    Outcome imageLayout(twain::TW_UINT16 msg, twain::TW_IMAGELAYOUT& layout);
    Outcome memoryTransfer(twain::TW_IMAGEMEMXFER& xfer);
    Outcome nativeTransfer(twain::TW_HANDLE& dib);
    Outcome customData(twain::TW_UINT16 msg, twain::TW_CUSTOMDSDATA& data);

    // Shows the device's own dialog; false when none can be shown.
    bool openDialog();
    void closeDialog();
    // Serves what the dialog asked; answers MSG_XFERREADY once a scan has started,
    // MSG_CLOSEDSREQ when the dialog is done without one, otherwise MSG_NULL.
    twain::TW_UINT16 serveDialog();
    twain::TW_UINT16 scanFromDialog();
    // Takes the resolutions and the paper source in force and starts the first page.
    SANE_Status startBatch();
    // Starts the first page of a batch or the next one; remembers how the start went.
    SANE_Status startPage();
    // After a page: how many more are pending (0xFFFF: an unknown number), starting the next.
    twain::TW_UINT16 nextPage();
    // The batch is over: device stopped, state 5, the application asked to close.
    void endBatch();
    // sane_cancel, once for each batch.
    void stopDevice();
    // A failed page ends the batch.
    Outcome failPage(const Outcome& outcome);
    bool pageReady() const { return m_pageStatus == SANE_STATUS_GOOD; }
    void post(twain::TW_UINT16 message);

    Device m_device;
    OptionSet m_options;
    Capabilities m_capabilities;
    PageReader m_reader;
    twain::TW_IDENTITY m_identity;
    PagimoWindow* m_managerWindow;
    PagimoWindow* m_window = nullptr;
    DialogChoice m_dialogs;
    std::shared_ptr<DialogMailbox> m_mailbox;
    std::unique_ptr<SourceDialog> m_dialog;
    std::unique_ptr<DialogSession> m_dialogSession;
    int m_state = 4;
    SANE_Status m_pageStatus = SANE_STATUS_EOF;
    int m_pagesDone = 0;
    // Taken before the batch starts: a device may not answer option reads while it scans.
    double m_xResolution = 0;
    double m_yResolution = 0;
    bool m_feeder = false;
    bool m_pageDelivered = false;
    bool m_batchFailed = false;
    bool m_deviceActive = false;
    twain::TW_UINT16 m_condition = twain::TWCC_SUCCESS;
};

}  // namespace pagimo::sanedsm
