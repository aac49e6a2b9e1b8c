/*
 * Runs bytes through one zlib deflate stream and hands the compressed output to the next stage in
 * 64 KiB chunks. The constructor starts zlib at its level. code() feeds input in pieces that
 * zlib's uInt counts can hold and pumps after each piece. end() pumps with Z_FINISH for the last
 * data and the trailer. TZlibStream owns the z_stream, so deflateEnd runs however the stage ends.
 */
#include "codec/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pagimo::codec {

namespace {

constexpr int kFastestLevel = 1;
constexpr int kBestLevel = 9;
constexpr std::size_t kOutputChunk = 64 * 1024;
// zlib counts in uInt; larger inputs go in pieces.
constexpr std::size_t kMaxInputPiece = 1u << 30;

std::string zlibReason(const z_stream& stream, int result) {
    if (stream.msg != nullptr) return stream.msg;
    if (result == Z_MEM_ERROR) return "out of memory";
    if (result == Z_STREAM_ERROR) return "stream error";
    return "error " + std::to_string(result);
}

}  // namespace

// TIFF level 0 maps to zlib 1 and level 2 to zlib 9; level 1, and any other value such as 5, takes
// Z_DEFAULT_COMPRESSION.
int ZlibLevelFor(std::int32_t tiffDeflateLevel) {
    switch (tiffDeflateLevel) {
    case 0: return kFastestLevel;
    case 2: return kBestLevel;
    default: return Z_DEFAULT_COMPRESSION;
    }
}

// Owns zlib's state: deflateEnd runs however the stage ends (harmless after a failed init).
struct TZlibStream {
    z_stream zs{};
    std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(kOutputChunk);

    TZlibStream() = default;
    ~TZlibStream() { deflateEnd(&zs); }
    TZlibStream(const TZlibStream&) = delete;
    TZlibStream& operator=(const TZlibStream&) = delete;
};

TDeflateStage::TDeflateStage(TStage& next, int zlibLevel, TCodeSite site)
    : TCheckedStage(&next, std::move(site)), m_zlib(std::make_unique<TZlibStream>()) {
    const int result = deflateInit(&m_zlib->zs, zlibLevel);
    if (result != Z_OK) fail("zlib cannot start: " + zlibReason(m_zlib->zs, result));
}

TDeflateStage::~TDeflateStage() = default;

// Runs deflate with `flush` until it has taken all input (and, when finishing, ended the
// stream), handing on each filled chunk.
void TDeflateStage::pump(int flush) {
    z_stream& zs = m_zlib->zs;
    std::vector<std::uint8_t>& chunk = m_zlib->chunk;
    for (;;) {
        zs.next_out = chunk.data();
        zs.avail_out = static_cast<uInt>(chunk.size());
        const int result = deflate(&zs, flush);
        // Z_BUF_ERROR is not treated as failure: it only reports that no progress was possible.
        if (result == Z_STREAM_ERROR) fail("zlib compression failed: " + zlibReason(zs, result));
        const std::size_t produced = chunk.size() - zs.avail_out;
        if (produced > 0) next().write(chunk.data(), produced);
        // Without finishing, spare output space means deflate took all the input; with Z_FINISH,
        // only Z_STREAM_END means the stream has ended, so a filled chunk goes round again.
        if (flush == Z_FINISH ? result == Z_STREAM_END : zs.avail_out != 0) return;
    }
}

void TDeflateStage::code(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        // A 3 GiB buffer goes in as three 1 GiB pieces, each fitting uInt's count.
        const std::size_t piece = std::min(count, kMaxInputPiece);
        m_zlib->zs.next_in = const_cast<Bytef*>(bytes);  // zlib does not write through next_in
        m_zlib->zs.avail_in = static_cast<uInt>(piece);
        pump(Z_NO_FLUSH);
        bytes += piece;
        count -= piece;
    }
}

void TDeflateStage::end() {
    m_zlib->zs.next_in = nullptr;
    m_zlib->zs.avail_in = 0;
    pump(Z_FINISH);
}

std::uint64_t TDeflateStage::bytesIn() const { return m_zlib->zs.total_in; }
std::uint64_t TDeflateStage::bytesOut() const { return m_zlib->zs.total_out; }

}  // namespace pagimo::codec
