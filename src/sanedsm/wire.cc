/*
 * Implements the framing declared in the header. MessageWriter appends fields behind a reserved
 * length slot that frame() fills in. MessageReader consumes a body from the front and throws
 * MalformedMessage on any overrun. sendFrame and receiveFrame try each socket call with
 * MSG_DONTWAIT first and poll through waitReady only when it would block, so the deadline is kept
 * by poll rather than by socket options. receiveFrame reads the 4-byte length, checks it against
 * maxBytes, then reads exactly that many bytes.
 */
#include "sanedsm/wire.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace pagimo::sanedsm {
namespace {

// Width of the length prefix at the front of every frame: the writer reserves it and receiveFrame
// reads it first.
constexpr std::size_t kLengthBytes = sizeof(std::uint32_t);

// Waits until `socket` is ready for `events`, the deadline passes, or `exitFd` says the other
// process ended. A socket that is ready with an error counts as ready: the next call says so.
Transfer waitReady(int socket, short events, Clock::time_point deadline, int exitFd) {
    for (;;) {
        // The exit descriptor is polled only when it is not -1; with a count of 1 the second slot
        // is ignored.
        pollfd fds[2] = {{socket, events, 0}, {exitFd, POLLIN, 0}};
        const nfds_t count = exitFd >= 0 ? 2 : 1;
        // -1 waits forever. Otherwise the time left is rounded up to whole milliseconds and
        // clamped: a deadline already past gives 0, and one more than INT_MAX ms away gives
        // INT_MAX, after which the loop polls again.
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
        }
        const int ready = ::poll(fds, count, timeout);
        // EINTR restarts the loop with a freshly computed timeout; any other poll failure counts
        // as the other end gone.
        if (ready < 0 && errno != EINTR)
            return Transfer::Ended;
        // The socket is checked before the exit descriptor, so when both are ready the result is
        // Done.
        if (ready > 0 && fds[0].revents != 0)
            return Transfer::Done;
        if (ready > 0 && fds[1].revents != 0)
            return Transfer::Ended;
        // A zero return ends the wait only once the clock confirms the deadline has passed;
        // otherwise the loop polls again with what is left.
        if (ready == 0 && timeout >= 0 && Clock::now() >= deadline)
            return Transfer::TimedOut;
    }
}

// Fills dest with exactly size bytes, looping over partial reads; a recv of 0 bytes means the
// other end closed.
Transfer receiveExact(int socket, char* dest, std::size_t size, Clock::time_point deadline, int exitFd) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(socket, dest + got, size - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return Transfer::Ended;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const Transfer ready = waitReady(socket, POLLIN, deadline, exitFd);
            if (ready != Transfer::Done)
                return ready;
        } else if (errno != EINTR) {
            return Transfer::Ended;
        }
    }
    return Transfer::Done;
}

}  // namespace

// The frame begins with kLengthBytes zero bytes that frame() later overwrites with the body's
// length.
MessageWriter::MessageWriter() : m_frame(kLengthBytes, '\0') {}

MessageWriter& MessageWriter::u32(std::uint32_t value) {
    m_frame.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

// Sent as its bit pattern; MessageReader::i32 casts it back.
MessageWriter& MessageWriter::i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }

MessageWriter& MessageWriter::text(std::string_view value) { return bytes(value.data(), value.size()); }

// Example: text("abc") appends 3 as a u32 and then the three bytes, 7 bytes in all.
MessageWriter& MessageWriter::bytes(const void* data, std::size_t size) {
    u32(static_cast<std::uint32_t>(size));
    if (size > 0)
        m_frame.append(static_cast<const char*>(data), size);
    return *this;
}

// Example: after u32(5) the string holds 8 bytes, so 4 is written into the first four. The length
// is recomputed on each call, so fields may still be added afterwards.
std::string_view MessageWriter::frame() {
    const auto length = static_cast<std::uint32_t>(m_frame.size() - kLengthBytes);
    std::memcpy(m_frame.data(), &length, kLengthBytes);
    return m_frame;
}

// Every read goes through here, so no field can run past the body's end.
std::string_view MessageReader::take(std::size_t size) {
    if (size > m_rest.size())
        throw MalformedMessage("driver host message: " + std::to_string(size) + " bytes wanted, " +
                               std::to_string(m_rest.size()) + " left");
    const std::string_view taken = m_rest.substr(0, size);
    m_rest.remove_prefix(size);
    return taken;
}

std::uint32_t MessageReader::u32() {
    std::uint32_t value = 0;
    // memcpy, because the body's bytes need not be aligned for a uint32_t.
    std::memcpy(&value, take(sizeof value).data(), sizeof value);
    return value;
}

std::int32_t MessageReader::i32() { return static_cast<std::int32_t>(u32()); }

// The length is checked against limit before take checks it against what is left, so a field over
// the limit is refused even when the body holds it.
std::string_view MessageReader::bytes(std::size_t limit) {
    const std::uint32_t size = u32();
    if (size > limit)
        throw MalformedMessage("driver host message: a field of " + std::to_string(size) + " bytes, at most " +
                               std::to_string(limit) + " allowed");
    return take(size);
}

std::string MessageReader::text(std::size_t limit) { return std::string(bytes(limit)); }

std::uint32_t MessageReader::count(std::uint32_t limit, std::size_t itemBytes) {
    const std::uint32_t n = u32();
    // The product is taken in 64 bits so it cannot wrap. Example: 10 items of 8 bytes with 60
    // bytes left are refused.
    if (n > limit || static_cast<std::uint64_t>(n) * itemBytes > m_rest.size())
        throw MalformedMessage("driver host message: " + std::to_string(n) + " items do not fit");
    return n;
}

// Called after the last field, so trailing bytes make the message malformed rather than being
// ignored.
void MessageReader::end() const {
    if (!m_rest.empty())
        throw MalformedMessage("driver host message: " + std::to_string(m_rest.size()) + " bytes too many");
}

Transfer sendFrame(int socket, std::string_view frame, Clock::time_point deadline) {
    while (!frame.empty()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE; a partial send just
        // advances the view.
        const ssize_t n = ::send(socket, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            frame.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const Transfer ready = waitReady(socket, POLLOUT, deadline, -1);
            if (ready != Transfer::Done)
                return ready;
        } else if (n == 0 || errno != EINTR) {
            return Transfer::Ended;
        }
    }
    return Transfer::Done;
}

Transfer receiveFrame(int socket, std::string& body, std::size_t maxBytes, Clock::time_point deadline, int exitFd) {
    std::uint32_t length = 0;
    const Transfer header = receiveExact(socket, reinterpret_cast<char*>(&length), sizeof length, deadline, exitFd);
    if (header != Transfer::Done)
        return header;
    // The limit is checked before resize, so an oversized announced length never allocates.
    if (length > maxBytes)
        throw MalformedMessage("driver host frame of " + std::to_string(length) + " bytes, at most " +
                               std::to_string(maxBytes) + " allowed");
    body.resize(length);
    return receiveExact(socket, body.data(), length, deadline, exitFd);
}

}  // namespace pagimo::sanedsm
