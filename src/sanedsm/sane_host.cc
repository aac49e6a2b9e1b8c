/*
 * Runs the SANE calls in a child process and talks to it over a Unix socket pair, with page data
 * passed through a shared memory region the child receives at spawn. Each public call builds a
 * request with startMessage and hands it to exchange, which sends it, waits for the answer under a
 * deadline, checks that the answer names the same call and runs a call-specific parser over it.
 * All calls hold m_mutex. The first timeout, early end or malformed answer kills the process,
 * drops the socket and latches the status in m_fault, which every later call returns without
 * contacting the host. Reads do not copy through the socket: the answer gives an offset and length
 * into the shared pages, checked against the region's size.
 */
#include "sanedsm/sane_host.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pagimo::sanedsm {
namespace {

// How long closing waits for sane_exit and the host's end before killing it.
constexpr std::chrono::seconds kExitWait{2};
// Parser for answers that carry nothing after the call tag: it reads nothing and reports GOOD.
constexpr SANE_Status answerGood(MessageReader&) { return SANE_STATUS_GOOD; }

}  // namespace

SaneHost::SaneHost(HostSettings settings)
    : m_settings(std::move(settings)),
      m_pages(platform::SharedMemory::create("pagimo-sane-pages", kHostPageBytes)) {
    // Both ends are close-on-exec so neither leaks into other processes; the child gets its end
    // only through the spawn mapping below.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw platform::Error("socket pair for the driver host: " + platform::systemReason(errno));
    m_socket.reset(ends[0]);
    // Wrapped so this process's copy of the host's end closes when the constructor returns; after
    // that, dropping m_socket leaves no open copy of the host's end here.
    const platform::UniqueFd theirs(ends[1]);
    m_process = platform::ChildProcess::spawn(m_settings.program, {},
                                              {{theirs.get(), kHostSocketFd}, {m_pages.fd(), kHostPagesFd}});
}

SaneHost::~SaneHost() { exit(); }

SANE_Status SaneHost::fault() const {
    const std::lock_guard lock(m_mutex);
    return m_fault;
}

// Expects m_mutex to be held, as it is inside exchange. Returns its argument so callers can write
// return fail(...).
SANE_Status SaneHost::fail(SANE_Status fault) {
    m_fault = fault;
    m_process.kill();
    m_socket.reset();
    return fault;
}

// One deadline covers both sending and receiving. The process's exit descriptor is passed to the
// receive so a host that dies ends the wait instead of letting it run to the deadline. m_answer is
// reused from call to call; parsers read it through MessageReader and copy out what they need.
template <typename Parse>
SANE_Status SaneHost::exchange(MessageWriter& request, HostCall call, Clock::time_point deadline, Parse&& parse) {
    const std::lock_guard lock(m_mutex);
    if (m_fault != SANE_STATUS_GOOD)
        return m_fault;
    try {
        Transfer transfer = sendFrame(m_socket.get(), request.frame(), deadline);
        if (transfer == Transfer::Done)
            transfer = receiveFrame(m_socket.get(), m_answer, kMaxFrameBytes, deadline, m_process.exitFd());
        // A timeout is reported as hung; anything else short of a full frame (peer closed, process
        // exited) as ended.
        if (transfer != Transfer::Done)
            return fail(transfer == Transfer::TimedOut ? kStatusDriverHung : kStatusDriverEnded);
        MessageReader in(m_answer);
        if (in.u32() != static_cast<std::uint32_t>(call))
            throw MalformedMessage("driver host answered another call");
        const SANE_Status status = parse(in);
        in.end();
        return status;
    } catch (const MalformedMessage&) {
        // A host that breaks the protocol cannot be trusted with the next call either.
        return fail(kStatusDriverEnded);
    }
}

template <typename Parse>
SANE_Status SaneHost::exchange(MessageWriter& request, HostCall call, Parse&& parse) {
    return exchange(request, call, Clock::now() + m_settings.timeout, std::forward<Parse>(parse));
}

SANE_Status SaneHost::init() {
    MessageWriter request = startMessage(HostCall::Init);
    return exchange(request, HostCall::Init, [](MessageReader& in) {
        const SANE_Status status = takeStatus(in);
        in.i32();  // the version; nothing depends on it
        return status;
    });
}

// The caller's list is cleared only inside the parser, so a call refused by a latched fault or a
// failed transfer leaves it as it was. The list is parsed whatever status the host sent.
SANE_Status SaneHost::getDevices(std::vector<DeviceInfo>& devices) {
    MessageWriter request = startMessage(HostCall::GetDevices);
    return exchange(request, HostCall::GetDevices, [&devices](MessageReader& in) {
        const SANE_Status status = takeStatus(in);
        const std::uint32_t count = in.count(kMaxDevices, kMinDeviceBytes);
        devices.clear();
        for (std::uint32_t i = 0; i < count; ++i)
            devices.push_back(takeDevice(in));
        return status;
    });
}

SANE_Status SaneHost::open(const std::string& name, std::uint32_t& handle) {
    MessageWriter request = startMessage(HostCall::Open);
    request.text(name);
    return exchange(request, HostCall::Open, [&handle](MessageReader& in) {
        const SANE_Status status = takeStatus(in);
        // Written whenever an answer arrives, even when the status is not GOOD.
        handle = in.u32();
        return status;
    });
}

void SaneHost::close(std::uint32_t handle) {
    MessageWriter request = startMessage(HostCall::Close);
    request.u32(handle);
    // The result is dropped; a failure is still latched in m_fault for later calls.
    exchange(request, HostCall::Close, answerGood);
}

SANE_Status SaneHost::optionDescriptors(std::uint32_t handle,
                                        std::vector<std::optional<OptionDescriptor>>& descriptors) {
    MessageWriter request = startMessage(HostCall::OptionDescriptors);
    request.u32(handle);
    // Cleared before the exchange, so a failed call leaves an empty list. Each entry is preceded
    // by a presence word; an absent one is kept as nullopt so list positions stay aligned with
    // option numbers.
    descriptors.clear();
    return exchange(request, HostCall::OptionDescriptors, [&descriptors](MessageReader& in) {
        const SANE_Status status = takeStatus(in);
        const std::uint32_t count = in.count(kMaxListItems, sizeof(std::uint32_t));
        for (std::uint32_t i = 0; i < count; ++i)
            descriptors.push_back(in.u32() != 0 ? std::optional(takeDescriptor(in)) : std::nullopt);
        return status;
    });
}

SANE_Status SaneHost::controlOption(std::uint32_t handle, SANE_Int option, SANE_Action action, void* value,
                                    std::size_t size, SANE_Int* info) {
    // Checked before anything is sent: a bad size returns INVAL without touching the host or its
    // fault state.
    if (size > static_cast<std::size_t>(kMaxOptionBytes) || (size > 0 && !value))
        return SANE_STATUS_INVAL;
    MessageWriter request = startMessage(HostCall::ControlOption);
    request.u32(handle).i32(option).u32(static_cast<std::uint32_t>(action));
    // Value bytes travel only with SET_VALUE, but the size is always sent. The answer must carry
    // exactly that many bytes back, and they overwrite the caller's buffer for either action.
    request.bytes(value, action == SANE_ACTION_SET_VALUE ? size : 0).u32(static_cast<std::uint32_t>(size));
    return exchange(request, HostCall::ControlOption, [&](MessageReader& in) {
        const SANE_Status status = takeStatus(in);
        const SANE_Int changes = in.i32();
        const std::string_view bytes = in.bytes(size);
        if (bytes.size() != size)
            throw MalformedMessage("driver host option value of " + std::to_string(bytes.size()) + " bytes, " +
                                   std::to_string(size) + " expected");
        if (size > 0)
            std::memcpy(value, bytes.data(), size);
        if (info)
            *info = changes;
        return status;
    });
}

SANE_Status SaneHost::getParameters(std::uint32_t handle, SANE_Parameters& parameters) {
    MessageWriter request = startMessage(HostCall::GetParameters);
    request.u32(handle);
    return exchange(request, HostCall::GetParameters, [&parameters](MessageReader& in) {
        const SANE_Status status = takeStatus(in);
        parameters = takeParameters(in);
        return status;
    });
}

SANE_Status SaneHost::start(std::uint32_t handle) {
    MessageWriter request = startMessage(HostCall::Start);
    request.u32(handle);
    return exchange(request, HostCall::Start, takeStatus);
}

SANE_Status SaneHost::read(std::uint32_t handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length,
                           std::uint64_t limit) {
    Lent lent;
    // A negative maxLength is read as 0 (for example, -5 asks for nothing).
    const SANE_Status status =
        lend(handle, static_cast<std::size_t>(std::max<SANE_Int>(maxLength, 0)), limit, ReadWait{}, lent);
    if (lent.size > 0)
        std::memcpy(data, lent.data, lent.size);
    *length = static_cast<SANE_Int>(lent.size);
    return status;
}

namespace {

std::uint32_t microsecondsUntil(Clock::time_point until) {
    // Any finite wait is clamped to kWaitWithoutLimit - 1, so it cannot be read as the no-limit
    // value; a deadline already past gives 0.
    if (until == Clock::time_point::max())
        return kWaitWithoutLimit;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, kWaitWithoutLimit - 1));
}

}  // namespace

SANE_Status SaneHost::lend(std::uint32_t handle, std::size_t maxLength, std::uint64_t limit, const ReadWait& wait,
                           Lent& lent) {
    lent = {};
    // With maxLength 100, wait.enough 0 and wait.minimum 5, wanted is 100, enough is raised to 1
    // and minimum is lowered to 1. With maxLength 0, enough and minimum both become 0.
    const auto wanted = static_cast<std::uint32_t>(std::min(maxLength, kHostPageBytes));
    const auto enough = std::min(static_cast<std::uint32_t>(std::clamp<std::size_t>(wait.enough, 1, kHostPageBytes)), wanted);
    const auto minimum = static_cast<std::uint32_t>(std::min<std::size_t>(wait.minimum, enough));
    MessageWriter request = startMessage(HostCall::Read);
    // The 64-bit limit goes out as its low word, then its high word.
    request.u32(handle).u32(wanted).u32(static_cast<std::uint32_t>(limit)).u32(static_cast<std::uint32_t>(limit >> 32));
    request.u32(enough).u32(minimum).u32(microsecondsUntil(wait.until));
    return exchange(request, HostCall::Read, [&](MessageReader& in) {
        const SANE_Status status = takeStatus(in);
        const std::uint32_t offset = in.u32();
        const std::uint32_t got = in.u32();
        // Written as a subtraction so that offset plus got cannot overflow. lent is left empty on
        // every failure path because it is reset first.
        if (got > wanted || offset > m_pages.size() || got > m_pages.size() - offset)
            throw MalformedMessage("driver host read " + std::to_string(got) + " bytes at " + std::to_string(offset) +
                                   ", at most " + std::to_string(wanted) + " asked");
        lent = {m_pages.data() + offset, got};
        return status;
    });
}

void SaneHost::cancel(std::uint32_t handle) {
    MessageWriter request = startMessage(HostCall::Cancel);
    request.u32(handle);
    exchange(request, HostCall::Cancel, answerGood);
}

void SaneHost::exit() {
    // The shorter of kExitWait and the call timeout bounds both the Exit exchange and the wait for
    // the process to end.
    const Clock::time_point deadline = Clock::now() + std::min<Clock::duration>(kExitWait, m_settings.timeout);
    MessageWriter request = startMessage(HostCall::Exit);
    exchange(request, HostCall::Exit, deadline, answerGood);
    const std::lock_guard lock(m_mutex);
    // A hung or ended status already latched is kept; otherwise the host now counts as ended, so
    // every later call returns at once.
    if (m_fault == SANE_STATUS_GOOD)
        m_fault = kStatusDriverEnded;
    m_socket.reset();
    if (!m_process.waitUntil(deadline))
        m_process.kill();
}

}  // namespace pagimo::sanedsm
