/*
 * Builds TWAIN capability containers in global memory from a CapabilityValue, and reads back the
 * one value an application's container asks for. makeFullContainer picks a range, one-value, array
 * or enumeration layout. It writes a fixed header and then the items, packed at their item type's
 * width. readRequestedValue checks the container type and the locked size before copying any
 * header. It then takes the one-value item, the range's current value or the enumeration's current
 * item. Values travel as 32-bit slots: they are narrowed on write, masked back by widen on read,
 * and turned into signed or fixed-point numbers by slotAsNumber.
 */
#include "sanedsm/containers.h"

#include <cstring>

namespace pagimo::sanedsm {

using namespace twain;

namespace {

// Items of a list container in their own width.
void writeItem(std::uint8_t* at, TW_UINT16 itemType, TW_UINT32 slot) {
    // Widths other than 1 and 2 take the 4-byte branch. Narrow items keep only the slot's low
    // bytes: slot 0x1234 written as a one-byte item stores 0x34.
    const std::size_t size = itemTypeSize(itemType);
    if (size == 1) {
        const auto v = static_cast<TW_UINT8>(slot);
        std::memcpy(at, &v, 1);
    } else if (size == 2) {
        const auto v = static_cast<TW_UINT16>(slot);
        std::memcpy(at, &v, 2);
    } else {
        std::memcpy(at, &slot, 4);
    }
}

// Copies through memcpy because list items sit packed right after the header and may be unaligned.
// Every result is zero-extended into a 32-bit slot.
TW_UINT32 readItem(const std::uint8_t* at, std::size_t size) {
    if (size == 1)
        return *at;
    if (size == 2) {
        TW_UINT16 v;
        std::memcpy(&v, at, 2);
        return v;
    }
    TW_UINT32 v;
    std::memcpy(&v, at, 4);
    return v;
}

// Only 1-, 2- and 4-byte item types fit a slot, so readRequestedValue refuses any other type
// before it reads an item.
bool isScalarItemType(TW_UINT16 itemType) {
    const std::size_t size = itemTypeSize(itemType);
    return size == 1 || size == 2 || size == 4;
}

TW_UINT32 widen(TW_UINT16 itemType, TW_UINT32 slot) {
    // Narrow items live in the low-order bytes of a one-value's slot.
    const std::size_t size = itemTypeSize(itemType);
    // Example: a UINT8 item with slot 0x1FF widens to 0xFF, and a UINT16 item with slot 0x12345
    // widens to 0x2345.
    if (size == 1)
        return slot & 0xffu;
    if (size == 2)
        return slot & 0xffffu;
    return slot;
}

}  // namespace

TW_HANDLE makeOneValue(TW_UINT16 itemType, TW_UINT32 slot) {
    TW_HANDLE handle = pagimoGlobalAlloc(PAGIMO_GHND, sizeof(TW_ONEVALUE));
    // A failed lock, including one on a failed allocation, makes the call return nullptr rather
    // than a handle.
    platform::GlobalLock lock(handle);
    if (!lock)
        return nullptr;
    // Widening first keeps the bytes above the item's width at zero in the stored slot.
    TW_ONEVALUE one{itemType, widen(itemType, slot)};
    std::memcpy(lock.data(), &one, sizeof one);
    return handle;
}

TW_HANDLE makeFullContainer(const CapabilityValue& value, TW_UINT16& conType) {
    const std::size_t itemSize = itemTypeSize(value.itemType);
    // A range takes precedence over any items. Its min, max, step, default and current values are
    // copied as raw slots, without widening.
    if (value.isRange) {
        conType = TWON_RANGE;
        TW_HANDLE handle = pagimoGlobalAlloc(PAGIMO_GHND, sizeof(TW_RANGE));
        platform::GlobalLock lock(handle);
        if (!lock)
            return nullptr;
        TW_RANGE range{value.itemType, value.rangeMin, value.rangeMax, value.rangeStep, value.defaultValue, value.current};
        std::memcpy(lock.data(), &range, sizeof range);
        return handle;
    }
    // No items, or a single item outside an array, collapses to a one-value of current rather than
    // of that item; an array with one item stays an array.
    if (value.items.empty() || (!value.isArray && value.items.size() == 1)) {
        conType = TWON_ONEVALUE;
        return makeOneValue(value.itemType, value.current);
    }
    // Items start right where the struct's ItemList member begins. Example: three UINT16 items
    // allocate the header plus 6 bytes.
    const std::size_t header = value.isArray ? offsetof(TW_ARRAY, ItemList) : offsetof(TW_ENUMERATION, ItemList);
    TW_HANDLE handle = pagimoGlobalAlloc(PAGIMO_GHND, header + itemSize * value.items.size());
    platform::GlobalLock lock(handle);
    if (!lock)
        return nullptr;
    auto* bytes = static_cast<std::uint8_t*>(lock.data());
    const auto count = static_cast<TW_UINT32>(value.items.size());
    if (value.isArray) {
        conType = TWON_ARRAY;
        TW_ARRAY array{value.itemType, count, {0}};
        std::memcpy(bytes, &array, header);
    } else {
        conType = TWON_ENUMERATION;
        // Both indices stay 0 when current or default is not among the items. With duplicate items
        // the last match wins, because the loop keeps overwriting.
        TW_UINT32 currentIndex = 0, defaultIndex = 0;
        for (TW_UINT32 i = 0; i < count; ++i) {
            if (value.items[i] == value.current)
                currentIndex = i;
            if (value.items[i] == value.defaultValue)
                defaultIndex = i;
        }
        TW_ENUMERATION e{value.itemType, count, currentIndex, defaultIndex, {0}};
        std::memcpy(bytes, &e, header);
    }
    // Items follow the header at a stride of their own width, written by writeItem.
    for (std::size_t i = 0; i < value.items.size(); ++i)
        writeItem(bytes + header + i * itemSize, value.itemType, value.items[i]);
    return handle;
}

std::optional<RequestedValue> readRequestedValue(const TW_CAPABILITY& capability) {
    platform::GlobalLock lock(capability.hContainer);
    if (!lock)
        return std::nullopt;
    const std::size_t size = lock.size();
    const auto* bytes = static_cast<const std::uint8_t*>(lock.data());
    // Every branch compares lock.size() with the bytes it will copy first, so a short block gives
    // nullopt instead of a read past its end.
    if (capability.ConType == TWON_ONEVALUE && size >= sizeof(TW_ONEVALUE)) {
        TW_ONEVALUE one;
        std::memcpy(&one, bytes, sizeof one);
        if (!isScalarItemType(one.ItemType))
            return std::nullopt;
        return RequestedValue{one.ItemType, widen(one.ItemType, one.Item)};
    }
    if (capability.ConType == TWON_RANGE && size >= sizeof(TW_RANGE)) {
        TW_RANGE range;
        std::memcpy(&range, bytes, sizeof range);
        if (!isScalarItemType(range.ItemType))
            return std::nullopt;
        return RequestedValue{range.ItemType, widen(range.ItemType, range.CurrentValue)};
    }
    // Only the header is copied at first. The current index must lie below NumItems, and NumItems
    // must fit the bytes after the header.
    if (capability.ConType == TWON_ENUMERATION && size >= offsetof(TW_ENUMERATION, ItemList)) {
        TW_ENUMERATION e;
        std::memcpy(&e, bytes, offsetof(TW_ENUMERATION, ItemList));
        const std::size_t itemSize = itemTypeSize(e.ItemType);
        if (!isScalarItemType(e.ItemType) || e.CurrentIndex >= e.NumItems)
            return std::nullopt;
        // itemSize is 1, 2 or 4 here, so the division is defined. Example: 20 bytes after the
        // header with UINT16 items gives room 10, so NumItems 11 is refused.
        const std::size_t room = (size - offsetof(TW_ENUMERATION, ItemList)) / itemSize;
        if (e.NumItems > room)
            return std::nullopt;
        const std::uint8_t* item = bytes + offsetof(TW_ENUMERATION, ItemList) + itemSize * e.CurrentIndex;
        return RequestedValue{e.ItemType, readItem(item, itemSize)};
    }
    return std::nullopt;
}

double slotAsNumber(TW_UINT16 itemType, TW_UINT32 slot) {
    // Signed types reinterpret the slot's low bytes, so INT8 slot 0xFF reads as -1. Unsigned and
    // other types go through widen and stay non-negative.
    switch (itemType) {
        case TWTY_INT8:
            return static_cast<TW_INT8>(slot);
        case TWTY_INT16:
            return static_cast<TW_INT16>(slot);
        case TWTY_INT32:
            return static_cast<TW_INT32>(slot);
        case TWTY_FIX32:
            return fix32ToDouble(slotToFix32(slot));
        default:
            return static_cast<double>(widen(itemType, slot));
    }
}

}  // namespace pagimo::sanedsm
