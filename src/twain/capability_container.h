#pragma once
// Capability containers (one value, enumeration, array, range) in movable global memory: built
// by the application for MSG_SET, and read back from what a source answers to MSG_GET. A
// source's container is outside input: its block must hold every item it declares.

#include "platform/global_memory.h"
#include "twain/twain_types.h"

#include <cstdint>
#include <vector>

namespace pagimo::twain {

// Offsets of the parts of each container, as the standard lays them out.
constexpr std::size_t kContainerItemTypeOffset = 0;
constexpr std::size_t kOneValueItemOffset = offsetof(TW_ONEVALUE, Item);
constexpr std::size_t kEnumerationItemsOffset = offsetof(TW_ENUMERATION, ItemList);
constexpr std::size_t kArrayItemsOffset = offsetof(TW_ARRAY, ItemList);

// The content of a container, every item widened to the 32 bits of a container slot (a
// FIX32 keeps Whole in the low half, as in memory).
struct TContainerValues {
    TW_UINT16 ConType = 0;
    TW_UINT16 ItemType = 0;
    std::vector<TW_UINT32> Items;  // enumeration and array
    TW_UINT32 CurrentIndex = 0;    // enumeration
    TW_UINT32 DefaultIndex = 0;    // enumeration
    TW_UINT32 MinValue = 0;        // range
    TW_UINT32 MaxValue = 0;
    TW_UINT32 StepSize = 0;
    TW_UINT32 DefaultValue = 0;
    TW_UINT32 CurrentValue = 0;    // range; the item of a one value
};

// Reads a container of type `conType` from `size` bytes at `data`. False for an unknown
// container type, a block too short for what it declares, or list items wider than 32 bits.
// The indexes of an enumeration are not checked here: its reader decides.
bool ParseContainer(TW_UINT16 conType, const void* data, std::size_t size, TContainerValues& values);

// The same from a source's handle; false for a dead handle.
bool ReadContainer(TW_UINT16 conType, PagimoGlobalHandle handle, TContainerValues& values);

// Zero-filled movable blocks holding a container; empty when memory is short.
platform::GlobalMemory MakeOneValue(TW_UINT16 itemType, TW_UINT32 item);
// `items` are 32-bit slots; each is stored with the size of `itemType` (1, 2 or 4 bytes).
platform::GlobalMemory MakeEnumeration(TW_UINT16 itemType, const std::vector<TW_UINT32>& items,
                                       TW_UINT32 currentIndex, TW_UINT32 defaultIndex);
platform::GlobalMemory MakeArray(TW_UINT16 itemType, const std::vector<TW_UINT32>& items);
platform::GlobalMemory MakeRange(TW_UINT16 itemType, TW_UINT32 minValue, TW_UINT32 maxValue, TW_UINT32 stepSize,
                                 TW_UINT32 defaultValue, TW_UINT32 currentValue);

}  // namespace pagimo::twain
