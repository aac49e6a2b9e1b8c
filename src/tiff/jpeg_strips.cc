/*
 * Codes a page's work bitmap as one JPEG stream in memory, either as the single strip of a
 * Compression 7 page or as the interchange stream of an old-style Compression 6 page. Both coders
 * call the same encoder with stripParams, and both mark the page cut when progress was aborted.
 * AddOldJpegImage then writes the stream at the current position and derives its strip entries
 * from the start-of-scan marker.
 */
#include "tiff/jpeg_strips.h"

#include "codec/jpeg.h"
#include "codec/sinks.h"
#include "platform/stream.h"
#include "tiff/code_site.h"
#include "tiff/coded_page.h"
#include "tiff/safe_write.h"
#include "tiff/tiff_tags.h"

#include <algorithm>

namespace pagimo::tiff {

using namespace imaging;

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfScan = 0xDA;
// Horizontal and vertical factors written for YCbCrSubSampling.
constexpr std::uint16_t kYCbCrSubSampling[] = {2, 2};

// Default JPEG settings but for the page's TIFF quality and colour space; the density follows
// the page's resolution so the stream agrees with the resolution tags.
TImageParams stripParams(const TTIFFWriterContext& ctx) {
    TImageParams params;
    params.JpegQuality = ctx.JpegStripQuality;
    params.JpegColorSpace = ctx.JpegStripColorSpace;
    params.DpiX = ctx.Params.DpiX;
    params.DpiY = ctx.Params.DpiY;
    return params;
}

}  // namespace

void CodeJpegStrip(const TPageBitmap& work, const ProgressRecord& progress, const TTIFFWriterContext& ctx,
                   TCodedTiffPage& page) {
    codec::TMemorySink buffer;
    codec::EncodeJpegPage(work, stripParams(ctx), buffer, progress, CodeSiteOf(ctx));
    page.Data = buffer.take();
    // The whole height is one strip.
    page.RowsPerStrip = work.Height();
    // The strip's byte count is the whole stream, cut to 32 bits.
    page.StripBytes.push_back(static_cast<std::uint32_t>(page.Data.size()));
    page.Cut = progress.aborted();
}

void CodeOldJpegImage(const TPageBitmap& work, const ProgressRecord& progress, const TTIFFWriterContext& ctx,
                      TCodedTiffPage& page) {
    codec::TMemorySink buffer;
    codec::EncodeJpegPage(work, stripParams(ctx), buffer, progress, CodeSiteOf(ctx));
    page.Data = buffer.take();
    page.RowsPerStrip = work.Height();
    page.Cut = progress.aborted();
}

// The start offset is taken before the write, with no alignment.
void AddOldJpegImage(platform::Stream& stream, TTIFFIFDWriter& ifd, bool* aborting, const TCodedTiffPage& page) {
    const std::vector<std::uint8_t>& jpeg = page.Data;
    const std::uint32_t start = ToOffset(stream.position(), aborting);
    SafeWrite(stream, aborting, jpeg.data(), jpeg.size());

    const std::uint8_t scan[] = {kMarkerPrefix, kStartOfScan};
    // A 600-byte stream written at 1000, with FF DA at 200, gives StripOffsets 1200 and
    // StripByteCounts 400. With no marker, scanOffset equals the length, so the strip is empty and
    // sits at the data's end.
    const auto found = std::search(jpeg.begin(), jpeg.end(), std::begin(scan), std::end(scan));
    const auto scanOffset = static_cast<std::uint32_t>(found - jpeg.begin());
    const auto length = static_cast<std::uint32_t>(jpeg.size());
    ifd.AddLong(tag::JpegInterchangeFormatLength, length);
    ifd.AddLong(tag::JpegInterchangeFormat, start);
    ifd.AddLong(tag::RowsPerStrip, static_cast<std::uint32_t>(page.RowsPerStrip));
    ifd.AddLong(tag::StripByteCounts, length - scanOffset);
    ifd.AddLong(tag::StripOffsets, start + scanOffset);
    ifd.AddShort(tag::JpegProc, kJpegProcBaseline);
    ifd.AddShortArray(stream, tag::YCbCrSubSampling, aborting, kYCbCrSubSampling);
}

}  // namespace pagimo::tiff
