/*
 * Converts between capability containers in global memory and TContainerValues, where every item
 * is widened to a 32-bit slot. Reading locks the source's block and parses it by container type.
 * Each parser checks the block's real size against the header and against every item the container
 * declares before it reads them. Building allocates a block of the container's size, writes the
 * item type at offset 0 and stores each slot narrowed to the item type's size. The enumeration
 * builder starts from the shared list builder's block and then writes its two indexes into it.
 */
#include "twain/capability_container.h"

#include <cstring>

namespace pagimo::twain {

namespace {

// The width of a widened item; list items wider than this are refused both when parsing and when
// building.
constexpr std::size_t kSlotSize = sizeof(TW_UINT32);

// memcpy rather than a cast, because container fields such as the item after the 2-byte ItemType
// need not be aligned; the bytes are taken in native order.
TW_UINT16 readUInt16(const std::uint8_t* bytes) {
    TW_UINT16 value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

TW_UINT32 readUInt32(const std::uint8_t* bytes) {
    TW_UINT32 value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// An item of 1, 2 or 4 bytes in the low-order bytes of a slot.
TW_UINT32 readItem(const std::uint8_t* bytes, std::size_t itemSize) {
    // Any size other than 1 or 2 reads four bytes, so callers must first limit the size to a slot,
    // as listItemSize does.
    switch (itemSize) {
        case 1:
            return bytes[0];
        case 2:
            return readUInt16(bytes);
        default:
            return readUInt32(bytes);
    }
}

// Narrowing keeps only the low bytes of the slot: for a 2-byte type, slot 0x00012345 stores
// 0x2345.
void writeItem(std::uint8_t* bytes, std::size_t itemSize, TW_UINT32 slot) {
    if (itemSize == 1) {
        bytes[0] = static_cast<std::uint8_t>(slot);
    } else if (itemSize == 2) {
        const auto narrow = static_cast<TW_UINT16>(slot);
        std::memcpy(bytes, &narrow, sizeof(narrow));
    } else {
        std::memcpy(bytes, &slot, sizeof(slot));
    }
}

// itemSize is written even when the answer is false, so callers must not use it after a failure.
bool listItemSize(TW_UINT16 itemType, std::size_t& itemSize) {
    itemSize = itemTypeSize(itemType);
    return itemSize >= 1 && itemSize <= kSlotSize;
}

// Items of a list container that starts its items at `offset`, after checking that the block
// holds all `count` of them.
bool readItems(const std::uint8_t* bytes, std::size_t size, std::size_t offset, TW_UINT32 count,
               std::size_t itemSize, std::vector<TW_UINT32>& items) {
    // Checked first so that `size - offset` below cannot wrap around.
    if (size < offset) return false;
    // A 64-bit product, so a huge declared count cannot overflow: 0x40000000 items of 4 bytes need
    // 4 GiB, which is more than the block holds, so the container is refused instead of wrapping
    // to a small number.
    const std::uint64_t needed = static_cast<std::uint64_t>(count) * itemSize;
    if (needed > size - offset) return false;
    // Items is replaced only after the bounds check has passed.
    items.clear();
    items.reserve(count);
    for (TW_UINT32 i = 0; i < count; ++i) items.push_back(readItem(bytes + offset + i * itemSize, itemSize));
    return true;
}

bool parseEnumeration(const std::uint8_t* bytes, std::size_t size, TContainerValues& values) {
    std::size_t itemSize = 0;
    // The fixed header must be present before the count and the indexes are read from it.
    if (size < kEnumerationItemsOffset || !listItemSize(values.ItemType, itemSize)) return false;
    const TW_UINT32 count = readUInt32(bytes + offsetof(TW_ENUMERATION, NumItems));
    // Both indexes are stored as the source sent them, even when they lie past the item count.
    values.CurrentIndex = readUInt32(bytes + offsetof(TW_ENUMERATION, CurrentIndex));
    values.DefaultIndex = readUInt32(bytes + offsetof(TW_ENUMERATION, DefaultIndex));
    return readItems(bytes, size, kEnumerationItemsOffset, count, itemSize, values.Items);
}

bool parseArray(const std::uint8_t* bytes, std::size_t size, TContainerValues& values) {
    std::size_t itemSize = 0;
    if (size < kArrayItemsOffset || !listItemSize(values.ItemType, itemSize)) return false;
    const TW_UINT32 count = readUInt32(bytes + offsetof(TW_ARRAY, NumItems));
    return readItems(bytes, size, kArrayItemsOffset, count, itemSize, values.Items);
}

bool parseRange(const std::uint8_t* bytes, std::size_t size, TContainerValues& values) {
    // A range has a fixed size and no item list, so its item type's size is not checked.
    if (size < sizeof(TW_RANGE)) return false;
    values.MinValue = readUInt32(bytes + offsetof(TW_RANGE, MinValue));
    values.MaxValue = readUInt32(bytes + offsetof(TW_RANGE, MaxValue));
    values.StepSize = readUInt32(bytes + offsetof(TW_RANGE, StepSize));
    values.DefaultValue = readUInt32(bytes + offsetof(TW_RANGE, DefaultValue));
    values.CurrentValue = readUInt32(bytes + offsetof(TW_RANGE, CurrentValue));
    return true;
}

// A zero-filled list block (header, then the items), or empty.
platform::GlobalMemory makeList(std::size_t headerSize, std::size_t itemsOffset, TW_UINT16 itemType,
                                const std::vector<TW_UINT32>& items, std::size_t& itemSize) {
    itemSize = itemTypeSize(itemType);
    if (itemSize == 0 || itemSize > kSlotSize) return {};
    // headerSize is the full struct size, which is larger than itemsOffset, so the items always
    // fit inside the block.
    auto block = platform::GlobalMemory::allocate(headerSize + items.size() * itemSize);
    platform::GlobalLock lock(block.get());
    // A block that cannot be locked yields an empty result.
    if (!lock) return {};
    auto* bytes = static_cast<std::uint8_t*>(lock.data());
    std::memcpy(bytes + kContainerItemTypeOffset, &itemType, sizeof(itemType));
    const auto count = static_cast<TW_UINT32>(items.size());
    // The count goes at the array's NumItems offset, which is also where an enumeration keeps its
    // count, so one writer serves both layouts.
    std::memcpy(bytes + offsetof(TW_ARRAY, NumItems), &count, sizeof(count));
    for (std::size_t i = 0; i < items.size(); ++i) writeItem(bytes + itemsOffset + i * itemSize, itemSize, items[i]);
    return block;
}

}  // namespace

bool ParseContainer(TW_UINT16 conType, const void* data, std::size_t size, TContainerValues& values) {
    // The values are reset before any check, so every failure leaves defaults apart from ConType.
    values = TContainerValues{};
    values.ConType = conType;
    // At least the item type must be present for every container type.
    if (data == nullptr || size < sizeof(TW_UINT16)) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    values.ItemType = readUInt16(bytes + kContainerItemTypeOffset);
    switch (conType) {
        case TWON_ONEVALUE:
            if (size < sizeof(TW_ONEVALUE)) return false;
            // All four bytes of the slot are read, whatever the item type.
            values.CurrentValue = readUInt32(bytes + kOneValueItemOffset);
            return true;
        case TWON_ENUMERATION:
            return parseEnumeration(bytes, size, values);
        case TWON_ARRAY:
            return parseArray(bytes, size, values);
        case TWON_RANGE:
            return parseRange(bytes, size, values);
        default:
            return false;
    }
}

bool ReadContainer(TW_UINT16 conType, PagimoGlobalHandle handle, TContainerValues& values) {
    platform::GlobalLock lock(handle);
    // A dead handle gives the same reset values as a failed parse.
    if (!lock) {
        values = TContainerValues{};
        return false;
    }
    // The size comes from the locked block itself, so the bounds checks use the memory that really
    // exists.
    return ParseContainer(conType, lock.data(), lock.size(), values);
}

// The item is stored as a full slot without narrowing, unlike the items of the list builders.
platform::GlobalMemory MakeOneValue(TW_UINT16 itemType, TW_UINT32 item) {
    auto block = platform::GlobalMemory::allocate(sizeof(TW_ONEVALUE));
    platform::GlobalLock lock(block.get());
    if (!lock) return {};
    auto* bytes = static_cast<std::uint8_t*>(lock.data());
    std::memcpy(bytes + kContainerItemTypeOffset, &itemType, sizeof(itemType));
    std::memcpy(bytes + kOneValueItemOffset, &item, sizeof(item));
    return block;
}

platform::GlobalMemory MakeEnumeration(TW_UINT16 itemType, const std::vector<TW_UINT32>& items,
                                       TW_UINT32 currentIndex, TW_UINT32 defaultIndex) {
    std::size_t itemSize = 0;
    auto block = makeList(sizeof(TW_ENUMERATION), kEnumerationItemsOffset, itemType, items, itemSize);
    // If makeList answered empty, this lock fails and the enumeration is empty too.
    platform::GlobalLock lock(block.get());
    if (!lock) return {};
    auto* bytes = static_cast<std::uint8_t*>(lock.data());
    // The indexes are written as given; they are not checked against the item count.
    std::memcpy(bytes + offsetof(TW_ENUMERATION, CurrentIndex), &currentIndex, sizeof(currentIndex));
    std::memcpy(bytes + offsetof(TW_ENUMERATION, DefaultIndex), &defaultIndex, sizeof(defaultIndex));
    return block;
}

platform::GlobalMemory MakeArray(TW_UINT16 itemType, const std::vector<TW_UINT32>& items) {
    std::size_t itemSize = 0;
    return makeList(sizeof(TW_ARRAY), kArrayItemsOffset, itemType, items, itemSize);
}

platform::GlobalMemory MakeRange(TW_UINT16 itemType, TW_UINT32 minValue, TW_UINT32 maxValue, TW_UINT32 stepSize,
                                 TW_UINT32 defaultValue, TW_UINT32 currentValue) {
    auto block = platform::GlobalMemory::allocate(sizeof(TW_RANGE));
    platform::GlobalLock lock(block.get());
    if (!lock) return {};
    // The range is built on the stack and copied in one step; its item type is not checked against
    // the slot width.
    TW_RANGE range{};
    range.ItemType = itemType;
    range.MinValue = minValue;
    range.MaxValue = maxValue;
    range.StepSize = stepSize;
    range.DefaultValue = defaultValue;
    range.CurrentValue = currentValue;
    std::memcpy(lock.data(), &range, sizeof(range));
    return block;
}

}  // namespace pagimo::twain
