/*
 * Compresses bytes with zlib's deflate and writes the result to a platform::Stream as it is
 * produced. The constructor starts zlib at a level mapped from the TIFF setting; write feeds input
 * in pieces zlib can count; finish ends the stream. Both pump output through one 64 KiB chunk that
 * is handed to SafeWrite each time it is used. Any number of writes may come before one finish; a
 * write after the finish, or a second finish, throws.
 */
#include "tiff/deflate_stream.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/stream.h"
#include "tiff/safe_write.h"

namespace pagimo::tiff {

namespace {

constexpr int kFastestLevel = 1;
constexpr int kBestLevel = 9;
constexpr std::size_t kOutputChunk = 64 * 1024;
// zlib counts in uInt; larger inputs go in pieces.
constexpr std::size_t kMaxInputPiece = 1u << 30;

std::string zlibReason(const z_stream& stream, int result) {
    if (stream.msg != nullptr) return stream.msg;
    if (result == Z_MEM_ERROR) return "out of memory";
    return "zlib error " + std::to_string(result);
}

}  // namespace

// TIFF level 0 maps to zlib level 1 and 2 maps to 9; every other value uses zlib's default level.
int ZlibLevelFor(std::int32_t tiffDeflateLevel) {
    switch (tiffDeflateLevel) {
    case 0: return kFastestLevel;
    case 2: return kBestLevel;
    default: return Z_DEFAULT_COMPRESSION;
    }
}

struct TDeflateStream::Impl {
    platform::Stream& output;
    z_stream zs{};
    bool finished = false;
    std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(kOutputChunk);

    explicit Impl(platform::Stream& out) : output(out) {}
    ~Impl() { deflateEnd(&zs); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Runs deflate with `flush` until it has taken all input (and, when finishing, ended the
    // stream), writing each filled chunk.
    void pump(int flush, bool* aborting) {
        for (;;) {
            zs.next_out = chunk.data();
            zs.avail_out = static_cast<uInt>(chunk.size());
            const int result = deflate(&zs, flush);
            // Only Z_STREAM_ERROR is fatal here; Z_BUF_ERROR means only that no progress was
            // possible and falls through to the stop test.
            if (result == Z_STREAM_ERROR) throw platform::Error("Deflate compression failed: " + zlibReason(zs, result));
            const std::size_t produced = chunk.size() - zs.avail_out;
            // With an abort flag, a short write raises the flag and pumping goes on; only without
            // a flag does it throw.
            if (!SafeWrite(output, aborting, chunk.data(), produced) && aborting == nullptr) {
                throw platform::Error("Cannot write Deflate-compressed data: the medium took fewer bytes than written");
            }
            // Without a flush, an output chunk that is not full means all input was taken; when
            // finishing, the loop runs until deflate reports the end of the stream, however many
            // chunks that takes.
            if (flush == Z_FINISH ? result == Z_STREAM_END : zs.avail_out != 0) return;
        }
    }
};

TDeflateStream::TDeflateStream(platform::Stream& output, std::int32_t tiffDeflateLevel)
    : m_impl(std::make_unique<Impl>(output)) {
    const int result = deflateInit(&m_impl->zs, ZlibLevelFor(tiffDeflateLevel));
    if (result != Z_OK) {
        const std::string reason = zlibReason(m_impl->zs, result);
        // deflateEnd on a stream whose init failed is harmless.
        throw platform::Error("Cannot start Deflate compression: " + reason);
    }
}

TDeflateStream::~TDeflateStream() = default;

void TDeflateStream::write(const void* bytes, std::size_t count, bool* aborting) {
    if (m_impl->finished) throw platform::Error("Deflate compression: data written after the stream was finished");
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const std::size_t piece = std::min(count, kMaxInputPiece);
        m_impl->zs.next_in = const_cast<Bytef*>(next);  // zlib does not write through next_in
        m_impl->zs.avail_in = static_cast<uInt>(piece);
        m_impl->pump(Z_NO_FLUSH, aborting);
        next += piece;
        count -= piece;
    }
}

void TDeflateStream::finish(bool* aborting) {
    if (m_impl->finished) throw platform::Error("Deflate compression: the stream was already finished");
    // Finishing adds no input, only the end of the stream.
    m_impl->zs.next_in = nullptr;
    m_impl->zs.avail_in = 0;
    m_impl->pump(Z_FINISH, aborting);
    // The flag is set only after the pump returns, so a throwing pump leaves the stream
    // unfinished.
    m_impl->finished = true;
}

// Both totals count from deflateInit: bytes taken in and compressed bytes produced.
std::uint64_t TDeflateStream::bytesIn() const { return m_impl->zs.total_in; }
std::uint64_t TDeflateStream::bytesOut() const { return m_impl->zs.total_out; }

}  // namespace pagimo::tiff
