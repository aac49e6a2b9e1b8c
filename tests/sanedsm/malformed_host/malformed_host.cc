// A driver host that breaks the protocol on command, for the client's checks. It answers
// sane_init properly and every later request as PAGIMO_MALFORMED_ANSWER says:
//   device-count  a device count the frame cannot hold
//   text-length   a device name longer than any text may be
//   frame-length  a frame announcing more than any answer may hold
//   other-call    the answer to another call
//   extra-bytes   a good device list with bytes beyond its end
//   read-length   a read of more bytes than were asked
//   read-offset   a read whose bytes lie beyond the page ring
//   list-count    an option descriptor whose word list runs beyond the frame
//   bad-format    parameters of a frame format SANE does not have
//   cut-off       half an answer, then the end of the process
//   silent        no answer at all

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sanedsm/host_protocol.h"

namespace {

using namespace pagimo::sanedsm;

constexpr std::uint32_t kGood = SANE_STATUS_GOOD;

std::string malformed(const std::string& mode, HostCall call) {
    MessageWriter out = startMessage(mode == "other-call" ? HostCall::Exit : call);
    if (mode == "device-count")
        out.u32(kGood).u32(100000);
    else if (mode == "text-length")
        out.u32(kGood).u32(1).u32(0x7fffffff);
    else if (mode == "extra-bytes")
        out.u32(kGood).u32(0).u32(0);
    else if (mode == "read-length")
        out.u32(kGood).u32(0).u32(static_cast<std::uint32_t>(kHostPageBytes) + 1);
    else if (mode == "read-offset")
        out.u32(kGood).u32(static_cast<std::uint32_t>(kHostPageBytes) - 10).u32(100);
    else if (mode == "list-count")
        out.u32(kGood).u32(1).u32(1).text("a").text("a").text("a").u32(SANE_TYPE_INT).u32(0).i32(4).i32(5).u32(SANE_CONSTRAINT_WORD_LIST).u32(1000);
    else if (mode == "bad-format")
        out.u32(kGood).u32(99).u32(1).i32(10).i32(10).i32(10).i32(8);
    else
        out.u32(kGood).u32(0);
    std::string frame(out.frame());
    if (mode == "frame-length")
        frame = std::string("\xf0\xff\xff\xff", 4);
    if (mode == "cut-off")
        frame.resize(frame.size() / 2);
    return frame;
}

}  // namespace

int main() {
    const char* chosen = std::getenv("PAGIMO_MALFORMED_ANSWER");
    const std::string mode = chosen ? chosen : "";
    const auto never = Clock::time_point::max();
    std::string request;
    while (receiveFrame(kHostSocketFd, request, kMaxFrameBytes, never) == Transfer::Done) {
        MessageReader in(request);
        const auto call = static_cast<HostCall>(in.u32());
        if (call == HostCall::Init) {
            MessageWriter out = startMessage(call);
            out.u32(kGood).i32(0);
            sendFrame(kHostSocketFd, out.frame(), never);
            continue;
        }
        if (mode == "silent")
            for (;;)
                ::pause();
        sendFrame(kHostSocketFd, malformed(mode, call), never);
        if (mode == "cut-off")
            return 0;
    }
    return 0;
}
