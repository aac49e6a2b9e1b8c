// Twain_SetCapabilities: what the application asked for, sent to the opened source in a fixed
// order before it is enabled. A failed step never stops the sequence.

#include "twain/capability.h"
#include "twain/trace.h"
#include "twain/twain_context.h"
#include "twain/twain_params.h"

namespace pagimo::twain {

bool Twain_SetCapabilities(TwainContext& context, TTwainParams& params) {
    if (params.MinimalNegotiation) {
        context.Mode = TransferMode::File;
    } else {
        params.EnsureSourceCapabilities();
        TNegotiation negotiation;
        for (const TParameterCapability* row : CapabilitiesInSendOrder()) {
            if (row->Send != nullptr) row->Send(context, params, *row, negotiation);
        }
        if (params.UseAcquireFrame()) {
            Trace("Twain_SetCapabilities : SETACQUIREFRAME");
            SetAcquireFrame(context, params.AcquireFrame());
        }
    }
    Trace("Twain_SetCapabilities : end");
    return true;
}

}  // namespace pagimo::twain
