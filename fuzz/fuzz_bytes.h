#pragma once
// Reads a fuzz input as a stream of small fields; past its end every field reads as zero, so a
// harness never has to stop half-way through building what it tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_at >= m_size; }
    std::size_t remaining() const { return m_size - m_at; }

    std::uint8_t u8() { return empty() ? 0 : m_data[m_at++]; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
    std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    // Up to `size` bytes where they lie; fewer at the end of the input.
    const std::uint8_t* take(std::size_t& size) {
        size = std::min(size, remaining());
        const std::uint8_t* at = m_data + m_at;
        m_at += size;
        return at;
    }
    // A text of one length byte and that many bytes.
    std::string text() {
        std::size_t size = u8();
        const std::uint8_t* at = take(size);
        return std::string(reinterpret_cast<const char*>(at), size);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};
