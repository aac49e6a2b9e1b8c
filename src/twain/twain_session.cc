/*
 * Carries out TwainSession's moves. Manager opens and closes go through managerTransition, which
 * acts only from the exact expected state and advances only when ManagerCall succeeds.
 * Source-level moves send their triplet through SourceCall on the context's UserInterface or
 * PendingXfers record. transferReady, transferAnswered and abandonTransfers only record what
 * happened, sending nothing.
 */
#include "twain/twain_session.h"

#include "twain/twain_context.h"

namespace pagimo::twain {

bool TwainSession::managerLoaded(DSMENTRYPROC entry)
{
    // Twain_LoadSourceManager passes cache.Entry here unchecked, so a failed library load shows up
    // as false from this null check.
    if (m_state != TwainState::PreSession || entry == nullptr)
        return false;
    m_context.Entry = entry;
    m_state = TwainState::ManagerLoaded;
    return true;
}

void TwainSession::managerUnloaded()
{
    if (m_state > TwainState::ManagerLoaded)
        return;  // the manager is still open: unloading its code now would pull it from under it
    m_context.Entry = nullptr;
    m_state = TwainState::PreSession;
}

bool TwainSession::managerTransition(TwainState from, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data, TwainState to)
{
    // The state check runs first, so an out-of-order call never reaches the manager; a failed call
    // leaves the state at `from`.
    if (m_state != from || !ManagerCall(m_context, DG_CONTROL, dat, msg, data))
        return false;
    m_state = to;
    return true;
}

bool TwainSession::openManager()
{
    return managerTransition(TwainState::ManagerLoaded, DAT_PARENT, MSG_OPENDSM, &m_context.ManagerWindow,
                             TwainState::ManagerOpen);
}

bool TwainSession::closeManager()
{
    return managerTransition(TwainState::ManagerOpen, DAT_PARENT, MSG_CLOSEDSM, &m_context.ManagerWindow,
                             TwainState::ManagerLoaded);
}

bool TwainSession::openSource()
{
    // The manager reads which source to open from SourceIdentity and writes the opened source's
    // identity back into it.
    return managerTransition(TwainState::ManagerOpen, DAT_IDENTITY, MSG_OPENDS, &m_context.SourceIdentity,
                             TwainState::SourceOpen);
}

bool TwainSession::closeSource()
{
    return managerTransition(TwainState::SourceOpen, DAT_IDENTITY, MSG_CLOSEDS, &m_context.SourceIdentity,
                             TwainState::ManagerOpen);
}

bool TwainSession::enableSource(TW_UINT16 message)
{
    if (m_state != TwainState::SourceOpen)
        return false;
    // The result of SourceCall is not used; LastReturnCode tells a refusal or cancel apart from
    // the other answers.
    SourceCall(m_context, DG_CONTROL, DAT_USERINTERFACE, message, &m_context.UserInterface);
    const TW_UINT16 rc = m_context.LastReturnCode;
    if (rc == TWRC_FAILURE || rc == TWRC_CANCEL)
        return false;
    m_state = TwainState::SourceEnabled;
    return true;
}

void TwainSession::disableSource()
{
    if (m_state != TwainState::SourceEnabled)
        return;
    SourceCall(m_context, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &m_context.UserInterface);
    m_state = TwainState::SourceOpen;
}

bool TwainSession::transferReady()
{
    // The flag is checked apart from the state: after endTransfer drops back to 5, a repeated
    // notice is still refused until batchOver clears it.
    if (m_batchRunning || m_state != TwainState::SourceEnabled)
        return false;
    m_batchRunning = true;
    m_state = TwainState::TransferReady;
    return true;
}

void TwainSession::transferAnswered()
{
    if (m_state == TwainState::TransferReady)
        m_state = TwainState::Transferring;
}

bool TwainSession::endTransfer()
{
    if (m_state != TwainState::Transferring)
        return false;
    m_context.PendingXfers = TW_PENDINGXFERS{};
    if (!SourceCall(m_context, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &m_context.PendingXfers))
        return false;
    // Example: Count 2 stays at 6 for the next transfer, and Count 0 returns to 5. Any nonzero
    // Count, negative ones included, counts as pending.
    m_state = m_context.PendingXfers.Count != 0 ? TwainState::TransferReady : TwainState::SourceEnabled;
    return true;
}

bool TwainSession::resetTransfers()
{
    if (m_state != TwainState::TransferReady)
        return false;
    m_context.PendingXfers = TW_PENDINGXFERS{};
    if (!SourceCall(m_context, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &m_context.PendingXfers))
        return false;
    m_state = TwainState::SourceEnabled;
    return true;
}

void TwainSession::abandonTransfers()
{
    if (m_state > TwainState::SourceEnabled)
        m_state = TwainState::SourceEnabled;
}

}  // namespace pagimo::twain
