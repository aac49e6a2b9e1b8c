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
    if (Twain_MessageHook(context, message))
        return;
    try {
        platform::dispatchMessage(message);
    } catch (...) {
        // A window's handler must not end the TWAIN session.
    }
}

// Clears the in-transfer mark however the transfer ends.
class InTransferMark {
public:
    explicit InTransferMark(TwainContext& context) : m_context(context) { m_context.InTransfer = true; }
    ~InTransferMark() { m_context.InTransfer = false; }
    InTransferMark(const InTransferMark&) = delete;
    InTransferMark& operator=(const InTransferMark&) = delete;

private:
    TwainContext& m_context;
};

void transferReady(TwainContext& context)
{
    if (context.InTransfer)
        return;
    {
        InTransferMark mark(context);
        context.State = TwainState::TransferReady;
        if (context.MultiPage)
            Twain_XferReadyMulti(context);
        else
            Twain_XferReady(context);
        if (context.Ending)
            Twain_DisableSource(context);
    }
    Trace("Twain_MessageHook : processed MSG_XFERREADY");
}

}  // namespace

bool Twain_MessageHook(TwainContext& context, const PagimoMessage& message)
{
    if (context.State < TwainState::SourceEnabled) {
        Trace("Twain_MessageHook : state = ", static_cast<int>(context.State));
        return false;
    }
    Trace("Twain_MessageHook : state>=5");
    PagimoMessage offered = message;
    TW_EVENT event{};
    event.pEvent = &offered;
    event.TWMessage = MSG_NULL;
    SourceCall(context, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    const bool consumed = context.LastReturnCode == TWRC_DSEVENT;
    Trace("Twain_MessageHook : event.msg=", TraceHex4(event.TWMessage));
    switch (event.TWMessage) {
    case MSG_XFERREADY:
        transferReady(context);
        break;
    case MSG_CLOSEDSREQ:
        Trace("Twain_MessageHook : processed MSG_CLOSEDSREQ");
        Twain_DisableSource(context);
        break;
    case MSG_CLOSEDSOK:
        Trace("Twain_MessageHook : processed MSG_CLOSEDSOK");
        context.CloseAccepted = true;
        Twain_DisableSource(context);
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

void Twain_ModalEventLoop(TwainContext& context)
{
    const std::shared_ptr<platform::MessageQueue> queue = platform::MessageQueue::forCurrentThread();
    context.StopLoop = false;
    while (context.State > TwainState::SourceOpen && !context.Acquired && !context.StopLoop) {
        if (context.stopRequested()) {
            Trace("Twain_ModalEventLoop : stop requested");
            context.Stopped = true;
            break;
        }
        PagimoMessage message{};
        if (!queue->get(message)) {
            // The application still has to quit once the acquisition has wound down.
            queue->postQuit(static_cast<int>(static_cast<std::int64_t>(message.wParam)));
            break;
        }
        Trace("Twain_ModalEventLoop : event.msg=", TraceHex4(message.message));
        handleMessage(context, message);
    }
    context.StopLoop = false;
    Trace("Twain_ModalEventLoop : end");
}

void Twain_EmptyMessageQueue(TwainContext& context)
{
    Trace("Twain_EmptyMessageQueue");
    const std::shared_ptr<platform::MessageQueue> queue = platform::MessageQueue::forCurrentThread();
    PagimoMessage message{};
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
