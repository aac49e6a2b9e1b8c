#pragma once
// The TWAIN states of one operation and their one owner. The state moves only through the
// transitions of the standard's state table, one function each: each sends its triplet (the
// two the source starts itself are told to it), checks the answer and moves the state only as
// the answer allows.

#include "twain/twain_types.h"

#include <cstdint>

namespace pagimo::twain {

struct TwainContext;

// The TWAIN states, numbered as the standard numbers them.
enum class TwainState : std::int32_t {
    PreSession = 1,     // nothing loaded
    ManagerLoaded = 2,
    ManagerOpen = 3,
    SourceOpen = 4,
    SourceEnabled = 5,
    TransferReady = 6,
    Transferring = 7,
};

class TwainSession {
public:
    // Calls go through `context`'s wrappers, so failures are recorded and traced as usual.
    explicit TwainSession(TwainContext& context) : m_context(context) {}
    TwainSession(const TwainSession&) = delete;
    TwainSession& operator=(const TwainSession&) = delete;

    TwainState state() const { return m_state; }

    // 1 -> 2: the manager's entry point is at hand (the library is the manager cache's).
    bool managerLoaded(DSMENTRYPROC entry);
    // 2 -> 1: the entry point is let go.
    void managerUnloaded();
    // 2 -> 3: DG_CONTROL / DAT_PARENT / MSG_OPENDSM with the context's manager window.
    bool openManager();
    // 3 -> 2: DG_CONTROL / DAT_PARENT / MSG_CLOSEDSM.
    bool closeManager();
    // 3 -> 4: DG_CONTROL / DAT_IDENTITY / MSG_OPENDS with the context's source identity.
    bool openSource();
    // 4 -> 3: DG_CONTROL / DAT_IDENTITY / MSG_CLOSEDS.
    bool closeSource();
    // 4 -> 5: DG_CONTROL / DAT_USERINTERFACE / `message` (MSG_ENABLEDS or MSG_ENABLEDSUIONLY).
    // Any answer but TWRC_FAILURE and TWRC_CANCEL enables (TWRC_CHECKSTATUS included).
    bool enableSource(TW_UINT16 message);
    // 5 -> 4: DG_CONTROL / DAT_USERINTERFACE / MSG_DISABLEDS. The source counts as disabled
    // whatever it answers: the application is done with it either way.
    void disableSource();
    // 5 -> 6: the source said MSG_XFERREADY. False, changing nothing, while a batch of
    // transfers is running already (a notice met by a nested message loop).
    bool transferReady();
    // The batch that transferReady started is over, whatever state it left.
    void batchOver() { m_batchRunning = false; }
    // 6 -> 7: the source answered a transfer request with an image, or with a cancel; it holds
    // the transfer until MSG_ENDXFER.
    void transferAnswered();
    // 7 -> 6 or 5: DG_CONTROL / DAT_PENDINGXFERS / MSG_ENDXFER, the one place it is sent; 6
    // while the source says more transfers are pending.
    bool endTransfer();
    // 6 -> 5: DG_CONTROL / DAT_PENDINGXFERS / MSG_RESET, dropping every pending transfer.
    bool resetTransfers();
    // 6 or 7 -> 5 without the source's word: only when winding down after it refused to end
    // its transfers, so that it can still be disabled and closed.
    void abandonTransfers();

private:
    // A DG_CONTROL call to the manager that moves `from` -> `to` when it succeeds.
    bool managerTransition(TwainState from, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data, TwainState to);

    TwainContext& m_context;
    TwainState m_state = TwainState::PreSession;
    bool m_batchRunning = false;
};

}  // namespace pagimo::twain
