// The Netpbm family: P1/P4 bitmaps (1 = black in the file), P2/P5 grey maps, P3/P6 pixel maps,
// plain (text) and raw (binary). The header is parsed by hand and every count checked against
// the bytes that follow before a page is allocated.

#include "imaging/reader_support.h"
#include "imaging/rgb_swap.h"

#include <cstring>

namespace pagimo::imaging::detail {

namespace {

constexpr std::int64_t kMaxHeaderNumber = 0x7FFFFFFF;
constexpr std::int64_t kMaxSampleValue = 65535;
constexpr std::int64_t kLargestByteSample = 255;

class PnmParser {
public:
    PnmParser(std::span<const std::uint8_t> bytes, const std::string& name) : m_bytes(bytes), m_name(name) {}

    void read(const PageSink& onPage)
    {
        // The second byte picks the variant: 1 and 4 are bitmaps, 1 to 3 are plain text, and 3 and
        // 6 are colour. Parsing resumes after the two magic bytes.
        const char kind = static_cast<char>(m_bytes[1]);
        m_at = 2;
        const bool bitmap = kind == '1' || kind == '4';
        const bool plain = kind == '1' || kind == '2' || kind == '3';
        const int samples = kind == '3' || kind == '6' ? 3 : 1;
        const std::int64_t width = number("width");
        const std::int64_t height = number("height");
        // Bitmaps carry no largest-sample field; setting 1 lets the range check and the row
        // arithmetic below apply to them too.
        const std::int64_t maximum = bitmap ? 1 : number("largest sample value");
        if (maximum < 1 || maximum > kMaxSampleValue)
            failRead(m_name, "the largest sample value " + std::to_string(maximum) + " is out of range");
        if (width < 1 || height < 1)
            failRead(m_name, "the image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")");
        // Plain rasters need no skip, because number() and bitmapRow() skip white space before
        // each sample themselves.
        if (!plain) ++m_at;  // the single white-space byte before the raster
        // Plain samples take at least one character each, raw ones their full size.
        const std::int64_t bytesPerSample = plain ? 1 : maximum > kLargestByteSample ? 2 : 1;
        // This is the fewest bytes a row can take. Raw bitmaps pack eight pixels a byte, so width
        // 10 gives 2 bytes; 16-bit raw colour of width 100 gives 100 * 3 * 2 = 600.
        const std::int64_t rowBytes = bitmap && !plain ? (width + 7) / 8 : width * samples * bytesPerSample;
        // Height is compared with the bytes left divided by the row size, which cannot overflow as
        // height * rowBytes could. rowBytes is at least 1 because width is. The raw readers below
        // index m_bytes with no checks of their own.
        if (m_at > m_bytes.size() || static_cast<std::uint64_t>(height) > (m_bytes.size() - m_at) / static_cast<std::uint64_t>(rowBytes))
            failRead(m_name, "the PNM file is truncated");
        TLoadedPage page;
        // Bitmaps become 1-bit grey pages; everything else becomes 24-bit colour, with a grey
        // sample copied into all three bytes.
        allocatePage(page.Bitmap, width, height, bitmap ? pf1g : pf24RGB, m_name);
        // Bytes each row's reader sets whole; plain bitmaps only set their black bits.
        const std::size_t pixelBytes = bitmap ? (plain ? 0 : static_cast<std::size_t>((width + 7) / 8))
                                              : static_cast<std::size_t>(width) * 3;
        for (std::int32_t y = 0; y < page.Bitmap.Height(); ++y) {
            std::uint8_t* row = page.Bitmap.Scanline(y);
            // Every byte of the row is set: the pixels below, the rest here.
            std::memset(row + pixelBytes, 0, static_cast<std::size_t>(page.Bitmap.RowLength()) - pixelBytes);
            if (bitmap)
                bitmapRow(row, page.Bitmap.Width(), plain);
            else
                sampleRow(row, page.Bitmap.Width(), samples, plain, maximum);
        }
        onPage(std::move(page));
    }

private:
    // A comment runs from '#' to the end of its line; the next pass of the loop then eats the
    // end-of-line byte as white space.
    void skipSpaceAndComments()
    {
        while (m_at < m_bytes.size()) {
            const std::uint8_t c = m_bytes[m_at];
            if (c == '#') {
                while (m_at < m_bytes.size() && m_bytes[m_at] != '\n' && m_bytes[m_at] != '\r') ++m_at;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++m_at;
            } else {
                return;
            }
        }
    }

    // Reads an unsigned decimal after skipping white space and comments. A sign or any other
    // non-digit ends the number, and no digits at all is an error.
    std::int64_t number(const char* what)
    {
        skipSpaceAndComments();
        std::int64_t value = 0;
        const std::size_t start = m_at;
        while (m_at < m_bytes.size() && m_bytes[m_at] >= '0' && m_bytes[m_at] <= '9') {
            value = value * 10 + (m_bytes[m_at++] - '0');
            // The check runs after each digit, so value is at most 0x7FFFFFFF * 10 + 9 when it
            // fires, far inside int64.
            if (value > kMaxHeaderNumber) failRead(m_name, std::string("the ") + what + " is too large");
        }
        if (m_at == start) failRead(m_name, std::string("the ") + what + " is missing or not a number");
        return value;
    }

    // PBM's 1 is black, our 1 is white.
    void bitmapRow(std::uint8_t* row, std::int32_t width, bool plain)
    {
        if (!plain) {
            const std::size_t count = static_cast<std::size_t>((width + 7) / 8);
            // Raw PBM: each byte is inverted, so a black 1 in the file becomes 0 here.
            for (std::size_t i = 0; i < count; ++i) row[i] = static_cast<std::uint8_t>(~m_bytes[m_at + i]);
            // Clears the pad bits of the last byte. For width 10, 0xFF00 >> 2 = 0x3FC0, whose low
            // byte 0xC0 keeps the two real pixels.
            if (width % 8 != 0) row[count - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
            m_at += count;
            return;
        }
        // Each pixel is one character, so digits need no separators: "0110" is four pixels. The
        // check in read() allowed one byte per pixel, but white space uses bytes too, hence the
        // end check here.
        for (std::int32_t x = 0; x < width; ++x) {
            skipSpaceAndComments();
            if (m_at >= m_bytes.size()) failRead(m_name, "the PNM file is truncated");
            const std::uint8_t c = m_bytes[m_at++];
            if (c != '0' && c != '1') failRead(m_name, "a PBM pixel is neither 0 nor 1");
            // A file 0 is white, which is 1 here. Pixel x is bit 7 - x % 8 of byte x / 8, most
            // significant bit first.
            if (c == '0') row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    }

    std::int64_t sample(bool plain, std::int64_t maximum)
    {
        std::int64_t value = 0;
        if (plain) {
            value = number("sample");
        } else if (maximum > kLargestByteSample) {
            // 16-bit raw samples are big-endian: the high byte comes first.
            value = m_bytes[m_at] << 8 | m_bytes[m_at + 1];
            m_at += 2;
        } else {
            value = m_bytes[m_at++];
        }
        // Values above maximum are clamped, then scaled to 0..255 with rounding. For maximum 1023
        // and value 512, (512 * 255 + 511) / 1023 = 131071 / 1023 = 128.
        return (std::min(value, maximum) * 255 + maximum / 2) / maximum;
    }

    void sampleRow(std::uint8_t* row, std::int32_t width, int samples, bool plain, std::int64_t maximum)
    {
        // At maximum 255 the scaling is the identity; for example (255 * 255 + 127) / 255 = 255.
        // So raw rows are copied without it.
        if (!plain && maximum == 255) {
            byteRow(row, width, samples);
            return;
        }
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = row + 3 * x;
            if (samples == 1) {
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(sample(plain, maximum));
            } else {
                // The file gives red, green, blue, and pages keep blue, green, red, so the first
                // sample goes to p[2].
                p[2] = static_cast<std::uint8_t>(sample(plain, maximum));
                p[1] = static_cast<std::uint8_t>(sample(plain, maximum));
                p[0] = static_cast<std::uint8_t>(sample(plain, maximum));
            }
        }
    }

    // Raw samples of 0..255 need no scaling: the common case, read without a division each.
    void byteRow(std::uint8_t* row, std::int32_t width, int samples)
    {
        const std::uint8_t* in = m_bytes.data() + m_at;
        if (samples == 3) {
            // Writes width * 3 bytes, reading red-green-blue and storing blue-green-red.
            SwapRedAndBlue(in, row, static_cast<std::uint32_t>(width));
        } else {
            for (std::int32_t x = 0; x < width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = in[x];
        }
        m_at += static_cast<std::size_t>(width) * static_cast<std::size_t>(samples);
    }

    std::span<const std::uint8_t> m_bytes;
    // Held by reference, so the caller's name must outlive the parser; readPnm keeps the parser
    // within one call.
    const std::string& m_name;
    // The read cursor, which the header reader and every row reader advance in turn; rows are read
    // strictly in order.
    std::size_t m_at = 0;
};

}  // namespace

void readPnm(std::span<const std::uint8_t> bytes, const std::string& name, const PageSink& onPage)
{
    PnmParser(bytes, name).read(onPage);
}

}  // namespace pagimo::imaging::detail
