#include "codec/sinks.h"

#include <exception>

#include "platform/stream.h"

namespace pagimo::codec {

void TStreamSink::code(const std::uint8_t* bytes, std::size_t count) {
    if (m_failed || count == 0) return;
    std::size_t taken = 0;
    try {
        taken = m_stream.write(bytes, count);
    } catch (const std::exception&) {
        // A stream that throws (a memory stream out of memory) counts as one that took nothing.
        taken = 0;
    }
    m_written += taken;
    m_failed = taken != count;
}

}  // namespace pagimo::codec
