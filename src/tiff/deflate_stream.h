#pragma once
// One zlib (RFC 1950) stream per strip: rows go in one after another, finish() flushes the
// last compressed bytes and the Adler-32 trailer.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

// zlib level for a TiffDeflateLevel: 0 fastest (1), 1 zlib's default, 2 best (9); other values
// have no level of their own and take zlib's default.
int ZlibLevelFor(std::int32_t tiffDeflateLevel);

class TDeflateStream {
public:
    // Throws platform::Error when zlib cannot start (out of memory).
    TDeflateStream(platform::Stream& output, std::int32_t tiffDeflateLevel);
    ~TDeflateStream();
    TDeflateStream(const TDeflateStream&) = delete;
    TDeflateStream& operator=(const TDeflateStream&) = delete;

    // Compresses the bytes; compressed blocks go out through SafeWrite, so a short write raises
    // *aborting. With no abort flag to raise, a short write throws platform::Error instead.
    void write(const void* bytes, std::size_t count, bool* aborting);
    // Ends the stream; later writes and finishes are refused (platform::Error).
    void finish(bool* aborting);

    std::uint64_t bytesIn() const;
    std::uint64_t bytesOut() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pagimo::tiff
