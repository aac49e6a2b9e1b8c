#pragma once
// One strip's code stream at a time, in the page's compression: rows in, a finishing step at
// the end of each strip. The bytes go to the stream through a sink that latches a short write;
// the encoder raises the page's abort flag for it, so the page writer stops after the row.

#include "imaging/page_bitmap.h"
#include "tiff/tiff_writer_context.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::codec {
class TStage;
class TStreamSink;
}  // namespace pagimo::codec

namespace pagimo::tiff {

class TStripEncoder {
public:
    TStripEncoder(platform::Stream& stream, const imaging::TPageBitmap& work, TTIFFWriterContext& ctx, bool* aborting);
    ~TStripEncoder();
    TStripEncoder(const TStripEncoder&) = delete;
    TStripEncoder& operator=(const TStripEncoder&) = delete;

    // One stored row of `bytes` bytes (the row builder's); the first row of a strip starts its
    // code stream.
    void encode(const std::uint8_t* row, std::size_t bytes);
    // Ends the strip's code stream.
    void finishStrip();

private:
    void startStrip();
    void raiseAbortOnFailure();

    platform::Stream& m_stream;
    const imaging::TPageBitmap& m_work;
    TTIFFWriterContext& m_ctx;
    bool* m_aborting;
    std::unique_ptr<codec::TStreamSink> m_sink;
    std::unique_ptr<codec::TStage> m_coder;  // null when the rows go to the sink as they are
};

}  // namespace pagimo::tiff
