// pagimo-sane-host: runs the SANE drivers for Pagimo's source manager, in a process of their
// own, so that a driver that hangs or crashes takes only this process with it. The manager
// starts it with a socket at descriptor 3 and the page block at 4, sends one SANE call at a
// time and kills it when a call takes too long.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/shared_memory.h"
#include "sanedsm/host_protocol.h"
#include "sanehost/host_server.h"
#include "sanehost/leak_check.h"
#include "sanehost/sane_library.h"

namespace {

using namespace pagimo;

constexpr const char* kDefaultLibrary = "libsane.so.1";

// Answers requests until sane_exit or until the manager is gone.
void serve(int socket, sanehost::HostServer& server) {
    const auto never = sanedsm::Clock::time_point::max();
    std::string request;
    while (!server.exited()) {
        if (sanedsm::receiveFrame(socket, request, sanedsm::kMaxFrameBytes, never) != sanedsm::Transfer::Done ||
            sanedsm::sendFrame(socket, server.answer(request), never) != sanedsm::Transfer::Done) {
            server.abandon();
            return;
        }
    }
}

}  // namespace

int main() {
    // A manager that went away makes a write fail; it must not kill the host before SANE ends.
    ::signal(SIGPIPE, SIG_IGN);
    // Ctrl-C and a closed terminal reach the whole process group: the manager stops the scan
    // after its page and ends the host itself, so the page under way is not lost.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    try {
        const char* chosen = std::getenv("PAGIMO_SANE_LIBRARY");
        sanehost::SaneLibrary sane(chosen && *chosen ? chosen : kDefaultLibrary);
        sanehost::keepBackendsLoaded(sane);
        platform::SharedMemory pages = platform::SharedMemory::map(sanedsm::kHostPagesFd, sanedsm::kHostPageBytes);
        sanehost::HostServer server(sane, pages.data(), pages.size());
        serve(sanedsm::kHostSocketFd, server);
        return EXIT_SUCCESS;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pagimo-sane-host: %s\n", e.what());
        return EXIT_FAILURE;
    }
}
