// The message hook and the nested message loops that run while a source is enabled.

#include "platform/message_queue.h"
#include "platform/window_record.h"
#include "twain/trace.h"
#include "twain/transfer.h"
#include "twain/twain_steps.h"

namespace pagimo::twain {

namespace {

void handleMessage(TwainContext& context, const PagimoMessage& message)
{
    // A message the source claims is not dispatched to any window.
    if (Twain_MessageHook(context, message))
        return;
    // Whatever a window handler throws is caught here.
    try {
        platform::dispatchMessage(message);
    } catch (...) {
        // A window's handler must not end the TWAIN session.
    }
}

// Tells the session the batch is over however the transfers end.
class BatchScope {
public:
    explicit BatchScope(TwainSession& session) : m_session(session) {}
    // The session is told the batch is over on every exit from the scope, including exceptions.
    ~BatchScope() { m_session.batchOver(); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    TwainSession& m_session;
};

void transferReady(TwainContext& context)
{
    // The session refuses a second notice while a batch is running, and nothing is transferred
    // then.
    if (!context.Session.transferReady())
        return;  // a notice met while the batch runs
    {
        BatchScope scope(context.Session);
        // MultiPage chooses between the page loop and the single-image transfer.
        const TBatchOutcome batch = context.MultiPage ? Twain_XferReadyMulti(context) : Twain_XferReady(context);
        context.Batch = batch;
        // Only a cancelled or failed batch disables the source here; after a normal end it stays
        // enabled.
        if (batch.troubled())
            Twain_DisableSource(context);
    }
    Trace("Twain_MessageHook : processed MSG_XFERREADY");
}

}  // namespace

bool Twain_MessageHook(TwainContext& context, const PagimoMessage& message)
{
    // Below state 5 no source can claim messages; the false answer lets the caller dispatch the
    // message.
    if (context.state() < TwainState::SourceEnabled) {
        Trace("Twain_MessageHook : state = ", static_cast<int>(context.state()));
        return false;
    }
    Trace("Twain_MessageHook : state>=5");
    // The source receives a copy, so the caller's message is not touched.
    PagimoMessage offered = message;
    TW_EVENT event{};
    event.pEvent = &offered;
    event.TWMessage = MSG_NULL;
    SourceCall(context, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    // Whether the message is consumed depends only on TWRC_DSEVENT; the TWMessage the source set
    // is acted on either way.
    const bool consumed = context.LastReturnCode == TWRC_DSEVENT;
    Trace("Twain_MessageHook : event.msg=", TraceHex4(event.TWMessage));
    switch (event.TWMessage) {
    case MSG_XFERREADY:
        context.TransferOffered = true;
        transferReady(context);
        break;
    case MSG_CLOSEDSREQ:
        Trace("Twain_MessageHook : processed MSG_CLOSEDSREQ");
        // This records whether the close request came before any MSG_XFERREADY.
        context.ClosedBeforeTransfer = !context.TransferOffered;
        Twain_DisableSource(context);
        break;
    case MSG_CLOSEDSOK:
        Trace("Twain_MessageHook : processed MSG_CLOSEDSOK");
        context.CloseAccepted = true;
        Twain_DisableSource(context);
        // Settings are saved only after the source has been disabled.
        SaveSourceSettings(context);
        break;
    case MSG_NULL:
        Trace("Twain_MessageHook : MSG_NULL");
        break;
    default:
        break;
    }
    if (context.ModalInterface)
        Trace("Twain_MessageHook : end");
    return consumed;
}

TLoopEnd Twain_ModalEventLoop(TwainContext& context)
{
    const std::shared_ptr<platform::MessageQueue> queue = platform::MessageQueue::forCurrentThread();
    TLoopEnd end = TLoopEnd::SourceDisabled;
    // The loop lasts until the source is disabled or has had its batch of transfers.
    while (context.state() > TwainState::SourceOpen && !context.Batch) {
        if (context.stopRequested()) {
            Trace("Twain_ModalEventLoop : stop requested");
            end = TLoopEnd::Stopped;
            break;
        }
        PagimoMessage message{};
        // A false answer here is taken as the quit message. It is posted again so an outer loop
        // still receives it.
        if (!queue->get(message)) {
            // The application still has to quit once the acquisition has wound down.
            queue->postQuit(static_cast<int>(static_cast<std::int64_t>(message.wParam)));
            end = TLoopEnd::Quit;
            break;
        }
        Trace("Twain_ModalEventLoop : event.msg=", TraceHex4(message.message));
        handleMessage(context, message);
    }
    // A batch that ran takes precedence over Stopped or Quit as the reason the loop ended.
    if (context.Batch)
        end = TLoopEnd::BatchEnded;
    Trace("Twain_ModalEventLoop : end");
    return end;
}

void Twain_EmptyMessageQueue(TwainContext& context)
{
    Trace("Twain_EmptyMessageQueue");
    const std::shared_ptr<platform::MessageQueue> queue = platform::MessageQueue::forCurrentThread();
    PagimoMessage message{};
    // Each message is removed as it is read. A quit message is reposted and ends the draining.
    while (queue->peek(message, platform::PeekMode::Remove)) {
        if (platform::isQuitMessage(message)) {
            queue->postQuit(static_cast<int>(static_cast<std::int64_t>(message.wParam)));
            break;
        }
        handleMessage(context, message);
    }
    Trace("Twain_EmptyMessageQueue : end");
}

}  // namespace pagimo::twain
