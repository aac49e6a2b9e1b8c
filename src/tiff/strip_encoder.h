#pragma once
// One strip's code stream at a time, in the page's compression, into memory: rows in, the
// strip's bytes out at its end.

#include "imaging/page_bitmap.h"
#include "tiff/tiff_writer_context.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pagimo::codec {
class TStage;
class TMemorySink;
}  // namespace pagimo::codec

namespace pagimo::tiff {

class TStripEncoder {
public:
    TStripEncoder(const imaging::TPageBitmap& work, const TTIFFWriterContext& ctx);
    ~TStripEncoder();
    TStripEncoder(const TStripEncoder&) = delete;
    TStripEncoder& operator=(const TStripEncoder&) = delete;

    // One stored row of `bytes` bytes (the row builder's); the first row of a strip starts its
    // code stream.
    void encode(const std::uint8_t* row, std::size_t bytes);
    // Ends the strip's code stream; its bytes.
    std::vector<std::uint8_t> finishStrip();
    // The bytes of a strip given up before its end (the page was stopped).
    std::vector<std::uint8_t> abandonStrip();

private:
    void startStrip();

    const imaging::TPageBitmap& m_work;
    const TTIFFWriterContext& m_ctx;
    std::unique_ptr<codec::TMemorySink> m_sink;
    std::unique_ptr<codec::TStage> m_coder;  // null when the rows go to the sink as they are
};

}  // namespace pagimo::tiff
