/*
 * Codes one strip at a time into memory. The first encode or finishStrip creates a memory sink
 * and, for a compressed page, a coder stage feeding it. Rows pass through the coder, or straight
 * to the sink. finishStrip flushes the coder and hands back the sink's bytes; abandonStrip takes
 * them unflushed. Both empty the encoder, so the next row opens a new strip. The bitmap and
 * context are held by reference and must outlive the encoder.
 */
#include "tiff/strip_encoder.h"

#include "codec/ccitt.h"
#include "codec/deflate.h"
#include "codec/lzw.h"
#include "codec/packbits.h"
#include "codec/sinks.h"
#include "tiff/code_site.h"
#include "tiff/tiff_tags.h"

namespace pagimo::tiff {

namespace {

// Any value other than RLE and T4 maps to G4. A nonzero T4TwoD selects two-dimensional T4.
codec::TCcittCoding ccittCoding(const TTIFFWriterContext& ctx) {
    switch (ctx.Compression) {
    case compression::CcittRle: return codec::TCcittCoding::ModifiedHuffman;
    case compression::CcittT4: return ctx.T4TwoD != 0 ? codec::TCcittCoding::G3TwoD : codec::TCcittCoding::G3OneD;
    default: return codec::TCcittCoding::G4;
    }
}

// The coder of one strip writing to `sink`; null for uncompressed rows.
std::unique_ptr<codec::TStage> makeCoder(codec::TStage& sink, const imaging::TPageBitmap& work,
                                         const TTIFFWriterContext& ctx, const codec::TCodeSite& site) {
    switch (ctx.Compression) {
    case compression::CcittRle:
    case compression::CcittT4:
    case compression::CcittT6:
        return std::make_unique<codec::TCcittStage>(sink, ccittCoding(ctx), static_cast<std::uint32_t>(work.Width()),
                                                    ctx.FillOrder, site);
    case compression::Lzw: return std::make_unique<codec::TLzwStage>(sink, site);
    case compression::PackBits: return std::make_unique<codec::TPackBitsStage>(sink, site);
    case compression::Deflate:
        return std::make_unique<codec::TDeflateStage>(sink, codec::ZlibLevelFor(ctx.Params.TiffDeflateLevel), site);
    // Uncompressed and unknown compressions get no coder.
    default: return nullptr;
    }
}

bool isCcitt(std::uint32_t c) {
    return c == compression::CcittRle || c == compression::CcittT4 || c == compression::CcittT6;
}

}  // namespace

TStripEncoder::TStripEncoder(const imaging::TPageBitmap& work, const TTIFFWriterContext& ctx)
    : m_work(work), m_ctx(ctx) {}

TStripEncoder::~TStripEncoder() = default;

void TStripEncoder::startStrip() {
    const codec::TCodeSite site = CodeSiteOf(m_ctx);
    m_sink = std::make_unique<codec::TMemorySink>(site);
    m_coder = makeCoder(*m_sink, m_work, m_ctx, site);
}

void TStripEncoder::encode(const std::uint8_t* row, std::size_t bytes) {
    if (!m_sink) startStrip();
    // The row goes to the coder when there is one, else straight to the sink.
    codec::TStage& first = m_coder ? *m_coder : *m_sink;
    // The row builder pads rows to whole 32-bit words; a CCITT row is its pixels' bytes.
    if (isCcitt(m_ctx.Compression)) bytes = codec::CcittRowBytes(static_cast<std::uint32_t>(m_work.Width()));
    first.write(row, bytes);
}

std::vector<std::uint8_t> TStripEncoder::finishStrip() {
    // A strip with no rows is still started, so its coder can emit its empty code stream.
    if (!m_sink) startStrip();
    codec::TStage& first = m_coder ? *m_coder : *m_sink;
    first.finish();
    return abandonStrip();
}

std::vector<std::uint8_t> TStripEncoder::abandonStrip() {
    // Never started means an empty strip.
    std::vector<std::uint8_t> bytes = m_sink ? m_sink->take() : std::vector<std::uint8_t>();
    // The coder writes into the sink it was built on, so it is released first.
    m_coder.reset();
    m_sink.reset();
    return bytes;
}

}  // namespace pagimo::tiff
