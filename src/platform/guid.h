#pragma once
// 128-bit identifiers (the document ID of a PDF file) from the kernel's random generator, and
// their written form: 32 lowercase hexadecimal digits, Data1 as 8, Data2 and Data3 as 4 each,
// then the eight bytes of Data4 as 2 each, no separators.

#include <array>
#include <cstdint>
#include <string>

namespace pagimo::platform {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    bool operator==(const Guid&) const = default;
};

// A fresh random GUID (version 4); the fixed one while a ScopedFixedGuid lives.
Guid newGuid();

std::string toHexString(const Guid& guid);

// Fixes newGuid() for the life of the object, so tests can compare written files byte for
// byte. Not for use in the program itself.
class ScopedFixedGuid {
public:
    explicit ScopedFixedGuid(const Guid& guid);
    ~ScopedFixedGuid();
    ScopedFixedGuid(const ScopedFixedGuid&) = delete;
    ScopedFixedGuid& operator=(const ScopedFixedGuid&) = delete;
};

}  // namespace pagimo::platform
