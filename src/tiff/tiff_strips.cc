#include "tiff/tiff_strips.h"

#include "platform/stream.h"
#include "tiff/ccitt_encoder.h"
#include "tiff/coded_page.h"
#include "tiff/deflate_stream.h"
#include "tiff/jpeg_strips.h"
#include "tiff/packbits.h"
#include "tiff/safe_write.h"
#include "tiff/tiff_rows.h"
#include "tiff/tiff_tags.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace pagimo::tiff {

using imaging::TPageBitmap;

namespace {

constexpr int kPercent = 100;

// One strip's code stream: rows in, a finishing step at the end of the strip.
class TStripEncoder {
public:
    TStripEncoder(platform::Stream& stream, const TPageBitmap& work, TTIFFWriterContext& ctx, bool* aborting)
        : m_stream(stream), m_work(work), m_ctx(ctx), m_aborting(aborting) {}
    TStripEncoder(const TStripEncoder&) = delete;
    TStripEncoder& operator=(const TStripEncoder&) = delete;
    ~TStripEncoder() {
        // An encoder left by an exception or an abort frees its state.
        if (m_lzwState != nullptr) {
            try {
                platform::MemoryStream sink;
                m_ctx.LzwEncoder(nullptr, 0, sink, m_lzwState);
            } catch (...) {
            }
        }
    }

    void encode(const std::uint8_t* row, std::size_t bytes) {
        const auto width = static_cast<std::uint32_t>(m_work.Width());
        switch (m_ctx.Compression) {
        case compression::CcittRle: EncodeMhRow(row, width, m_stream, m_ctx.FillOrder, m_aborting); break;
        case compression::CcittT4:
            if (m_ctx.T4TwoD != 0)
                EncodeG3TwoDRow(row, width, m_stream, m_ctx.FillOrder, m_aborting, m_ccitt);
            else
                EncodeG3OneDRow(row, width, m_stream, m_ctx.FillOrder, m_aborting, m_ccitt);
            break;
        case compression::CcittT6: EncodeG4Row(row, width, m_stream, m_ctx.FillOrder, m_aborting, m_ccitt); break;
        case compression::Lzw: m_ctx.LzwEncoder(row, bytes, m_stream, m_lzwState); break;
        case compression::PackBits: PackBitsRow(row, bytes, m_stream, m_aborting); break;
        case compression::Deflate:
            if (!m_deflate) m_deflate = std::make_unique<TDeflateStream>(m_stream, m_ctx.Params.TiffDeflateLevel);
            m_deflate->write(row, bytes, m_aborting);
            break;
        default: SafeWrite(m_stream, m_aborting, row, bytes); break;
        }
    }

    void finishStrip() {
        switch (m_ctx.Compression) {
        case compression::CcittRle: EncodeMhRow(nullptr, 0, m_stream, m_ctx.FillOrder, m_aborting); break;
        case compression::CcittT4:
            if (m_ctx.T4TwoD != 0)
                EncodeG3TwoDRow(nullptr, 0, m_stream, m_ctx.FillOrder, m_aborting, m_ccitt);
            else
                EncodeG3OneDRow(nullptr, 0, m_stream, m_ctx.FillOrder, m_aborting, m_ccitt);
            break;
        case compression::CcittT6: EncodeG4Row(nullptr, 0, m_stream, m_ctx.FillOrder, m_aborting, m_ccitt); break;
        case compression::Lzw:
            if (m_lzwState != nullptr) m_ctx.LzwEncoder(nullptr, 0, m_stream, m_lzwState);
            m_lzwState = nullptr;
            break;
        case compression::Deflate:
            if (m_deflate) m_deflate->finish(m_aborting);
            m_deflate.reset();
            break;
        default: break;
        }
        m_ccitt = CcittState();
    }

private:
    platform::Stream& m_stream;
    const TPageBitmap& m_work;
    TTIFFWriterContext& m_ctx;
    bool* m_aborting;
    CcittState m_ccitt;
    void* m_lzwState = nullptr;
    std::unique_ptr<TDeflateStream> m_deflate;
};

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
    if (ctx.Compression == compression::Jpeg || ctx.Compression == compression::Deflate) return {height, 1};
    std::int64_t count = ctx.Params.TiffStripCount;
    if (count <= 0)
        count = std::max<std::int64_t>(static_cast<std::int64_t>(height) * work.RowLength() / kStripTargetBytes, 1);
    count = std::min<std::int64_t>(count, height);  // a strip holds at least one row
    TStripLayout layout;
    layout.RowsPerStrip = static_cast<std::int32_t>(height / count);
    layout.StripCount = static_cast<std::int32_t>(count + (height % count != 0 ? 1 : 0));
    return layout;
}

void CodeTiffStrips(const TPageBitmap& work, const imaging::ProgressRecord& progress, TTIFFWriterContext& ctx,
                    TCodedTiffPage& page) {
    platform::MemoryStream stream;
    bool* aborting = progress.Aborting;
    if (ctx.Compression == compression::Jpeg) {
        WriteJpegStrip(stream, work, ctx, progress);
        page.RowsPerStrip = work.Height();
        page.StripBytes.push_back(ToOffset(stream.position(), aborting));
        page.Cut = progress.aborted();
        page.Data = stream.take();
        return;
    }

    const TStripLayout layout = StripLayoutOf(work, ctx);
    page.RowsPerStrip = layout.RowsPerStrip;
    TRowBuilder rows(work, ctx);
    TStripEncoder encoder(stream, work, ctx, aborting);
    std::int64_t stripStart = 0;
    const std::int32_t height = work.Height();
    for (std::int32_t r = 0; r < height; ++r) {
        if (progress.OnProgress)
            progress.report(static_cast<int>(static_cast<std::int64_t>(r) * kPercent / height));
        encoder.encode(rows.Row(r), rows.RowBytes());
        if (progress.aborted()) {
            page.Cut = true;
            break;
        }
        if ((r + 1) % layout.RowsPerStrip == 0 || r == height - 1) {
            encoder.finishStrip();
            const std::int64_t end = stream.position();
            page.StripBytes.push_back(ToOffset(end - stripStart, aborting));
            stripStart = end;
        }
    }
    page.Data = stream.take();
}

void AddTiffStrips(platform::Stream& stream, TTIFFIFDWriter& ifd, bool* aborting, const TCodedTiffPage& page) {
    std::int64_t position = stream.position();
    SafeWrite(stream, aborting, page.Data.data(), page.Data.size());
    if (page.StripBytes.empty()) {
        ifd.AddLong(tag::RowsPerStrip, static_cast<std::uint32_t>(page.RowsPerStrip));
        return;
    }
    std::vector<std::uint32_t> offsets;
    offsets.reserve(page.StripBytes.size());
    for (const std::uint32_t bytes : page.StripBytes) {
        offsets.push_back(ToOffset(position, aborting));
        position += bytes;
    }
    addStripTags(stream, ifd, aborting, page.RowsPerStrip, offsets, page.StripBytes);
}

}  // namespace pagimo::tiff
