#include "twain/equal_resolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace pagimo::twain {

namespace {

using imaging::TPageBitmap;

std::int32_t stretched(std::int32_t size, int resolution, int target)
{
    const std::int64_t scaled = (std::int64_t{size} * target + resolution / 2) / resolution;
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, scaled));
}

// Source position of the centre of target pixel i, in source pixels.
double sourcePosition(std::int32_t i, std::int32_t sourceSize, std::int32_t targetSize)
{
    return (i + 0.5) * sourceSize / targetSize - 0.5;
}

std::int32_t nearest(std::int32_t i, std::int32_t sourceSize, std::int32_t targetSize)
{
    return static_cast<std::int32_t>(std::int64_t{i} * sourceSize / targetSize);
}

void copyNearest(const TPageBitmap& page, TPageBitmap& copy)
{
    const int bits = imaging::BitsPerPixel(copy.PixelFormat());
    const std::size_t bytes = static_cast<std::size_t>(bits / 8);
    std::vector<std::int32_t> columns(static_cast<std::size_t>(copy.Width()));
    for (std::int32_t x = 0; x < copy.Width(); ++x)
        columns[static_cast<std::size_t>(x)] = nearest(x, page.Width(), copy.Width());
    for (std::int32_t y = 0; y < copy.Height(); ++y) {
        const std::uint8_t* in = page.Scanline(nearest(y, page.Height(), copy.Height()));
        std::uint8_t* out = copy.Scanline(y);
        for (std::int32_t x = 0; x < copy.Width(); ++x) {
            const std::int32_t from = columns[static_cast<std::size_t>(x)];
            if (bits == 1) {
                const auto mask = static_cast<std::uint8_t>(0x80u >> (x % 8));
                const bool on = (in[from / 8] & (0x80u >> (from % 8))) != 0;
                out[x / 8] = static_cast<std::uint8_t>(on ? out[x / 8] | mask : out[x / 8] & ~mask);
            } else {
                std::memcpy(out + x * bytes, in + from * bytes, bytes);
            }
        }
    }
}

struct Tap {
    std::int32_t first;
    std::int32_t second;
    double weight;  // of the second
};

Tap tapAt(std::int32_t i, std::int32_t sourceSize, std::int32_t targetSize)
{
    const double position = std::clamp(sourcePosition(i, sourceSize, targetSize), 0.0, sourceSize - 1.0);
    const auto first = static_cast<std::int32_t>(std::floor(position));
    return {first, std::min(first + 1, sourceSize - 1), position - first};
}

void copyLinear(const TPageBitmap& page, TPageBitmap& copy, int samples)
{
    for (std::int32_t y = 0; y < copy.Height(); ++y) {
        const Tap row = tapAt(y, page.Height(), copy.Height());
        const std::uint8_t* top = page.Scanline(row.first);
        const std::uint8_t* bottom = page.Scanline(row.second);
        std::uint8_t* out = copy.Scanline(y);
        for (std::int32_t x = 0; x < copy.Width(); ++x) {
            const Tap column = tapAt(x, page.Width(), copy.Width());
            for (int s = 0; s < samples; ++s) {
                auto at = [&](const std::uint8_t* line, std::int32_t c) { return static_cast<double>(line[c * samples + s]); };
                const double upper = at(top, column.first) * (1 - column.weight) + at(top, column.second) * column.weight;
                const double lower =
                    at(bottom, column.first) * (1 - column.weight) + at(bottom, column.second) * column.weight;
                out[x * samples + s] = static_cast<std::uint8_t>(std::lround(upper * (1 - row.weight) + lower * row.weight));
            }
        }
    }
}

}  // namespace

TPageBitmap EqualResolutionCopy(const TPageBitmap& page, int resolutionX, int resolutionY, bool filtered)
{
    const int target = std::max(resolutionX, resolutionY);
    TPageBitmap copy(stretched(page.Width(), resolutionX, target), stretched(page.Height(), resolutionY, target),
                     page.PixelFormat());
    copy.Fill(0);
    const int samples = page.PixelFormat() == imaging::pf24RGB ? 3 : page.PixelFormat() == imaging::pf8g ? 1 : 0;
    if (filtered && samples != 0)
        copyLinear(page, copy, samples);
    else
        copyNearest(page, copy);
    std::memcpy(copy.Palette, page.Palette, sizeof copy.Palette);
    return copy;
}

}  // namespace pagimo::twain
