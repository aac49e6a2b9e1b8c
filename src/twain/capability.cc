/*
 * Wraps TWAIN capability gets and sets on the source of a TwainContext. A get goes through
 * getCapability, which keeps the returned container in a CapabilityAnswer so it is freed on scope
 * exit, then ReadContainer unpacks it into TContainerValues for the typed readers and fillList.
 * Each setter first gets the capability as a probe, then builds a one-value, enumeration or range
 * container and sends it with MSG_SET through sendContainer. The list setters send only what the
 * list's change mask flags, in the order items, current, range, so the last send made decides the
 * result. Image layout frames go through DAT_IMAGELAYOUT with FIX32 converted to and from double.
 */
#include "twain/capability.h"

#include "twain/capability_container.h"
#include "twain/trace.h"
#include "twain/twain_context.h"
#include "twain/twain_params.h"

#include <string_view>
#include <vector>

namespace pagimo::twain {

namespace {

constexpr std::string_view kOk = " : ok";
constexpr std::string_view kFailed = " : FAILED!";
constexpr double kFallbackResolution = 300.0;
// These are item sizes in bytes; fillList rejects any array or enumeration whose item type has a
// different size.
constexpr std::size_t kUInt16ItemSize = 2;
constexpr std::size_t kFix32ItemSize = 4;

// The container of a successful get; freed with this object.
struct CapabilityAnswer {
    // On a MSG_GET, the source fills the ConType and hContainer fields of this record.
    TW_CAPABILITY record{};
    // The container owns the handle only after a successful get; otherwise it stays empty.
    platform::GlobalMemory container;
};

bool getCapability(TwainContext& context, TW_UINT16 capability, CapabilityAnswer& answer) {
    Trace("GetCapability : ", TraceHex4(capability));
    answer.record = TW_CAPABILITY{capability, TWON_DONTCARE16, nullptr};
    const bool ok = SourceCall(context, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &answer.record);
    // Only a successful answer hands a container over to the application.
    if (ok) answer.container = platform::GlobalMemory(answer.record.hContainer);
    Trace("GetCapability : ", ok ? "Ok" : "FAILED!");
    return ok;
}

// Gets the capability and reads the container it answers with.
bool readAnswer(TwainContext& context, TW_UINT16 capability, TContainerValues& values) {
    CapabilityAnswer answer;
    if (!getCapability(context, capability, answer)) return false;
    // The container is freed when answer leaves scope at this return.
    return ReadContainer(answer.record.ConType, answer.container.get(), values);
}

void traceEnd(std::string_view name, bool ok) { Trace(name, ok ? kOk : kFailed); }

// The 32-bit slot of a one-value answer.
bool readOneValue(TwainContext& context, TW_UINT16 capability, std::string_view entryName, std::string_view name,
                  TW_UINT32& slot) {
    Trace(entryName);
    TContainerValues values;
    // Only a one-value answer counts; an enumeration, for example, returns false and leaves slot
    // untouched.
    const bool ok = readAnswer(context, capability, values) && values.ConType == TWON_ONEVALUE;
    if (ok) slot = values.CurrentValue;
    traceEnd(name, ok);
    return ok;
}

double slotToDouble(TW_UINT32 slot) { return fix32ToDouble(slotToFix32(slot)); }
TW_UINT32 doubleToSlot(double value) { return fix32ToSlot(doubleToFix32(value)); }
// Example: 0x00010005 keeps its low half, 5.
TW_UINT32 lowUInt16(TW_UINT32 slot) { return slot & 0xffffu; }

bool listItemsOfSize(const TContainerValues& values, std::size_t itemSize) {
    return itemTypeSize(values.ItemType) == itemSize;
}

// Fills `list` from a container whose items convert with `convert`. An enumeration without
// items is a success only when `emptyEnumerationOk`; an enumeration whose current index lies
// beyond its items is a failed read.
template <typename List, typename Convert>
bool fillList(const TContainerValues& values, std::size_t itemSize, bool emptyEnumerationOk, List& list,
              Convert convert) {
    switch (values.ConType) {
        case TWON_ARRAY:
            // The size check comes before any Add, so a mismatch leaves the list cleared and
            // empty.
            if (!listItemsOfSize(values, itemSize)) return false;
            for (TW_UINT32 item : values.Items) list.Add(convert(item));
            return true;
        case TWON_ENUMERATION:
            if (!listItemsOfSize(values, itemSize)) return false;
            // GetUINT16asInteger accepts an empty enumeration; GetFix32asDouble rejects it.
            if (values.Items.empty()) return emptyEnumerationOk;
            // Example: with 3 items and CurrentIndex 3, this fails before anything is added.
            if (values.CurrentIndex >= values.Items.size()) return false;
            for (TW_UINT32 item : values.Items) list.Add(convert(item));
            list.SetCurrent(convert(values.Items[values.CurrentIndex]));
            return true;
        case TWON_ONEVALUE:
            // A single value becomes both the only item and the current value.
            list.Add(convert(values.CurrentValue));
            list.SetCurrent(convert(values.CurrentValue));
            return true;
        case TWON_RANGE:
            // A range sets its bounds, step and current value but adds no items.
            list.SetRangeMin(convert(values.MinValue));
            list.SetRangeMax(convert(values.MaxValue));
            list.SetRangeStep(convert(values.StepSize));
            list.SetCurrent(convert(values.CurrentValue));
            return true;
        default:
            return false;
    }
}

// MSG_SET with a container built by the caller; the container is released afterwards.
bool sendContainer(TwainContext& context, TW_UINT16 capability, TW_UINT16 conType,
                   platform::GlobalMemory container) {
    // A null container fails without calling the source; a non-null container is freed when the
    // parameter leaves scope after the call.
    if (!container) return false;
    TW_CAPABILITY record{capability, conType, container.get()};
    return SourceCall(context, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &record);
}

bool setOneValue(TwainContext& context, TW_UINT16 capability, std::string_view name, std::string_view okText,
                 TW_UINT16 itemType, TW_UINT32 slot) {
    Trace(name);
    // The get must succeed first; on failure, no container is built and no set is sent.
    const bool ok = GetCapability(context, capability) &&
                    sendContainer(context, capability, TWON_ONEVALUE, MakeOneValue(itemType, slot));
    Trace(name, ok ? okText : kFailed);
    return ok;
}

// Gets the capability; when the source answers, clears `list` and reads the container.
bool readListAnswer(TwainContext& context, TW_UINT16 capability, TValueList& list, TContainerValues& values) {
    CapabilityAnswer answer;
    if (!getCapability(context, capability, answer)) return false;
    // The list is cleared only after a successful get, so a failed get keeps its old contents.
    list.Clear();
    return ReadContainer(answer.record.ConType, answer.container.get(), values);
}

// Only the low 16 bits are read, without sign: 0xFFFF reads as 65535, and -1 written back becomes
// 0xFFFF.
std::int32_t slotToInteger(TW_UINT32 slot) { return static_cast<std::int32_t>(lowUInt16(slot)); }
TW_UINT32 integerToSlot(std::int32_t value) { return lowUInt16(static_cast<TW_UINT32>(value)); }

// The get a list setter starts with; a failure ends the setter with its trace line.
bool probeForSet(TwainContext& context, TW_UINT16 capability, std::string_view name) {
    Trace(name);
    if (GetCapability(context, capability)) return true;
    traceEnd(name, false);
    return false;
}

// Every item as an enumeration whose current index is that of the current value (-1 when it
// is not among the items), default index 0.
template <typename List, typename ToSlot>
bool sendItems(TwainContext& context, TW_UINT16 capability, TW_UINT16 itemType, List& list, ToSlot toSlot) {
    std::vector<TW_UINT32> items;
    for (std::int32_t i = 0; i < list.Count(); ++i) items.push_back(toSlot(list.Item(i)));
    // When the current value is missing, IndexOf gives -1, and the cast turns it into 0xFFFFFFFF.
    const auto currentIndex = static_cast<TW_UINT32>(list.IndexOf(list.CurrentValue()));
    return sendContainer(context, capability, TWON_ENUMERATION, MakeEnumeration(itemType, items, currentIndex, 0));
}

}  // namespace

// The answer is discarded when this returns; only the success of the get is reported.
bool GetCapability(TwainContext& context, TW_UINT16 capability) {
    CapabilityAnswer answer;
    return getCapability(context, capability, answer);
}

bool GetOneBoolean(TwainContext& context, TW_UINT16 capability, bool& value) {
    TW_UINT32 slot = 0;
    if (!readOneValue(context, capability, "GetOneBoolean", "GetOneBoolean", slot)) return false;
    // Any nonzero low 16 bits read as true.
    value = lowUInt16(slot) != 0;
    return true;
}

bool GetOneUINT16(TwainContext& context, TW_UINT16 capability, TW_UINT16& value) {
    TW_UINT32 slot = 0;
    if (!readOneValue(context, capability, "GetOneUINT16", "GetOneUINT16", slot)) return false;
    value = static_cast<TW_UINT16>(lowUInt16(slot));
    return true;
}

bool GetOneINT16(TwainContext& context, TW_UINT16 capability, TW_INT16& value) {
    TW_UINT32 slot = 0;
    if (!readOneValue(context, capability, "GetOneINT16", "GetOneINT16", slot)) return false;
    // The sign comes from the 16-bit value: 0xFFFF reads as -1.
    value = static_cast<TW_INT16>(static_cast<TW_UINT16>(lowUInt16(slot)));
    return true;
}

bool GetOneINT32(TwainContext& context, TW_UINT16 capability, TW_INT32& value) {
    TW_UINT32 slot = 0;
    if (!readOneValue(context, capability, "GetOneINT32", "GetOneINT32", slot)) return false;
    // The whole 32-bit slot is used, not just its low half.
    value = static_cast<TW_INT32>(slot);
    return true;
}

bool GetOneFIX32asDouble(TwainContext& context, TW_UINT16 capability, double& value) {
    TW_UINT32 slot = 0;
    if (!readOneValue(context, capability, "GetOnFIX32asDouble", "GetOneFIX32asDouble", slot)) return false;
    value = slotToDouble(slot);
    return true;
}

bool GetFix32asDouble(TwainContext& context, TW_UINT16 capability, TDoubleList& list) {
    Trace("GetFix32asDouble");
    TContainerValues values;
    bool ok = readListAnswer(context, capability, list, values);
    if (ok) {
        const bool resolution = capability == ICAP_XRESOLUTION || capability == ICAP_YRESOLUTION;
        // A negative one-value X or Y resolution is replaced by 300 before filling: -1 reads as
        // 300.
        if (resolution && values.ConType == TWON_ONEVALUE && slotToDouble(values.CurrentValue) < 0.0) {
            values.CurrentValue = doubleToSlot(kFallbackResolution);
        }
        // An empty enumeration fails here.
        ok = fillList(values, kFix32ItemSize, false, list, slotToDouble);
    }
    traceEnd("GetFix32asDouble", ok);
    return ok;
}

bool GetUINT16asInteger(TwainContext& context, TW_UINT16 capability, TIntegerList& list) {
    Trace("GetUINT16asInteger");
    TContainerValues values;
    const bool ok = readListAnswer(context, capability, list, values) &&
                    fillList(values, kUInt16ItemSize, true, list, slotToInteger);
    traceEnd("GetUINT16asInteger", ok);
    return ok;
}

bool SetOnBoolCapability(TwainContext& context, bool value, TW_UINT16 capability) {
    // The boolean is sent as 1 or 0.
    return setOneValue(context, capability, "SetOnBoolCapability", " : Ok", TWTY_BOOL, value ? 1u : 0u);
}

bool SetOneUINT16Capability(TwainContext& context, TW_UINT16 value, TW_UINT16 capability) {
    return setOneValue(context, capability, "SetOneUINT16Capability", kOk, TWTY_UINT16, value);
}

bool SetOneINT16Capability(TwainContext& context, TW_INT16 value, TW_UINT16 capability) {
    // The value is reinterpreted in 16 bits: -2 is sent as 0xFFFE.
    return setOneValue(context, capability, "SetOneINT16Capability", kOk, TWTY_INT16, static_cast<TW_UINT16>(value));
}

bool SetOneINT32Capability(TwainContext& context, TW_INT32 value, TW_UINT16 capability) {
    return setOneValue(context, capability, "SetOneINT32Capability", kOk, TWTY_INT32, static_cast<TW_UINT32>(value));
}

bool SetOneDoubleAsFIX32Capability(TwainContext& context, TW_UINT16 capability, double value) {
    return setOneValue(context, capability, "SetOneDoubleAsFIX32Capability", kOk, TWTY_FIX32, doubleToSlot(value));
}

bool SetIntegerAsUINT16Capability(TwainContext& context, TIntegerList& list, TW_UINT16 capability) {
    constexpr std::string_view name = "SetIntegerAsUINT16Capability";
    if (!probeForSet(context, capability, name)) return false;
    bool ok = true;
    // When both the items and current flags are set, the current-value send overwrites ok, so its
    // result decides the return value.
    if ((list.ChangeMask() & kItemsChanged) != 0) ok = sendItems(context, capability, TWTY_UINT16, list, integerToSlot);
    if ((list.ChangeMask() & kCurrentChanged) != 0) {
        ok = sendContainer(context, capability, TWON_ONEVALUE,
                           MakeOneValue(TWTY_UINT16, integerToSlot(list.CurrentValue())));
    }
    traceEnd(name, ok);
    return ok;
}

bool SetDoubleAsFIX32Capability(TwainContext& context, TDoubleList& list, TW_UINT16 capability) {
    constexpr std::string_view name = "SetDoubleAsFIX32Capability";
    if (!probeForSet(context, capability, name)) return false;
    bool ok = true;
    if ((list.ChangeMask() & kItemsChanged) != 0) ok = sendItems(context, capability, TWTY_FIX32, list, doubleToSlot);
    if ((list.ChangeMask() & kCurrentChanged) != 0) {
        ok = sendContainer(context, capability, TWON_ONEVALUE,
                           MakeOneValue(TWTY_FIX32, doubleToSlot(list.CurrentValue())));
    }
    // The range, when flagged, is sent last, with the list's current value as its current and 0 as
    // its default.
    if ((list.ChangeMask() & kRangeChanged) != 0) {
        ok = sendContainer(context, capability, TWON_RANGE,
                           MakeRange(TWTY_FIX32, doubleToSlot(list.RangeMin()), doubleToSlot(list.RangeMax()),
                                     doubleToSlot(list.RangeStep()), 0, doubleToSlot(list.CurrentValue())));
    }
    traceEnd(name, ok);
    return ok;
}

void SetUnitsToInches(TwainContext& context) {
    TIntegerList units;
    // The units are set only when they could be read and differ from inches; a failed set is not
    // reported.
    if (GetUINT16asInteger(context, ICAP_UNITS, units) && units.CurrentValue() != TWUN_INCHES) {
        units.SetCurrent(TWUN_INCHES);
        SetIntegerAsUINT16Capability(context, units, ICAP_UNITS);
    }
}

// frame is left untouched when the get fails.
bool GetAcquireFrame(TwainContext& context, TAcquireFrame& frame) {
    TW_IMAGELAYOUT layout{};
    const bool ok = SourceCall(context, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout);
    if (ok) {
        frame.Left = fix32ToDouble(layout.Frame.Left);
        frame.Top = fix32ToDouble(layout.Frame.Top);
        frame.Right = fix32ToDouble(layout.Frame.Right);
        frame.Bottom = fix32ToDouble(layout.Frame.Bottom);
    }
    traceEnd("GetAcquireFrame", ok);
    return ok;
}

void SetAcquireFrame(TwainContext& context, const TAcquireFrame& frame) {
    Trace("SetAcquireFrame");
    TW_IMAGELAYOUT layout{};
    layout.Frame.Left = doubleToFix32(frame.Left);
    layout.Frame.Top = doubleToFix32(frame.Top);
    layout.Frame.Right = doubleToFix32(frame.Right);
    layout.Frame.Bottom = doubleToFix32(frame.Bottom);
    // The result of the set is not checked, and the function returns nothing.
    SourceCall(context, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    Trace("SetAcquireFrame : end");
}

}  // namespace pagimo::twain
