#pragma once
// Serves the source manager's requests on the SANE library, one at a time: decodes a request,
// makes the SANE call and encodes its answer. Devices are known to the manager by numbers from
// 1. Page data is read ahead into the ring both processes map from the first read after a
// start; the manager copies each portion out before its next request.

#include <sane/sane.h>

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "sanedsm/host_protocol.h"
#include "sanehost/page_stream.h"
#include "sanehost/sane_library.h"

namespace pagimo::sanehost {

class HostServer {
public:
    HostServer(SaneLibrary& sane, std::uint8_t* pages, std::size_t pageBytes);

    // The answer's frame. A request that breaks the protocol is sanedsm::MalformedMessage.
    std::string_view answer(std::string_view request);
    // sane_exit was asked for and answered: nothing more to serve.
    bool exited() const { return m_exited; }
    // The manager went without asking for sane_exit: its devices are closed and SANE ended.
    void abandon();

private:
    using Message = sanedsm::MessageWriter;
    using Reader = sanedsm::MessageReader;

    void init(Message& out);
    void getDevices(Message& out);
    void open(Reader& in, Message& out);
    void close(Reader& in);
    void optionDescriptors(Reader& in, Message& out);
    void controlOption(Reader& in, Message& out);
    void getParameters(Reader& in, Message& out);
    void start(Reader& in, Message& out);
    void read(Reader& in, Message& out);
    void exit();
    // The device of that number, or null.
    SANE_Handle device(std::uint32_t id) const;

    SaneLibrary& m_sane;
    std::uint8_t* m_pages;
    std::size_t m_pageBytes;
    std::vector<SANE_Handle> m_devices;  // number - 1; null once closed
    std::mutex m_deviceMutex;  // held by the stream around each read, and by every other call
    PageStream m_stream;
    SANE_Handle m_started = nullptr;  // started, and not read from since
    bool m_initialised = false;
    bool m_exited = false;
    Message m_answer;
};

}  // namespace pagimo::sanehost
