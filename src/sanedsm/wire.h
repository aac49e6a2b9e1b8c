#pragma once
// Messages between the source manager and its driver host, and the frames that carry them over
// their socket. Both ends come from one build on one machine, so numbers travel in the
// machine's own byte order. A frame is the length of its body (32 bits) and the body. The
// host's messages are outside input: every read of a body is checked against its end, and
// every length and count against a limit, before anything is allocated.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace pagimo::sanedsm {

// A message that breaks the protocol: short, too long, or holding impossible values.
class MalformedMessage : public platform::Error {
public:
    using platform::Error::Error;
};

// A message body, built behind room for its frame's length.
class MessageWriter {
public:
    MessageWriter();
    MessageWriter& u32(std::uint32_t value);
    MessageWriter& i32(std::int32_t value);
    // Its length, then its bytes.
    MessageWriter& text(std::string_view value);
    MessageWriter& bytes(const void* data, std::size_t size);
    // Bytes so far, the frame's length included.
    std::size_t size() const { return m_frame.size(); }
    // The whole frame: the body's length written in front of it.
    std::string_view frame();

private:
    std::string m_frame;
};

class MessageReader {
public:
    explicit MessageReader(std::string_view body) : m_rest(body) {}
    std::uint32_t u32();
    std::int32_t i32();
    // At most `limit` bytes, or MalformedMessage.
    std::string text(std::size_t limit);
    std::string_view bytes(std::size_t limit);
    // A count of items that follow, at most `limit`, each taking at least `itemBytes`: a count
    // the rest of the body cannot hold is refused before anything is made for it.
    std::uint32_t count(std::uint32_t limit, std::size_t itemBytes);
    // The body must end here.
    void end() const;

private:
    std::string_view take(std::size_t size);
    std::string_view m_rest;
};

using Clock = std::chrono::steady_clock;

enum class Transfer {
    Done,
    TimedOut,  // the deadline passed first
    Ended,     // the other end closed its socket or its process ended
};

// Sends a whole frame by `deadline`. Never raises SIGPIPE.
Transfer sendFrame(int socket, std::string_view frame, Clock::time_point deadline);
// Receives one frame's body of at most `maxBytes` (a longer one is MalformedMessage) by
// `deadline`. `exitFd`, when not -1, becomes readable once the other process has ended.
Transfer receiveFrame(int socket, std::string& body, std::size_t maxBytes, Clock::time_point deadline,
                      int exitFd = -1);

}  // namespace pagimo::sanedsm
