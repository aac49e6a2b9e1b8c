/*
 * Makes random version-4 GUIDs and writes them as 32 lowercase hexadecimal digits. newGuid() fills
 * every field from the kernel's generator, then forces the version and variant bits. It skips all
 * of that and answers the stored value while a ScopedFixedGuid has set the function-local
 * FixedValue. The destructor empties that value again.
 */
#include "platform/guid.h"

#include "platform/fixed_value.h"
#include "platform/hex.h"
#include "platform/random.h"


namespace pagimo::platform {

namespace {

// RFC 4122 marks of a random identifier.
constexpr std::uint16_t kVersionMask = 0x0FFF;
constexpr std::uint16_t kVersionRandom = 0x4000;
constexpr std::uint8_t kVariantMask = 0x3F;
constexpr std::uint8_t kVariantStandard = 0x80;

FixedValue<Guid>& fixedGuid() {
    static FixedValue<Guid> instance;
    return instance;
}

}  // namespace

Guid newGuid() {
    // A set fixed value wins outright, so no random bytes are read while one is held.
    if (const auto fixed = fixedGuid().get()) return *fixed;
    Guid guid;
    fillRandom(&guid.data1, sizeof guid.data1);
    fillRandom(&guid.data2, sizeof guid.data2);
    fillRandom(&guid.data3, sizeof guid.data3);
    fillRandom(guid.data4.data(), guid.data4.size());
    // Keeps the low 12 bits and puts 4 in the top nibble: 0xABCD becomes 0x4BCD.
    guid.data3 = static_cast<std::uint16_t>((guid.data3 & kVersionMask) | kVersionRandom);
    // Keeps the low 6 bits and sets the top two to binary 10: 0xFF becomes 0xBF.
    guid.data4[0] = static_cast<std::uint8_t>((guid.data4[0] & kVariantMask) | kVariantStandard);
    return guid;
}

std::string toHexString(const Guid& guid) {
    std::string text = toHex(guid.data1, 8, HexCase::Lower) + toHex(guid.data2, 4, HexCase::Lower) +
                       toHex(guid.data3, 4, HexCase::Lower);
    for (const std::uint8_t byte : guid.data4) text += toHex(byte, 2, HexCase::Lower);
    return text;
}

ScopedFixedGuid::ScopedFixedGuid(const Guid& guid) { fixedGuid().set(guid); }

ScopedFixedGuid::~ScopedFixedGuid() { fixedGuid().set(std::nullopt); }

}  // namespace pagimo::platform
