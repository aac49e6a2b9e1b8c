#pragma once
// The image file directory of one page: entries collected while the page is written, value
// blocks placed in the stream as they are added, and the directory assembled at the end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

// One 12-byte directory entry.
struct TIFDEntry {
    std::uint16_t Tag = 0;
    std::uint16_t Type = 0;
    std::uint32_t Count = 0;
    std::uint32_t Value = 0;  // the value itself when it fits in 4 bytes, else its offset
};

// Writes one zero byte when the stream position is odd; the (now even) position.
std::int64_t WordAlign(platform::Stream& stream, bool* aborting);

// x as numerator / denominator, by continued fractions (whole numbers as x / 1).
std::pair<std::uint32_t, std::uint32_t> ToRational(double x);

// A stream position as a 32-bit TIFF offset; positions beyond 4 GiB raise the abort flag.
std::uint32_t ToOffset(std::int64_t position, bool* aborting);

class TTIFFIFDWriter {
public:
    using Permitted = std::span<const std::uint16_t>;

    void AddTag(std::uint16_t tag, std::uint16_t type, std::uint32_t value, std::uint32_t count);
    void AddShort(std::uint16_t tag, std::uint16_t value, const Permitted* permitted = nullptr);
    void AddLong(std::uint16_t tag, std::uint32_t value);
    void AddByte(std::uint16_t tag, std::uint8_t value);
    void AddUndefined(std::uint16_t tag, std::uint32_t value, const Permitted* permitted = nullptr);
    void AddAsciiInline(std::uint16_t tag, const std::string& text);  // at most 4 characters
    void AddBytesInline(std::uint16_t tag, const std::string& text);  // at most 4 characters

    // These write their value bytes at the stream's position (after WordAlign) when they do not
    // fit in the entry.
    void AddString(platform::Stream& stream, std::uint16_t tag, bool* aborting, const std::string& text);
    void AddWideString(platform::Stream& stream, std::uint16_t tag, bool* aborting, const std::u16string& text);
    void AddRational(platform::Stream& stream, std::uint16_t tag, bool* aborting, double value,
                     const Permitted* permitted = nullptr);
    void AddRationals(platform::Stream& stream, std::uint16_t tag, bool* aborting, std::span<const double> values);
    void AddShortArray(platform::Stream& stream, std::uint16_t tag, bool* aborting, std::span<const std::uint16_t> values);
    void AddLongArray(platform::Stream& stream, std::uint16_t tag, bool* aborting, std::span<const std::uint32_t> values);
    void AddBlob(platform::Stream& stream, std::uint16_t tag, bool* aborting, std::span<const std::uint8_t> bytes,
                 std::uint16_t fieldType);

    void SortByTag();
    std::size_t EntryCount() const { return m_entries.size(); }
    const TIFDEntry& Entry(std::size_t i) const { return m_entries.at(i); }
    const TIFDEntry* Find(std::uint16_t tag) const;

    // Writes N, the entries sorted by tag, and the next-directory link at the stream position.
    void WriteDirectory(platform::Stream& stream, bool* aborting, std::uint32_t nextLink);

private:
    void addInline(std::uint16_t tag, std::uint16_t type, const std::string& text);
    std::uint32_t writeBlock(platform::Stream& stream, bool* aborting, const void* bytes, std::size_t count);

    std::vector<TIFDEntry> m_entries;
};

// Little-endian packing of the numbers of a TIFF file.
inline void PutU16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t GetU16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
inline std::uint32_t GetU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

}  // namespace pagimo::tiff
