#pragma once
// Reading and writing single pixels of any readable format, for the conversions and the
// mixed-format rectangle copy. Not part of the layer's interface.

#include "imaging/page_bitmap.h"

#include <cstdint>
#include <cstring>

namespace pagimo::imaging::detail {

struct Bgr {
    std::uint8_t blue, green, red;
};

inline bool readableFormat(TPixelFormat format)
{
    switch (format) {
    case pf1g: case pf8p: case pf8g: case pf16g: case pf24RGB: case pf32RGB: case pfRGB48: case pfCMYK:
        return true;
    default:
        return false;
    }
}

inline bool bitAt(const std::uint8_t* row, std::int32_t x)
{
    return (row[x >> 3] & (0x80 >> (x & 7))) != 0;
}

inline void setBit(std::uint8_t* row, std::int32_t x, bool on)
{
    const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    if (on)
        row[x >> 3] |= mask;
    else
        row[x >> 3] &= static_cast<std::uint8_t>(~mask);
}

inline std::uint8_t high16(const std::uint8_t* at)
{
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return static_cast<std::uint8_t>(value >> 8);
}

// 0 to 255 of each ink, multiplied out against the black ink.
inline std::uint8_t inkToLight(std::uint8_t ink, std::uint8_t black)
{
    return static_cast<std::uint8_t>((255 - ink) * (255 - black) / 255);
}

// The pixel as blue, green, red; the format must be readable.
inline Bgr readPixel(const TPageBitmap& bitmap, const std::uint8_t* row, std::int32_t x)
{
    switch (bitmap.PixelFormat()) {
    case pf1g: {
        const std::uint8_t v = bitAt(row, x) ? 255 : 0;
        return {v, v, v};
    }
    case pf8p: {
        const auto& entry = bitmap.Palette[row[x]];
        return {entry.blue, entry.green, entry.red};
    }
    case pf8g: return {row[x], row[x], row[x]};
    case pf16g: {
        const std::uint8_t v = high16(row + 2 * x);
        return {v, v, v};
    }
    case pf24RGB: return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    case pf32RGB: return {row[4 * x], row[4 * x + 1], row[4 * x + 2]};
    case pfRGB48: return {high16(row + 6 * x), high16(row + 6 * x + 2), high16(row + 6 * x + 4)};
    case pfCMYK: {
        const std::uint8_t* p = row + 4 * x;
        return {inkToLight(p[2], p[3]), inkToLight(p[1], p[3]), inkToLight(p[0], p[3])};
    }
    default: return {0, 0, 0};
    }
}

// ITU-R BT.601 weights, in thousandths.
inline int luminance(Bgr pixel)
{
    return (pixel.red * 299 + pixel.green * 587 + pixel.blue * 114 + 500) / 1000;
}

constexpr int kMiddleGrey = 128;

}  // namespace pagimo::imaging::detail
