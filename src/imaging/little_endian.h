#pragma once
// Whole numbers as the page store's files hold them: little-endian, whatever the machine's order.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace pagimo::imaging {

// The unsigned type of T's size; enumerations go by their underlying type.
template <typename T>
using TUnsignedOf = std::make_unsigned_t<
    typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type>;

template <typename T>
void AppendLittleEndian(std::vector<std::uint8_t>& bytes, T value)
{
    const auto bits = static_cast<TUnsignedOf<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Reads sizeof(T) bytes.
template <typename T>
T LoadLittleEndian(const std::uint8_t* bytes)
{
    using Bits = TUnsignedOf<T>;
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits = static_cast<Bits>(bits | Bits{bytes[i]} << (8 * i));
    return static_cast<T>(bits);
}

// Takes numbers and byte runs one after the other. The caller checks left() first and says what
// is wrong with its input; running past the end is a mistake of the caller's.
class TLittleEndianReader {
public:
    explicit TLittleEndianReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t left() const { return m_bytes.size() - m_position; }

    std::span<const std::uint8_t> takeBytes(std::size_t count)
    {
        if (count > left()) throw std::out_of_range("read past the end of the bytes");
        const std::span<const std::uint8_t> taken = m_bytes.subspan(m_position, count);
        m_position += count;
        return taken;
    }

    template <typename T>
    T take()
    {
        return LoadLittleEndian<T>(takeBytes(sizeof(T)).data());
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

}  // namespace pagimo::imaging
