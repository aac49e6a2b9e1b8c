/*
 * Compresses a PDF stream's in-memory bytes with deflate into a memory sink, replaces its data
 * with the result and records the FlateDecode filter in its dictionary.
 */
#include "pdf/deflated_stream.h"

#include "codec/deflate.h"
#include "codec/sinks.h"

#include <stdexcept>

namespace pagimo::pdf {

namespace {

constexpr int kZlibDefaultLevel = -1;

}  // namespace

void DeflateStreamData(TPDFStreamObject& stream) {
    if (stream.IsSpilled()) throw std::logic_error("PDF stream deflated after spilling");
    codec::TMemorySink sink;
    codec::TDeflateStage deflate(sink, kZlibDefaultLevel);
    deflate.write(stream.Data.data(), stream.Data.size());
    // finish flushes whatever the deflate stage still holds into the sink, so it must come before
    // take() collects the bytes.
    deflate.finish();
    stream.Data = sink.take();
    stream.Dictionary->InsertEntry(1, "Filter", std::make_unique<TPDFNameObject>("FlateDecode"));
}

}  // namespace pagimo::pdf
