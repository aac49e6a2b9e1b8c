/*
 * Tells an image's format from its first bytes and hands the stream to that format's decoder,
 * which passes each page to onPage. TIFF is read straight from the stream, while the other formats
 * are first read whole into memory by readRest. ReadImageFile accepts only regular files before
 * doing the same. The detail helpers serve the decoders: failure messages naming the file, page
 * allocation held to the decoded-pages budget, a check that the declared size fits the data,
 * resolution clamping and clearing of row padding.
 */
#include "imaging/image_reader.h"

#include "imaging/image_params.h"
#include "imaging/memory_budget.h"
#include "imaging/reader_support.h"
#include "platform/error.h"
#include "platform/stream.h"
#include "platform/unique_fd.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagimo::imaging {

namespace detail {

namespace {

// Larger than any page image we can hold.
constexpr std::int64_t kMaxFileInMemory = std::int64_t{3} << 30;
// Resolutions above this count as absent and fall back to the default.
constexpr double kMaxDpi = 100000.0;

}  // namespace

void failRead(const std::string& name, const std::string& reason)
{
    // Every reader failure comes through here, so each message starts with the file's name.
    throw platform::Error("Cannot read image file \"" + name + "\": " + reason);
}

std::string sizeText(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

void allocatePage(TPageBitmap& bitmap, std::int64_t width, std::int64_t height, TPixelFormat format,
                  const std::string& name)
{
    const std::string size = sizeText(width, height);
    // Checked first, so the size arithmetic below only sees positive sides.
    if (width <= 0 || height <= 0) failRead(name, "the image has no pixels (" + size + ")");
    // The width test keeps the cast exact. For 10000 x 10000 in pf24RGB a row is 30000 bytes and
    // the page 300,000,000 bytes, under the 1 GB budget. 40000 x 40000 needs 4.8 GB and is refused
    // before any allocation.
    if (width <= INT32_MAX && RowLengthFor(static_cast<std::int32_t>(width), format) * height > kDecodedPagesBudget)
        failRead(name, "the image is too large (" + size + " would take more than " +
                           std::to_string(kDecodedPagesBudget >> 20) + " MB of memory)");
    try {
        // Sides beyond int32 take the same path as Allocate's own range errors, so both give one
        // message.
        if (width > INT32_MAX || height > INT32_MAX) throw std::invalid_argument("too large");
        bitmap.Allocate(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), format);
    } catch (const std::invalid_argument&) {
        failRead(name, "the image is too large (" + size + ")");
    } catch (const std::bad_alloc&) {
        failRead(name, "not enough memory for " + size);
    }
}

void checkDataHolds(const std::string& name, std::int64_t width, std::int64_t height, double pixelsPerByte,
                    std::int64_t dataBytes)
{
    // The product is taken in double, so huge declared sides cannot overflow. At 512 pixels per
    // byte, 1000 bytes hold at most 512000 pixels, so a declared 1000 x 1000 is refused.
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    if (pixels > pixelsPerByte * static_cast<double>(dataBytes))
        failRead(name, "the image declares " + sizeText(width, height) + ", more than its " +
                           std::to_string(dataBytes) + " bytes of data can hold");
}

int dpiOrDefault(double dotsPerInch)
{
    // The negated test also sends NaN to the default. 72.4 rounds to 72, while 0.3 or 200000 give
    // the library-wide DpiX, which serves for either axis.
    if (!(dotsPerInch >= 0.5) || dotsPerInch > kMaxDpi) return ImageDefaults().DpiX;
    return static_cast<int>(std::lround(dotsPerInch));
}

TFileBytes readRest(platform::Stream& stream, const std::string& name)
{
    const std::int64_t size = stream.size();
    const std::int64_t position = stream.position();
    if (size < 0 || position < 0 || position > size) failRead(name, "the size of the file is not known");
    // Caps the in-memory copy at 3 GB. The bytes taken run from the current position to the end.
    if (size - position > kMaxFileInMemory) failRead(name, "the file is too large");
    TFileBytes bytes(static_cast<std::size_t>(size - position));
    // A short read fails rather than passing on a buffer whose tail was never filled.
    if (!stream.readAll(bytes.data(), bytes.size())) failRead(name, "the file could not be read to its end");
    return bytes;
}

void clearRowPadding(TPageBitmap& bitmap)
{
    const std::int64_t bits = static_cast<std::int64_t>(bitmap.Width()) * BitsPerPixel(bitmap.PixelFormat());
    const std::size_t whole = static_cast<std::size_t>(bits / 8);
    const int rest = static_cast<int>(bits % 8);
    // For a 10-pixel pf1g row, whole is 1 and rest is 2. Byte 1 is masked with 0xC0, keeping its
    // two pixel bits, and bytes 2 and 3, up to the 4-byte row length, are zeroed.
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = bitmap.Scanline(y);
        std::size_t from = whole;
        if (rest != 0) row[from++] &= static_cast<std::uint8_t>(0xFF00 >> rest);
        std::memset(row + from, 0, static_cast<std::size_t>(bitmap.RowLength()) - from);
    }
}

}  // namespace detail

namespace {

enum class Format { Unknown, Tiff, Png, Jpeg, Bmp, Pnm };

Format formatOf(const std::uint8_t* head, std::size_t count)
{
    // The count test keeps a file shorter than a signature from being compared past the bytes
    // read.
    auto starts = [&](const char* magic, std::size_t length) {
        return count >= length && std::memcmp(head, magic, length) == 0;
    };
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return Format::Tiff;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return Format::Png;
    if (starts("\xFF\xD8\xFF", 3)) return Format::Jpeg;
    if (starts("BM", 2)) return Format::Bmp;
    // Accepts 'P' followed by a digit from 1 to 6.
    if (count >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6') return Format::Pnm;
    return Format::Unknown;
}

}  // namespace

void ReadImageStream(platform::Stream& stream, const std::string& name,
                     const std::function<void(TLoadedPage&& page)>& onPage)
{
    constexpr std::size_t kLongestMagic = 8;
    std::uint8_t head[kLongestMagic] = {};
    const std::size_t count = stream.read(head, sizeof head);
    // Going back to offset 0 lets each decoder read the file from its first byte. A stream that
    // cannot seek fails here.
    if (stream.seek(0, platform::SeekOrigin::Begin) != 0) detail::failRead(name, "the file cannot be read again");
    switch (formatOf(head, count)) {
    case Format::Tiff: detail::readTiff(stream, name, onPage); return;
    case Format::Png: detail::readPng(detail::readRest(stream, name), name, onPage); return;
    case Format::Jpeg: detail::readJpeg(detail::readRest(stream, name), name, onPage); return;
    case Format::Bmp: detail::readBmp(detail::readRest(stream, name), name, onPage); return;
    case Format::Pnm: detail::readPnm(detail::readRest(stream, name), name, onPage); return;
    case Format::Unknown: break;
    }
    // An empty read is reported apart from an unrecognised one.
    detail::failRead(name, count == 0 ? "the file is empty"
                                      : "not a TIFF, PNG, JPEG, BMP or PNM image");
}

namespace {

// What a file that is not a regular file is, for the message.
const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Opened without waiting: a named pipe would otherwise hold the open until somebody writes to it.
platform::FileStream openRegularFile(const std::string& fileName)
{
    // O_CLOEXEC keeps the descriptor out of child processes.
    platform::UniqueFd fd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) platform::throwFileError("Cannot open", fileName, errno);
    struct stat st {};
    // fstat on the open descriptor checks the very file that will be read, not whatever the name
    // points to later.
    if (::fstat(fd.get(), &st) != 0) platform::throwFileError("Cannot open", fileName, errno);
    if (!S_ISREG(st.st_mode)) detail::failRead(fileName, std::string("it is ") + kindOf(st.st_mode) + ", not an image file");
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // Clearing O_NONBLOCK again makes later reads wait for data as usual.
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) platform::throwFileError("Cannot open", fileName, errno);
    // release() gives the descriptor to the FileStream, so UniqueFd will not close it.
    return platform::FileStream(fd.release(), fileName);
}

}  // namespace

void ReadImageFile(const std::string& fileName, const std::function<void(TLoadedPage&& page)>& onPage)
{
    platform::FileStream file = openRegularFile(fileName);
    ReadImageStream(file, fileName, onPage);
}

}  // namespace pagimo::imaging
