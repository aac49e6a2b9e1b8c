#pragma once
// The steps of an operation, each writing its trace line and moving the context's session
// through the TWAIN states by its transitions; the message hook and the nested message loops;
// the framing every TWAIN operation runs in.

#include "twain/twain_context.h"

struct PagimoMessage;

namespace pagimo::twain {

bool Twain_LoadSourceManager(TwainContext& context);
void Twain_UnloadSourceManager(TwainContext& context, bool release);
void CreateProxyWindow(TwainContext& context);
void DestroyProxyWindow(TwainContext& context, bool release);
bool Twain_OpenSourceManager(TwainContext& context);
bool Twain_CloseSourceManager(TwainContext& context);
// Opens the parameter set's selected source, or the manager's default one when its name is
// empty (or when no parameter set is attached).
bool Twain_OpenSource(TwainContext& context);
bool Twain_EnableSource(TwainContext& context);
bool Twain_DisableSource(TwainContext& context);
bool Twain_CloseSource(TwainContext& context);
bool Twain_AbortAllPendingXfers(TwainContext& context);

// Custom source data: sent to the source after it is opened, kept after MSG_CLOSEDSOK.
void RestoreSourceSettings(TwainContext& context);
void SaveSourceSettings(TwainContext& context);

// Offers one message to the enabled source; answers whether the source consumed it.
bool Twain_MessageHook(TwainContext& context, const PagimoMessage& message);
// Why the modal loop ended.
enum class TLoopEnd {
    BatchEnded,      // the source had its batch of transfers
    SourceDisabled,  // the source was disabled (it asked to be closed, or refused to go on)
    Stopped,         // a stop request came while the source had nothing to transfer
    Quit,            // the application is quitting
};

// Runs while the source is enabled, until its batch of transfers ran or it is disabled.
TLoopEnd Twain_ModalEventLoop(TwainContext& context);
// Handles every waiting message without waiting; a quit message is posted again.
void Twain_EmptyMessageQueue(TwainContext& context);

// Destroys the proxy and unloads the library for good (the parameter set's destruction).
void ReleaseManagerCache(TManagerCache& cache);

// The framing of one TWAIN operation. Construction gives up at once when another operation is
// busy (entered() false); otherwise it marks the layer busy, remembers the active window and
// initialises the context. The destructor unwinds exactly what was reached, in reverse, with
// the global release policy, re-enables windows, reactivates the remembered one and clears the
// busy mark, also when an exception leaves the operation.
class TwainOperation {
public:
    explicit TwainOperation(TManagerCache& cache, TTwainParams* params = nullptr);
    ~TwainOperation();
    TwainOperation(const TwainOperation&) = delete;
    TwainOperation& operator=(const TwainOperation&) = delete;

    bool entered() const { return m_entered; }
    TwainContext& context() { return m_context; }

    // Proxy window, load and open the manager.
    bool openManager();
    // openManager (when not done yet), then the selected source.
    bool openSource();

private:
    TwainContext m_context;
    bool m_entered = false;
};

}  // namespace pagimo::twain
