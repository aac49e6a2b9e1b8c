#pragma once
// A row of the parameter set's capability table: which member a capability fills, the item
// type and container it travels in, how it is read from a source and sent back, and its place
// in the negotiation and in the capability report.

#include "twain/twain_types.h"
#include "twain/value_list.h"

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace pagimo::twain {

struct TwainContext;
class TTwainParams;
struct TParameterCapability;

// The member of the parameter set a capability is held in; none for a capability only
// negotiated or reported.
using TParameterMember =
    std::variant<std::monostate, TDoubleList TTwainParams::*, TIntegerList TTwainParams::*, bool TTwainParams::*,
                 double TTwainParams::*, std::int32_t TTwainParams::*, std::uint8_t TTwainParams::*>;

// What one step of the negotiation leaves to the later ones.
struct TNegotiation {
    // The pixel type (and on colour the chunky layout) was accepted: memory transfer may be
    // asked for.
    bool ImageAccepted = true;
};

using TCapabilityReader = void (*)(TwainContext&, TTwainParams&, const TParameterCapability&);
using TCapabilitySender = void (*)(TwainContext&, TTwainParams&, const TParameterCapability&, TNegotiation&);

// The line of the capability report that asks about a capability.
struct TReportLine {
    std::uint8_t Line = 0;  // 1 for the first line; 0: not reported
    const char* Label = nullptr;
    // The current value shown after the support, if any.
    bool (TTwainParams::*Value)() = nullptr;
};

struct TParameterCapability {
    TParameterMember Member;
    TW_UINT16 Capability;
    const char* Name;  // as TWAIN names it; labels the capability's step of the negotiation
    TW_UINT16 ItemType;
    // TWON_ONEVALUE for a single value; TWON_ENUMERATION for a value list, read from any list
    // container and sent as its change mask says.
    TW_UINT16 Container;
    bool ReadOnly;
    TCapabilityReader Read;  // null: not read
    TCapabilitySender Send;  // null: never sent (always so when read-only)
    // What the member takes when the source does not answer; for a value sent only when set,
    // the value that leaves the source's own setting alone.
    double Fallback;
    bool ReadWhenMinimal;      // read even when the negotiation is minimal
    std::uint8_t SendStep;     // 1 for the first request of the negotiation; 0: not sent
    TReportLine Report;
};

// The value list a row's member is, if it is one.
TValueList* MemberList(TTwainParams& params, const TParameterCapability& row);

// The rows of the parameter set's table (TTwainParams::CapabilityTable) in the order of the
// negotiation and of the report, those without a place there left out.
const std::vector<const TParameterCapability*>& CapabilitiesInSendOrder();
const std::vector<const TParameterCapability*>& CapabilitiesInReportOrder();

}  // namespace pagimo::twain
