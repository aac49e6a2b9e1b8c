/*
 * Turns a page's work image into TIFF strips and writes them out. StripLayoutOf decides how many
 * rows go into each strip. CodeTiffStrips then passes each row from TRowBuilder to TStripEncoder,
 * appends every finished strip to page.Data and records its length in page.StripBytes. JPEG pages
 * go to CodeJpegStrip instead. Later, AddTiffStrips writes page.Data at the stream's position,
 * works out each strip's offset by adding up the lengths before it, and adds the strip tags.
 */
#include "tiff/tiff_strips.h"

#include "platform/stream.h"
#include "tiff/coded_page.h"
#include "tiff/jpeg_strips.h"
#include "tiff/safe_write.h"
#include "tiff/strip_encoder.h"
#include "tiff/tiff_rows.h"
#include "tiff/tiff_tags.h"

#include <algorithm>
#include <vector>

namespace pagimo::tiff {

using imaging::TPageBitmap;

namespace {

constexpr int kPercent = 100;

// A single strip's offset and count go in as single Long values. Several strips go in as arrays
// through the stream, which is handed the abort flag.
void addStripTags(platform::Stream& stream, TTIFFIFDWriter& ifd, bool* aborting, std::int32_t rowsPerStrip,
                  const std::vector<std::uint32_t>& offsets, const std::vector<std::uint32_t>& counts) {
    ifd.AddLong(tag::RowsPerStrip, static_cast<std::uint32_t>(rowsPerStrip));
    if (offsets.size() == 1) {
        ifd.AddLong(tag::StripOffsets, offsets[0]);
        ifd.AddLong(tag::StripByteCounts, counts[0]);
    } else {
        ifd.AddLongArray(stream, tag::StripOffsets, aborting, offsets);
        ifd.AddLongArray(stream, tag::StripByteCounts, aborting, counts);
    }
}

}  // namespace

TStripLayout StripLayoutOf(const TPageBitmap& work, const TTIFFWriterContext& ctx) {
    const std::int32_t height = work.Height();
    if (height <= 0) return {0, 0};
    // The whole image is one strip, so RowsPerStrip equals the height.
    if (ctx.Compression == compression::Jpeg || ctx.Compression == compression::Deflate) return {height, 1};
    std::int64_t count = ctx.Params.TiffStripCount;
    if (count <= 0)
        count = std::max<std::int64_t>(static_cast<std::int64_t>(height) * work.RowLength() / kStripTargetBytes, 1);
    count = std::min<std::int64_t>(count, height);  // a strip holds at least one row
    TStripLayout layout;
    layout.RowsPerStrip = static_cast<std::int32_t>(height / count);
    // With 1000 rows and 3 strips: 333 rows per strip, and the remainder of 1 adds a fourth strip
    // holding one row.
    layout.StripCount = static_cast<std::int32_t>(count + (height % count != 0 ? 1 : 0));
    return layout;
}

void CodeTiffStrips(const TPageBitmap& work, const imaging::ProgressRecord& progress, TTIFFWriterContext& ctx,
                    TCodedTiffPage& page) {
    if (ctx.Compression == compression::Jpeg) {
        CodeJpegStrip(work, progress, ctx, page);
        return;
    }

    const TStripLayout layout = StripLayoutOf(work, ctx);
    page.RowsPerStrip = layout.RowsPerStrip;
    TRowBuilder rows(work, ctx);
    TStripEncoder encoder(work, ctx);
    const auto append = [&page](const std::vector<std::uint8_t>& strip) {
        page.Data.insert(page.Data.end(), strip.begin(), strip.end());
    };
    const std::int32_t height = work.Height();
    for (std::int32_t r = 0; r < height; ++r) {
        // Widened to 64 bits so that r × 100 cannot overflow.
        if (progress.OnProgress)
            progress.report(static_cast<int>(static_cast<std::int64_t>(r) * kPercent / height));
        encoder.encode(rows.Row(r), rows.RowBytes());
        if (progress.aborted()) {
            // What was coded goes out, but only complete strips are listed.
            append(encoder.abandonStrip());
            page.Cut = true;
            break;
        }
        // A strip closes after every RowsPerStrip rows, and at the last row for the short final
        // strip. With 333 rows per strip, that is after rows 332, 665, 998 and 999.
        if ((r + 1) % layout.RowsPerStrip == 0 || r == height - 1) {
            const std::vector<std::uint8_t> strip = encoder.finishStrip();
            append(strip);
            page.StripBytes.push_back(ToOffset(static_cast<std::int64_t>(strip.size()), progress.Aborting));
        }
    }
}

void AddTiffStrips(platform::Stream& stream, TTIFFIFDWriter& ifd, bool* aborting, const TCodedTiffPage& page) {
    std::int64_t position = stream.position();
    SafeWrite(stream, aborting, page.Data.data(), page.Data.size());
    // Coding was cut before any strip was complete, so the data is written but no offsets or
    // counts are listed.
    if (page.StripBytes.empty()) {
        ifd.AddLong(tag::RowsPerStrip, static_cast<std::uint32_t>(page.RowsPerStrip));
        return;
    }
    std::vector<std::uint32_t> offsets;
    offsets.reserve(page.StripBytes.size());
    for (const std::uint32_t bytes : page.StripBytes) {
        // Each strip starts where the previous one ended. With strips of 100 and 40 bytes written
        // at position 8, the offsets are 8 and 108.
        offsets.push_back(ToOffset(position, aborting));
        position += bytes;
    }
    addStripTags(stream, ifd, aborting, page.RowsPerStrip, offsets, page.StripBytes);
}

}  // namespace pagimo::tiff
