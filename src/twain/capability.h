#pragma once
// Capability negotiation with an open source: the readers that fill the parameter set from the
// source's answers, the setters that send values back, the acquisition frame, and the fixed
// sequence of requests sent before a source is enabled. Every operation answers a boolean and
// writes its trace lines; a container of a shape a reader does not handle is a failed read.

#include "twain/twain_types.h"
#include "twain/value_list.h"

namespace pagimo::twain {

struct TwainContext;
struct TAcquireFrame;
class TTwainParams;

// DG_CONTROL / DAT_CAPABILITY / MSG_GET for `capability`; releases what the source returns.
bool GetCapability(TwainContext& context, TW_UINT16 capability);

// Readers of a one-value answer.
bool GetOneBoolean(TwainContext& context, TW_UINT16 capability, bool& value);
bool GetOneUINT16(TwainContext& context, TW_UINT16 capability, TW_UINT16& value);
bool GetOneINT16(TwainContext& context, TW_UINT16 capability, TW_INT16& value);
bool GetOneINT32(TwainContext& context, TW_UINT16 capability, TW_INT32& value);
bool GetOneFIX32asDouble(TwainContext& context, TW_UINT16 capability, double& value);

// Readers into a value list (cleared first when the source answers): items of an array or an
// enumeration (with its current item), a one value as one item and the current value, or a
// range. A negative one-value resolution reads as 300 dpi.
bool GetFix32asDouble(TwainContext& context, TW_UINT16 capability, TDoubleList& list);
bool GetUINT16asInteger(TwainContext& context, TW_UINT16 capability, TIntegerList& list);

// Setters: a get first (a capability the source does not know is not set), then MSG_SET with a
// one-value container. The answer is whether the set succeeded.
bool SetOnBoolCapability(TwainContext& context, bool value, TW_UINT16 capability);
bool SetOneUINT16Capability(TwainContext& context, TW_UINT16 value, TW_UINT16 capability);
bool SetOneINT16Capability(TwainContext& context, TW_INT16 value, TW_UINT16 capability);
bool SetOneINT32Capability(TwainContext& context, TW_INT32 value, TW_UINT16 capability);
bool SetOneDoubleAsFIX32Capability(TwainContext& context, TW_UINT16 capability, double value);

// List setters: by the change mask, the items as an enumeration, the current value as a one
// value, (floating point only) the range; in that order. Sending nothing answers true.
bool SetIntegerAsUINT16Capability(TwainContext& context, TIntegerList& list, TW_UINT16 capability);
bool SetDoubleAsFIX32Capability(TwainContext& context, TDoubleList& list, TW_UINT16 capability);

// ICAP_UNITS := inches, unless the source already measures in inches.
void SetUnitsToInches(TwainContext& context);

// The frame of the image layout (DAT_IMAGELAYOUT), in inches.
bool GetAcquireFrame(TwainContext& context, TAcquireFrame& frame);
// The source's answer is not looked at.
void SetAcquireFrame(TwainContext& context, const TAcquireFrame& frame);

// The requests sent to the opened source before it is enabled, in their fixed order. Settles
// the context's transfer mode and whether 1-bit images come inverted. Always answers true.
bool Twain_SetCapabilities(TwainContext& context, TTwainParams& params);

}  // namespace pagimo::twain
