#pragma once
// Capability containers in global memory, built for the application's gets and read (with
// every size checked) from its sets.

#include <optional>
#include <vector>

#include "twain/twain_types.h"

namespace pagimo::sanedsm {

// What a capability holds, in TWAIN's terms. Values are 32-bit slots: narrow items in the
// low-order bytes, FIX32 as fix32ToSlot lays it out.
struct CapabilityValue {
    twain::TW_UINT16 itemType = twain::TWTY_UINT16;
    // Enumeration (or array) items; empty for a range or a single value.
    std::vector<twain::TW_UINT32> items;
    bool isRange = false;
    bool isArray = false;
    twain::TW_UINT32 rangeMin = 0, rangeMax = 0, rangeStep = 0;
    twain::TW_UINT32 current = 0;
    twain::TW_UINT32 defaultValue = 0;
};

// The container a MSG_GET answers with: an enumeration, a range, an array, or a one-value when
// there is only one possible value.
twain::TW_HANDLE makeFullContainer(const CapabilityValue& value, twain::TW_UINT16& conType);
// A one-value container of `slot`.
twain::TW_HANDLE makeOneValue(twain::TW_UINT16 itemType, twain::TW_UINT32 slot);

// The value a MSG_SET asks for: a one-value's item, an enumeration's current item or a range's
// current value, with its item type. Empty for a malformed or unsupported container.
struct RequestedValue {
    twain::TW_UINT16 itemType;
    twain::TW_UINT32 slot;
};
std::optional<RequestedValue> readRequestedValue(const twain::TW_CAPABILITY& capability);

// Reads a slot as the signed value of its item type (FIX32 as a double).
double slotAsNumber(twain::TW_UINT16 itemType, twain::TW_UINT32 slot);

}  // namespace pagimo::sanedsm
