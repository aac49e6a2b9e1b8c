#pragma once
// What the image-file readers share. Not part of the layer's interface.

#include "imaging/image_reader.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::imaging::detail {

using PageSink = std::function<void(TLoadedPage&& page)>;

// Throws platform::Error: Cannot read image file "<name>": <reason>.
[[noreturn]] void failRead(const std::string& name, const std::string& reason);

// Allocate, with a size that came from the file: larger than the budget for decoded pages, too
// large or out of memory becomes failRead.
void allocatePage(TPageBitmap& bitmap, std::int64_t width, std::int64_t height, TPixelFormat format,
                  const std::string& name);

// A declared size that `dataBytes` of image data cannot hold, even at the best compression the
// format allows (`pixelsPerByte`), is refused before anything is allocated for it.
void checkDataHolds(const std::string& name, std::int64_t width, std::int64_t height, double pixelsPerByte,
                    std::int64_t dataBytes);

// Whole dots per inch from a file's figure; 300 when the file gives none or nonsense.
int dpiOrDefault(double dotsPerInch);
constexpr double kCentimetresPerInch = 2.54;
constexpr double kMetresPerInch = 0.0254;

// A file's bytes, read once: not cleared before the read sets them (a page's file is tens of
// megabytes).
class TFileBytes {
public:
    explicit TFileBytes(std::size_t size) : m_data(new std::uint8_t[size]), m_size(size) {}
    std::uint8_t* data() { return m_data.get(); }
    std::size_t size() const { return m_size; }
    operator std::span<const std::uint8_t>() const { return {m_data.get(), m_size}; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size;
};

// The rest of the stream, from its current position, with a limit on its size.
TFileBytes readRest(platform::Stream& stream, const std::string& name);

// Sets the bits beyond the last pixel of every row to 0, so copies of the page compare equal.
void clearRowPadding(TPageBitmap& bitmap);

void readTiff(platform::Stream& stream, const std::string& name, const PageSink& onPage);
void readPng(std::span<const std::uint8_t> bytes, const std::string& name, const PageSink& onPage);
void readJpeg(std::span<const std::uint8_t> bytes, const std::string& name, const PageSink& onPage);
void readBmp(std::span<const std::uint8_t> bytes, const std::string& name, const PageSink& onPage);
void readPnm(std::span<const std::uint8_t> bytes, const std::string& name, const PageSink& onPage);

}  // namespace pagimo::imaging::detail
