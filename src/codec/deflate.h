#pragma once
// zlib (RFC 1950) streams: the bytes deflated, finish() flushes the last compressed bytes and
// the Adler-32 trailer.

#include "codec/stage.h"

#include <cstdint>
#include <memory>

namespace pagimo::codec {

// zlib level for a TiffDeflateLevel: 0 fastest (1), 1 zlib's default, 2 best (9); other values
// have no level of their own and take zlib's default.
int ZlibLevelFor(std::int32_t tiffDeflateLevel);

struct TZlibStream;

// One zlib stream at a zlib level (0-9, or -1 for zlib's default). zlib's refusals, from the
// start on, are codec::Error naming zlib's reason. Output goes to the next stage in blocks of
// 64 KiB.
class TDeflateStage final : public TCheckedStage {
public:
    TDeflateStage(TStage& next, int zlibLevel, TCodeSite site = {});
    ~TDeflateStage() override;

    std::uint64_t bytesIn() const;
    std::uint64_t bytesOut() const;

private:
    void code(const std::uint8_t* bytes, std::size_t count) override;
    void end() override;
    void pump(int flush);

    std::unique_ptr<TZlibStream> m_zlib;
};

}  // namespace pagimo::codec
