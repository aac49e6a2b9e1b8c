// Multi-page TIFF through libtiff, one page at a time. libtiff's complaints are collected into
// the error message instead of going to the terminal.

#include "imaging/memory_budget.h"
#include "imaging/reader_support.h"
#include "platform/stream.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace pagimo::imaging::detail {

namespace {

// Bounds one message's text; vsnprintf cuts anything longer.
constexpr std::size_t kMessageLength = 512;
// Past this many, further messages still raise errorCount, so the checks that test it still fail
// the page, but the text stops growing.
constexpr int kMaxMessages = 8;

// Given to libtiff both as the client handle and as the handlers' user data, so the stream
// callbacks and the message handlers share it.
struct Context {
    platform::Stream* stream = nullptr;
    std::string errors;
    int errorCount = 0;
    // While bilevel rows are decoded, a warning (a premature end of the fax data) means the
    // page is damaged; while tags are read, warnings about odd tags do not matter.
    bool decoding = false;
};

int collectError(TIFF*, void* user, const char* module, const char* format, va_list arguments)
{
    // Counting comes first, so even a message whose text is dropped counts as an error.
    auto* context = static_cast<Context*>(user);
    if (++context->errorCount > kMaxMessages) return 1;
    char text[kMessageLength];
    // libtiff hands printf-style messages; vsnprintf is the bounded way to spell them out.
    std::vsnprintf(text, sizeof text, format, arguments);
    if (!context->errors.empty()) context->errors += "; ";
    // Messages are joined as "module: text; module: text".
    if (module != nullptr && *module != '\0') context->errors += std::string(module) + ": ";
    context->errors += text;
    return 1;
}

// libtiff goes on past a strip or tile list it finds wrong ("Bogus StripByteCounts") with
// figures of its own, and the rows it then reads are not the page's.
bool aboutStrips(const char* format)
{
    // Matches the unformatted format string, so the figures libtiff fills in do not matter.
    const std::string text(format);
    for (const char* word : {"Strip", "strip", "Tile", "tile"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

int collectWarning(TIFF* tiff, void* user, const char* module, const char* format, va_list arguments)
{
    // Other warnings are dropped. The ones kept become errors, which fail the page.
    if (!static_cast<Context*>(user)->decoding && !aboutStrips(format)) return 1;
    return collectError(tiff, user, module, format, arguments);
}

// The most pixels one byte of stored data can give under the page's compression; 0 when the
// compression sets no useful bound.
double mostPixelsPerByte(std::uint16_t compression, std::uint32_t width, int bitsPerPixel)
{
    // For example, 8 for 1-bit pixels and about 0.33 for 24-bit ones.
    const double pixelsPerDecodedByte = 8.0 / std::max(bitsPerPixel, 1);
    switch (compression) {
    case COMPRESSION_NONE: return pixelsPerDecodedByte;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    // A single stored bit can stand for a whole row, so one byte may give eight rows of width
    // pixels.
    case COMPRESSION_CCITTRLEW: return 8.0 * width;  // a row takes one bit at the least
    case COMPRESSION_PACKBITS: return 64 * pixelsPerDecodedByte;  // 128 bytes from 2
    case COMPRESSION_LZW: return 4096 * pixelsPerDecodedByte;     // a 12-bit code for the longest string
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1100 * pixelsPerDecodedByte;  // deflate's 1032, and some
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG: return 8 * 64;  // a bit for every 8 x 8 block
    // checkData skips its test for any compression listed here as 0.
    default: return 0;
    }
}

// The bytes of the page's strips or tiles that lie within the file.
std::int64_t storedBytes(TIFF* tiff, std::int64_t fileSize)
{
    const std::uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::int64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
        const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, i);
        // Skips strips or tiles that start past the end of the file and clamps the rest to what
        // remains: with a file of 1000 bytes, offset 900 and 500 declared bytes count as 100.
        if (offset >= static_cast<std::uint64_t>(fileSize)) continue;
        total += static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, static_cast<std::uint64_t>(fileSize) - offset));
    }
    return total;
}

// Marks the decoding of one page's rows.
class Decoding {
public:
    // The flag is cleared on every exit from the scope, including by an exception.
    explicit Decoding(Context& context) : m_context(context) { m_context.decoding = true; }
    ~Decoding() { m_context.decoding = false; }
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

private:
    Context& m_context;
};

tmsize_t readProc(thandle_t handle, void* data, tmsize_t size)
{
    // A negative request is refused with -1.
    if (size < 0) return -1;
    return static_cast<tmsize_t>(static_cast<Context*>(handle)->stream->read(data, static_cast<std::size_t>(size)));
}

// The file is opened for reading only, so any write is refused.
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    const platform::SeekOrigin origin = whence == SEEK_SET   ? platform::SeekOrigin::Begin
                                        : whence == SEEK_CUR ? platform::SeekOrigin::Current
                                                             : platform::SeekOrigin::End;
    const std::int64_t result = static_cast<Context*>(handle)->stream->seek(static_cast<std::int64_t>(offset), origin);
    // A failed seek is reported to libtiff as the all-ones offset.
    return result < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(result);
}

int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle)
{
    const std::int64_t size = static_cast<Context*>(handle)->stream->size();
    // A stream of unknown size is reported as 0 bytes long.
    return size < 0 ? 0 : static_cast<toff_t>(size);
}

// Returning 0 tells libtiff the stream cannot be mapped.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

class TiffPageReader {
public:
    TiffPageReader(TIFF* tiff, Context& context, const std::string& name)
        : m_tiff(tiff), m_context(context), m_name(name)
    {
    }

    void fail(const std::string& what, int page) const
    {
        // The page number is one-based, and the messages collected so far follow the reason.
        std::string reason = what + " (page " + std::to_string(page + 1) + ")";
        if (!m_context.errors.empty()) reason += ": " + m_context.errors;
        failRead(m_name, reason);
    }

    TLoadedPage read(int page) const
    {
        std::uint32_t width = 0, height = 0;
        // These defaults stand when a tag is missing. A missing photometric tag therefore reads 0
        // as white.
        std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
        if (TIFFGetField(m_tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &height) != 1)
            fail("the page has no size", page);
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        const bool hasPhotometric = TIFFGetField(m_tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
        // Checked before any allocation, so a header that claims a huge size with little data is
        // refused before memory is taken.
        checkData(width, height, bits * samples, page);
        TLoadedPage result;
        resolution(result);
        const bool grey = !hasPhotometric || photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
        // Only untiled, one-sample, 1-bit grey pages take the row-by-row path. Any other 1-bit
        // page is decoded as colour and thresholded back to pf1g.
        if (bits == 1 && samples == 1 && grey && !TIFFIsTiled(m_tiff)) {
            readBilevel(result.Bitmap, width, height, photometric != PHOTOMETRIC_MINISBLACK, page);
        } else {
            readColour(result.Bitmap, width, height, page);
            if (bits == 1 && samples == 1) result.Bitmap.ConvertTo(pf1g, bmThreshold);
        }
        // Any message counted while this page was read fails it, even when libtiff itself reported
        // success.
        if (m_context.errorCount > 0) fail("the page is damaged", page);
        return result;
    }

private:
    void checkData(std::uint32_t width, std::uint32_t height, int bitsPerPixel, int page) const
    {
        std::uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_COMPRESSION, &compression);
        const double pixelsPerByte = mostPixelsPerByte(compression, width, bitsPerPixel);
        if (pixelsPerByte <= 0) return;
        const std::int64_t fileSize = m_context.stream->size();
        const std::int64_t stored = storedBytes(m_tiff, fileSize < 0 ? 0 : fileSize);
        // For example, an uncompressed 1-bit page of 2480 x 3508 pixels needs at least 1,087,480
        // stored bytes.
        if (static_cast<double>(width) * height > pixelsPerByte * static_cast<double>(stored))
            fail("the page declares " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than its " +
                     std::to_string(stored) + " bytes of data can hold",
                 page);
    }

    void resolution(TLoadedPage& page) const
    {
        float x = 0, y = 0;
        std::uint16_t unit = RESUNIT_INCH;
        const bool hasX = TIFFGetField(m_tiff, TIFFTAG_XRESOLUTION, &x) == 1;
        const bool hasY = TIFFGetField(m_tiff, TIFFTAG_YRESOLUTION, &y) == 1;
        TIFFGetFieldDefaulted(m_tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        // For any unit other than inch or centimetre the scale is 0, so the value passed on is 0,
        // as for a missing tag.
        const double scale = unit == RESUNIT_CENTIMETER ? kCentimetresPerInch : unit == RESUNIT_INCH ? 1.0 : 0.0;
        page.DpiX = dpiOrDefault(hasX ? x * scale : 0.0);
        page.DpiY = dpiOrDefault(hasY ? y * scale : 0.0);
    }

    // Rows as they are stored; 0 meaning white turns around to our 1 = white.
    void readBilevel(TPageBitmap& bitmap, std::uint32_t width, std::uint32_t height, bool zeroIsWhite, int page) const
    {
        allocatePage(bitmap, width, height, pf1g, m_name);
        const tmsize_t stored = TIFFScanlineSize(m_tiff);
        // libtiff's row may be longer than the packed width; only the first (width + 7) / 8 bytes
        // of each row are copied.
        if (stored < static_cast<tmsize_t>((width + 7) / 8)) fail("the rows have a wrong size", page);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(stored));
        const Decoding decoding(m_context);
        for (std::uint32_t y = 0; y < height; ++y) {
            // errorCount is checked after every row, so a warning during decoding stops the read
            // at that row.
            if (TIFFReadScanline(m_tiff, row.data(), y, 0) != 1 || m_context.errorCount > 0)
                fail("row " + std::to_string(y + 1) + " cannot be read", page);
            std::memcpy(bitmap.Scanline(static_cast<std::int32_t>(y)), row.data(), (width + 7) / 8);
        }
        // Inverted after all rows are read, as one pass over the bitmap.
        if (zeroIsWhite) bitmap.InvertBits();
        // Comes after the inversion, which would otherwise set the padding bits.
        clearRowPadding(bitmap);
    }

    void readColour(TPageBitmap& bitmap, std::uint32_t width, std::uint32_t height, int page) const
    {
        char why[kMessageLength] = {};
        if (TIFFRGBAImageOK(m_tiff, why) != 1) fail(std::string("the page layout is not supported: ") + why, page);
        allocatePage(bitmap, width, height, pf24RGB, m_name);
        // libtiff hands the page over as four bytes a pixel, beside the page itself.
        if (static_cast<std::int64_t>(width) * height * 4 > kDecodedPagesBudget) fail("the page is too large to decode", page);
        std::vector<std::uint32_t> raster;
        try {
            raster.resize(static_cast<std::size_t>(width) * height);
        } catch (const std::bad_alloc&) {
            fail("not enough memory to decode the page", page);
        }
        {
            const Decoding decoding(m_context);
            // TOPLEFT puts the top row first in raster, and the last argument makes libtiff stop
            // at the first error.
            if (TIFFReadRGBAImageOriented(m_tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1) != 1 ||
                m_context.errorCount > 0)
                fail("the page cannot be decoded", page);
        }
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* out = bitmap.Scanline(static_cast<std::int32_t>(y));
            const std::uint32_t* in = raster.data() + static_cast<std::size_t>(y) * width;
            for (std::uint32_t x = 0; x < width; ++x) {
                // Writes each pixel in pf24RGB's byte order: blue, green, then red.
                out[3 * x] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
                out[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
                out[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
            }
        }
        clearRowPadding(bitmap);
    }

    TIFF* m_tiff;
    Context& m_context;
    // Held by reference, so the reader must not outlive the name it was given; in readTiff the
    // name outlives the reader.
    const std::string& m_name;
};

bool isReducedImage(TIFF* tiff)
{
    std::uint32_t subfileType = 0;
    // Reduced-resolution images, such as embedded previews, are flagged in the subfile type and
    // are skipped as pages.
    return TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &subfileType) == 1 && (subfileType & FILETYPE_REDUCEDIMAGE) != 0;
}

}  // namespace

void readTiff(platform::Stream& stream, const std::string& name, const PageSink& onPage)
{
    Context context;
    context.stream = &stream;
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), collectError, &context);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), collectWarning, &context);
    // No single buffer of libtiff's may be larger than a page we would keep.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kDecodedPagesBudget);
    // "rm": read only, no memory mapping (the stream cannot be mapped).
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt(name.c_str(), "rm", &context, readProc, writeProc, seekProc,
                                                             closeProc, sizeProc, mapProc, unmapProc, options.get()));
    // Reports the collected messages when there are any, otherwise a general message.
    if (!tiff) failRead(name, context.errors.empty() ? "not a readable TIFF file" : context.errors);
    const TiffPageReader reader(tiff.get(), context, name);
    int pages = 0;
    // Counts every directory, skipped ones included, so the page numbers in messages count reduced
    // images too.
    int directory = 0;
    do {
        if (!isReducedImage(tiff.get())) {
            onPage(reader.read(directory));
            ++pages;
        }
        ++directory;
    } while (TIFFReadDirectory(tiff.get()) == 1);
    // Catches trouble found while moving between directories. Here directory is one past the last
    // one read.
    if (context.errorCount > 0) reader.fail("the page list is damaged", directory);
    // A file whose directories are all reduced images ends here as well.
    if (pages == 0) failRead(name, "the file holds no page");
}

}  // namespace pagimo::imaging::detail
