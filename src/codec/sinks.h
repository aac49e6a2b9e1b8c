#pragma once
// The ends of a chain of stages.

#include "codec/stage.h"

#include <cstdint>
#include <vector>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::codec {

// Puts the bytes on a platform stream. The first write the stream does not take in full (or
// that throws) is latched: every later byte is dropped and failed() answers true. The coders
// before it never see a full disk; the writer that owns the sink asks failed() and raises its
// own abort flag, between rows as before.
class TStreamSink final : public TCheckedStage {
public:
    explicit TStreamSink(platform::Stream& stream, TCodeSite site = {}) : TCheckedStage(nullptr, std::move(site)), m_stream(stream) {}

    bool failed() const { return m_failed; }
    // The bytes the stream took.
    std::uint64_t bytesWritten() const { return m_written; }

private:
    void code(const std::uint8_t* bytes, std::size_t count) override;
    void end() override {}

    platform::Stream& m_stream;
    std::uint64_t m_written = 0;
    bool m_failed = false;
};

// Keeps the bytes in memory.
class TMemorySink final : public TCheckedStage {
public:
    explicit TMemorySink(TCodeSite site = {}) : TCheckedStage(nullptr, std::move(site)) {}

    const std::vector<std::uint8_t>& data() const { return m_data; }
    std::vector<std::uint8_t> take() { return std::move(m_data); }

private:
    void code(const std::uint8_t* bytes, std::size_t count) override { m_data.insert(m_data.end(), bytes, bytes + count); }
    void end() override {}

    std::vector<std::uint8_t> m_data;
};

}  // namespace pagimo::codec
