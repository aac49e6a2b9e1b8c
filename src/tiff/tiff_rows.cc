/*
 * Turns each scanline of the prepared work image into the bytes of one strip row, in one buffer
 * reused for every row. Row(y) chooses by pixel format. Bilevel rows pass through, or are inverted
 * for CCITT; float rows are copied and 48-bit rows reordered. CMYK is copied with optional alpha,
 * and other formats become packed grey or palette levels, or colour samples as RGB, CMYK or CIE
 * L*a*b*. The horizontal predictor is applied last where the context asks for it. A returned row
 * stays valid only until the next call.
 */
#include "tiff/tiff_rows.h"

#include "tiff/tiff_tags.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pagimo::tiff {

using namespace imaging;

namespace {

constexpr int kMaxLevel = 255;
// Widens a byte or palette index to 16 bits: 255 × 257 = 65535.
constexpr std::uint16_t kByteTo16Bits = 257;
constexpr int kRgb48PixelBytes = 6;

// Same weighting and rounding as the page setup uses when choosing black and white.
int luminance(std::uint32_t c) {
    const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
    return (21 * r + 71 * g + 8 * b + 50) / 100;
}

// Ink amounts from blue, green, red: black takes the common part, the rest stays coloured.
void toCmyk(const std::uint8_t* bgr, std::uint8_t* out) {
    const int c = kMaxLevel - bgr[2], m = kMaxLevel - bgr[1], y = kMaxLevel - bgr[0];
    const int k = std::min({c, m, y});
    const int rest = kMaxLevel - k;
    out[0] = static_cast<std::uint8_t>(rest == 0 ? 0 : (c - k) * kMaxLevel / rest);
    out[1] = static_cast<std::uint8_t>(rest == 0 ? 0 : (m - k) * kMaxLevel / rest);
    out[2] = static_cast<std::uint8_t>(rest == 0 ? 0 : (y - k) * kMaxLevel / rest);
    out[3] = static_cast<std::uint8_t>(k);
}

// Undoes the sRGB transfer curve, giving linear light in 0..1.
double linear(std::uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The CIE L*a*b* cube-root function, with its linear part near zero.
double labF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }

// sRGB to 8-bit CIE L*a*b* against the D50 white that TIFF readers assume when no WhitePoint
// is given (the sRGB primaries adapted to D50 by the Bradford transform): L scaled to 0..255,
// a and b as signed bytes.
void toLab(const std::uint8_t* bgr, std::uint8_t* out) {
    const double r = linear(bgr[2]), g = linear(bgr[1]), b = linear(bgr[0]);
    const double x = (0.4360747 * r + 0.3850649 * g + 0.1430804 * b) / 0.96422;
    const double y = 0.2225045 * r + 0.7168786 * g + 0.0606169 * b;
    const double z = (0.0139322 * r + 0.0971045 * g + 0.7141733 * b) / 0.82521;
    const double l = 116.0 * labF(y) - 16.0, a = 500.0 * (labF(x) - labF(y)), bb = 200.0 * (labF(y) - labF(z));
    // White, L 100, becomes 255. a and b are clamped to a signed byte and stored in two's
    // complement, so −20 becomes 236.
    out[0] = static_cast<std::uint8_t>(std::lround(std::clamp(l, 0.0, 100.0) * 255.0 / 100.0));
    out[1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(std::clamp(a, -128.0, 127.0))));
    out[2] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(std::clamp(bb, -128.0, 127.0))));
}

}  // namespace

TRowBuilder::TRowBuilder(const TPageBitmap& work, const TTIFFWriterContext& ctx)
    : m_work(work), m_ctx(ctx), m_rowBytes(EncodedRowBytes(work, ctx)), m_bits(ctx.StripBitsPerSample) {
    // Sized for the larger of the encoded and the stored row, so every path fits, and zeroed.
    m_buffer.assign(std::max<std::size_t>(m_rowBytes, static_cast<std::size_t>(work.RowLength())) + 4, 0);
}

const std::uint8_t* TRowBuilder::Row(std::int32_t y) {
    const std::uint8_t* row = m_work.Scanline(y);
    switch (m_work.PixelFormat()) {
    case pf1g:
        // Without CCITT the page's own scanline is returned, with no copy and no predictor. CCITT
        // rows are inverted to match the WhiteIsZero photometric set for them.
        if (!m_ctx.CcittCoded) return row;
        invertedRow(row);
        return m_buffer.data();
    // Float rows are copied unchanged and skip the predictor.
    case pf32f: std::copy_n(row, m_rowBytes, m_buffer.begin()); return m_buffer.data();
    case pfRGB48: {
        // Stored blue, green, red like pf24RGB; TIFF wants red first. Samples stay little-endian.
        std::uint8_t* out = m_buffer.data();
        for (std::int32_t x = 0; x < m_work.Width(); ++x, out += kRgb48PixelBytes) {
            const std::uint8_t* in = row + kRgb48PixelBytes * x;
            // The stored order is blue, green, red at two bytes each, so red sits at offset 4.
            std::copy_n(in + 4, 2, out);
            std::copy_n(in + 2, 2, out + 2);
            std::copy_n(in, 2, out + 4);
        }
        break;
    }
    case pfCMYK: {
        // The page stores ink amounts, which is what TIFF's CMYK holds too.
        const TPageBitmap* alpha = m_ctx.ExtraAlpha ? m_work.AlphaChannelOrNull() : nullptr;
        std::uint8_t* out = m_buffer.data();
        for (std::int32_t x = 0; x < m_work.Width(); ++x) {
            out = std::copy_n(row + 4 * x, 4, out);
            // With extra alpha, each pixel's four inks are followed by its alpha byte.
            if (alpha != nullptr) *out++ = alpha->Scanline(y)[x];
        }
        break;
    }
    default:
        if (m_ctx.Photometric == TiffPhotoBlackIsZero || m_ctx.Photometric == TiffPhotoPalette)
            levels(row);
        else
            colourRow(row, y);
        break;
    }
    // Reached only by the formats copied into the buffer above.
    if (m_ctx.Predictor == kPredictorHorizontal) applyPredictor();
    return m_buffer.data();
}

// Inverts whole 8-byte words and then the remaining bytes. memcpy avoids unaligned access, and
// padding bits are inverted too.
void TRowBuilder::invertedRow(const std::uint8_t* row) {
    const std::size_t length = static_cast<std::size_t>(m_work.RowLength());
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= length; i += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, row + i, sizeof word);
        word = ~word;
        std::memcpy(&m_buffer[i], &word, sizeof word);
    }
    for (; i < length; ++i) m_buffer[i] = static_cast<std::uint8_t>(~row[i]);
}

// Grey levels or palette indexes, at the strip's bits per sample.
void TRowBuilder::levels(const std::uint8_t* row) {
    const std::int32_t width = m_work.Width();
    const TColorQuantizer* q = m_ctx.Quantizer.get();
    const bool palette = m_ctx.Photometric == TiffPhotoPalette;
    const bool sixteen = m_bits == 16;
    const int top = sixteen ? 0xFFFF : (1 << m_bits) - 1;
    m_values.resize(static_cast<std::size_t>(width));
    for (std::int32_t x = 0; x < width; ++x) {
        int value;
        if (palette) {
            const int index = (q != nullptr && q->KeepsStoredIndexes()) ? row[x]
                              : q != nullptr                        ? q->IndexOf(PixelRgb(m_work, row, x))
                                                                    : 0;
            value = sixteen ? index * kByteTo16Bits : index;
        } else if (m_work.PixelFormat() == pf16g && sixteen) {
            value = row[2 * x] | (row[2 * x + 1] << 8);
        } else {
            const std::uint32_t c = PixelRgb(m_work, row, x);
            const int grey = ((c >> 16) & 0xFF) == (c & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF)
                                 ? static_cast<int>(c & 0xFF) : luminance(c);
            value = (grey * top + kMaxLevel / 2) / kMaxLevel;
        }
        m_values[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(value);
    }
    packSamples(m_values);
}

void TRowBuilder::packSamples(const std::vector<std::uint16_t>& values) {
    // Cleared first because bits are ORed in.
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    // 16-bit samples are written little-endian; narrower ones are packed: 4-bit values 12 and 5
    // give byte 0xC5.
    if (m_bits == 16) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            m_buffer[2 * i] = static_cast<std::uint8_t>(values[i]);
            m_buffer[2 * i + 1] = static_cast<std::uint8_t>(values[i] >> 8);
        }
        return;
    }
    std::size_t bit = 0;
    for (std::uint16_t v : values) {
        // Most significant bit first.
        for (int b = m_bits - 1; b >= 0; --b, ++bit)
            if ((v >> b) & 1) m_buffer[bit >> 3] |= static_cast<std::uint8_t>(0x80 >> (bit & 7));
    }
}

// Reorders blue, green, red into RGB, or converts to CMYK or L*a*b*, and appends alpha after each
// pixel when the context asks for extra alpha.
void TRowBuilder::colourRow(const std::uint8_t* row, std::int32_t y) {
    const TPageBitmap* alpha = m_ctx.ExtraAlpha ? m_work.AlphaChannelOrNull() : nullptr;
    const std::uint8_t* alphaRow = alpha != nullptr ? alpha->Scanline(y) : nullptr;
    std::uint8_t* out = m_buffer.data();
    for (std::int32_t x = 0; x < m_work.Width(); ++x) {
        const std::uint8_t* bgr = row + 3 * x;
        if (m_ctx.Photometric == TiffPhotoCMYK) {
            toCmyk(bgr, out);
            out += 4;
        } else if (m_ctx.Photometric == TiffPhotoCIELab) {
            toLab(bgr, out);
            out += 3;
        } else {
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
            out += 3;
        }
        if (alphaRow != nullptr) *out++ = alphaRow[x];
    }
}

// Horizontal differencing of 8-bit samples, right to left so each pixel still sees its
// neighbour's original value.
void TRowBuilder::applyPredictor() {
    // The sample count comes from the layout, so it includes alpha.
    const int samples = static_cast<int>(SampleLayoutOf(m_work, m_ctx).SamplesPerPixel);
    const std::size_t count = static_cast<std::size_t>(m_work.Width()) * static_cast<std::size_t>(samples);
    // The first pixel keeps its values: a one-sample row 10, 12, 15 becomes 10, 2, 3.
    for (std::size_t i = count; i-- > static_cast<std::size_t>(samples);)
        m_buffer[i] = static_cast<std::uint8_t>(m_buffer[i] - m_buffer[i - static_cast<std::size_t>(samples)]);
}

}  // namespace pagimo::tiff
