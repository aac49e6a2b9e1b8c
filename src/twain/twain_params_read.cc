// Reading the selected source's capabilities into the parameter set, each member falling back
// to its own value when the source does not answer.

#include "twain/capability.h"
#include "twain/twain_context.h"
#include "twain/twain_params.h"

namespace pagimo::twain {

void TTwainParams::ReadCapabilities(TwainContext& context) {
    for (const TParameterCapability& row : CapabilityTable()) {
        if (row.Read != nullptr && (row.ReadWhenMinimal || !MinimalNegotiation)) row.Read(context, *this, row);
    }
    if (!MinimalNegotiation && m_useAcquireFrame) GetAcquireFrame(context, m_acquireFrame);
    clearChangeMasks();
    m_capabilitiesRead = true;
}

void TTwainParams::clearChangeMasks() {
    for (const TParameterCapability& row : CapabilityTable()) {
        if (TValueList* list = MemberList(*this, row)) list->SetChangeMask(0);
    }
}

}  // namespace pagimo::twain
