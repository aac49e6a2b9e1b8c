/*
 * Implements HostServer. answer() reads the call number, stops or releases the page stream as that
 * call requires, takes m_deviceMutex for every call but Read, dispatches to one handler, and
 * checks that the request was fully consumed. Handlers make one SANE call and write its status
 * first, then its results. A bad device number gives SANE_STATUS_INVAL rather than an exception.
 * Devices sit in m_devices at index number - 1 and are only nulled on close, so numbers are never
 * reused. start() only records the handle; the first read after it begins the stream.
 */
#include "sanehost/host_server.h"

#include <algorithm>
#include <cstring>

#include "sanedsm/option_descriptor.h"

namespace pagimo::sanehost {

using sanedsm::HostCall;

namespace {

constexpr std::uint32_t status(SANE_Status s) { return static_cast<std::uint32_t>(s); }

// Null strings from a backend become empty, and long ones are cut so each stays within
// kMaxTextBytes.
std::string_view orEmpty(const char* text) {
    return text ? std::string_view(text).substr(0, sanedsm::kMaxTextBytes) : std::string_view();
}

}  // namespace

HostServer::HostServer(SaneLibrary& sane, std::uint8_t* pages, std::size_t pageBytes)
    : m_sane(sane), m_pages(pages), m_pageBytes(pageBytes), m_stream(sane, m_deviceMutex, pages, pageBytes) {}

// Numbers start at 1, so 0 and anything past the end give null; a closed device also gives null,
// since its slot holds null.
SANE_Handle HostServer::device(std::uint32_t id) const {
    return id >= 1 && id <= m_devices.size() ? m_devices[id - 1] : nullptr;
}

std::string_view HostServer::answer(std::string_view request) {
    Reader in(request);
    const auto call = static_cast<HostCall>(in.u32());
    // m_answer is replaced on each call, so the view returned by the previous answer() stops being
    // valid.
    m_answer = sanedsm::startMessage(call);
    if (call == HostCall::Read)
        m_stream.release();  // the manager is done with the portion the last read lent it
    // These calls change or end a device's scan, so the read-ahead worker is stopped before they
    // run.
    if (call == HostCall::Start || call == HostCall::Cancel || call == HostCall::Close || call == HostCall::Exit)
        m_stream.stop();
    // Read is left unlocked here because the stream serves it from the ring while its worker may
    // hold the mutex; read() takes the mutex itself only when it falls back to a direct SANE read.
    std::unique_lock calls(m_deviceMutex, std::defer_lock);
    if (call != HostCall::Read)
        calls.lock();  // the stream's worker may be reading
    switch (call) {
        case HostCall::Init: init(m_answer); break;
        case HostCall::GetDevices: getDevices(m_answer); break;
        case HostCall::Open: open(in, m_answer); break;
        case HostCall::Close: close(in); break;
        case HostCall::OptionDescriptors: optionDescriptors(in, m_answer); break;
        case HostCall::ControlOption: controlOption(in, m_answer); break;
        case HostCall::GetParameters: getParameters(in, m_answer); break;
        case HostCall::Start: start(in, m_answer); break;
        case HostCall::Read: read(in, m_answer); break;
        case HostCall::Cancel:
            if (const SANE_Handle handle = device(in.u32()))
                m_sane.cancel(handle);
            break;
        case HostCall::Exit: exit(); break;
        default:
            // An unknown call number is a protocol error.
            throw sanedsm::MalformedMessage("driver host request " + std::to_string(static_cast<std::uint32_t>(call)));
    }
    // Leftover bytes make the request malformed, though the handler's SANE call has already been
    // made by then.
    in.end();
    return m_answer.frame();
}

void HostServer::init(Message& out) {
    SANE_Int version = 0;
    // A repeated Init answers GOOD without calling sane_init again, and the version sent is then
    // 0.
    const SANE_Status result = m_initialised ? SANE_STATUS_GOOD : m_sane.init(&version, nullptr);
    m_initialised = result == SANE_STATUS_GOOD;
    out.u32(status(result)).i32(version);
}

void HostServer::getDevices(Message& out) {
    const SANE_Device** list = nullptr;
    const SANE_Status result = m_sane.getDevices(&list, SANE_FALSE);
    std::vector<sanedsm::DeviceInfo> devices;
    // The list stops at the first null entry or at kMaxDevices devices; a failed call or a null
    // list sends a count of 0.
    for (std::size_t i = 0; result == SANE_STATUS_GOOD && list && list[i] && i < sanedsm::kMaxDevices; ++i) {
        const SANE_Device& d = *list[i];
        devices.push_back({std::string(orEmpty(d.name)), std::string(orEmpty(d.vendor)),
                           std::string(orEmpty(d.model)), std::string(orEmpty(d.type))});
    }
    out.u32(status(result)).u32(static_cast<std::uint32_t>(devices.size()));
    for (const sanedsm::DeviceInfo& d : devices)
        sanedsm::putDevice(out, d);
}

void HostServer::open(Reader& in, Message& out) {
    const std::string name = in.text(sanedsm::kMaxTextBytes);
    SANE_Handle handle = nullptr;
    SANE_Status result = m_sane.open(name.c_str(), &handle);
    // GOOD with no handle is reported as INVAL, so a null handle is never given a number.
    if (result == SANE_STATUS_GOOD && !handle)
        result = SANE_STATUS_INVAL;
    std::uint32_t id = 0;
    if (result == SANE_STATUS_GOOD) {
        m_devices.push_back(handle);
        // The number is the device's position in m_devices: the second open gives 2 even if the
        // first device was closed.
        id = static_cast<std::uint32_t>(m_devices.size());
    }
    out.u32(status(result)).u32(id);
}

void HostServer::close(Reader& in) {
    const std::uint32_t id = in.u32();
    if (const SANE_Handle handle = device(id)) {
        m_sane.close(handle);
        // The slot stays, holding null, so later numbers keep their meaning.
        m_devices[id - 1] = nullptr;
    }
}

void HostServer::optionDescriptors(Reader& in, Message& out) {
    const SANE_Handle handle = device(in.u32());
    SANE_Int count = 0;
    const SANE_Status result =
        handle ? m_sane.controlOption(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) : SANE_STATUS_INVAL;
    // Option 0 counts itself.
    const auto described = static_cast<std::uint32_t>(
        result == SANE_STATUS_GOOD ? std::clamp<SANE_Int>(count - 1, 0, sanedsm::kMaxListItems) : 0);
    // Example: option 0 reporting 5 gives descriptors 1 to 4; a count below 1 gives none, and more
    // than kMaxListItems are cut.
    out.u32(status(result)).u32(described);
    for (std::uint32_t i = 1; i <= described; ++i) {
        // Each descriptor is preceded by a flag: 0 when the backend gave none or the answer has
        // passed half of kMaxFrameBytes, 1 when the descriptor follows.
        const SANE_Option_Descriptor* d = m_sane.optionDescriptor(handle, static_cast<SANE_Int>(i));
        // A backend of absurd descriptors gets the rest left out rather than a frame too long.
        const bool fits = out.size() < sanedsm::kMaxFrameBytes / 2;
        out.u32(d && fits ? 1 : 0);
        if (d && fits)
            sanedsm::putDescriptor(out, *d);
    }
}

void HostServer::controlOption(Reader& in, Message& out) {
    const SANE_Handle handle = device(in.u32());
    const SANE_Int option = in.i32();
    const auto action = static_cast<SANE_Action>(in.u32());
    const std::string_view value = in.bytes(sanedsm::kMaxOptionBytes);
    const std::uint32_t size = in.u32();
    // The declared size bounds the value sent: 8 bytes sent with a size of 4 are malformed.
    if (size > static_cast<std::uint32_t>(sanedsm::kMaxOptionBytes) || value.size() > size)
        throw sanedsm::MalformedMessage("driver host request: option value of " + std::to_string(size) + " bytes");
    // Room for what the backend says the option holds, whatever the manager asked for.
    const SANE_Option_Descriptor* d = handle ? m_sane.optionDescriptor(handle, option) : nullptr;
    // Example: a size of 4 for an option the backend describes as 16 bytes gives a 16-byte buffer,
    // so the backend can write its whole value, yet only 4 bytes go back.
    const std::size_t room =
        d && d->size > 0 && d->size <= sanedsm::kMaxOptionBytes ? std::max<std::size_t>(size, d->size) : size;
    // At least one SANE_Word, so a size of 0 still leaves room for a word.
    std::vector<char> buffer(std::max<std::size_t>(room, sizeof(SANE_Word)), '\0');
    if (!value.empty())
        std::memcpy(buffer.data(), value.data(), value.size());
    SANE_Int info = 0;
    const SANE_Status result =
        handle ? m_sane.controlOption(handle, option, action, buffer.data(), &info) : SANE_STATUS_INVAL;
    out.u32(status(result)).i32(info).bytes(buffer.data(), size);
}

void HostServer::getParameters(Reader& in, Message& out) {
    const SANE_Handle handle = device(in.u32());
    SANE_Parameters parameters{};
    const SANE_Status result = handle ? m_sane.getParameters(handle, &parameters) : SANE_STATUS_INVAL;
    out.u32(status(result));
    sanedsm::putParameters(out, parameters);
}

void HostServer::start(Reader& in, Message& out) {
    const SANE_Handle handle = device(in.u32());
    const SANE_Status result = handle ? m_sane.start(handle) : SANE_STATUS_INVAL;
    // Only a successful start is remembered; a failed one clears any earlier one.
    m_started = result == SANE_STATUS_GOOD ? handle : nullptr;
    out.u32(status(result));
}

void HostServer::read(Reader& in, Message& out) {
    const SANE_Handle handle = device(in.u32());
    // wanted is capped at the ring's size, then enough and minimum are capped so that minimum <=
    // enough <= wanted.
    const std::uint32_t wanted = std::min<std::uint32_t>(in.u32(), static_cast<std::uint32_t>(m_pageBytes));
    const std::uint32_t limitLow = in.u32();
    // The 64-bit limit arrives as its low word, then its high word.
    const std::uint64_t limit = std::uint64_t{in.u32()} << 32 | limitLow;
    const std::uint32_t enough = std::min(in.u32(), wanted);
    const std::uint32_t minimum = std::min(in.u32(), enough);
    const std::uint32_t wait = in.u32();
    // kWaitWithoutLimit means no deadline; any other value is microseconds from now.
    const auto until = wait == sanedsm::kWaitWithoutLimit ? PageStream::Clock::time_point::max()
                                                          : PageStream::Clock::now() + std::chrono::microseconds(wait);
    if (handle && handle == m_started) {
        // Cleared so the stream begins once per start.
        m_started = nullptr;
        m_stream.begin(handle, limit);
    }
    if (handle && m_stream.serves(handle)) {
        if (const std::optional<PageStream::Portion> portion = m_stream.take(wanted, enough, minimum, until)) {
            // The portion is sent as an offset and length into the shared ring; its bytes are not
            // copied into the answer.
            out.u32(status(portion->status)).u32(static_cast<std::uint32_t>(portion->offset));
            out.u32(static_cast<std::uint32_t>(portion->length));
            return;
        }
    }
    // Past the stream (the end of frame of a page of known size, or further frames): read here.
    const std::lock_guard calls(m_deviceMutex);
    // A direct read lands at the start of the ring, so the offset sent is 0 and the count is
    // clamped to 0..wanted.
    SANE_Int got = 0;
    const SANE_Status result =
        handle ? m_sane.read(handle, m_pages, static_cast<SANE_Int>(wanted), &got) : SANE_STATUS_INVAL;
    out.u32(status(result)).u32(0);
    out.u32(static_cast<std::uint32_t>(std::clamp<SANE_Int>(got, 0, static_cast<SANE_Int>(wanted))));
}

void HostServer::exit() {
    // Closes devices and ends SANE as abandon does, then marks the server done so serve stops
    // after this answer.
    abandon();
    m_exited = true;
}

void HostServer::abandon() {
    // The stream is stopped first, so its worker does not read from a device being closed.
    m_stream.stop();
    for (SANE_Handle& handle : m_devices) {
        if (handle)
            m_sane.close(handle);
        handle = nullptr;
    }
    // sane_exit runs only after a successful init; clearing the flag makes a second abandon only
    // walk the null slots.
    if (m_initialised)
        m_sane.exit();
    m_initialised = false;
}

}  // namespace pagimo::sanehost
