#pragma once
// Bytes through a chain of stages, each handing what it makes to the next one: a coder codes
// what it is written and ends its code stream on finish(); a sink at the chain's end puts the
// bytes somewhere (sinks.h). The creator of a chain owns every stage of it and finishes the
// first; each stage finishes the next after its own end. A destructor never writes and never
// throws, so a chain given up halfway (an aborted page) is simply dropped.

#include "codec/codec_error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace pagimo::codec {

class TStage {
public:
    virtual ~TStage() = default;

    virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
    virtual void finish() = 0;
};

// What every stage of this layer shares: after finish(), or after a failure of its own, a
// stage refuses to go on (codec::Error naming the site) instead of making a broken stream.
class TCheckedStage : public TStage {
public:
    void write(const std::uint8_t* bytes, std::size_t count) final;
    void finish() final;

    const TCodeSite& site() const { return m_site; }

protected:
    // next is null for a sink.
    TCheckedStage(TStage* next, TCodeSite site) : m_next(next), m_site(std::move(site)) {}

    virtual void code(const std::uint8_t* bytes, std::size_t count) = 0;
    // Ends this stage's code stream; the next stage is finished after it.
    virtual void end() = 0;

    TStage& next() { return *m_next; }
    [[noreturn]] void fail(const std::string& reason) const;

private:
    enum class TState { Open, Finished, Failed };
    void refuseUnlessOpen(const char* call) const;

    TStage* m_next;
    TCodeSite m_site;
    TState m_state = TState::Open;
};

}  // namespace pagimo::codec
