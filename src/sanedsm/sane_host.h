#pragma once
// The source manager's side of its driver host: starts pagimo-sane-host, hands it the SANE calls
// one at a time and checks every answer (sizes, counts, lengths, statuses) before use. Every
// call has a deadline. A host that misses one is killed and counts as hung; one that dies or
// breaks the protocol counts as ended; from then on every call fails at once with that status.
// Safe to call from several threads: one call at a time, in the order they come.

#include <sane/sane.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/shared_memory.h"
#include "platform/unique_fd.h"
#include "sanedsm/host_protocol.h"
#include "sanedsm/host_settings.h"
#include "sanedsm/option_descriptor.h"

namespace pagimo::sanedsm {

// Statuses of our own beside SANE's, within the range of its enumeration.
constexpr SANE_Status kStatusDriverHung = static_cast<SANE_Status>(14);
constexpr SANE_Status kStatusDriverEnded = static_cast<SANE_Status>(15);

class SaneHost {
public:
    // Starts the host. Throws platform::Error when it cannot be started.
    explicit SaneHost(HostSettings settings = HostSettings::fromEnvironment());
    // Asks for sane_exit unless the host failed, and ends it (see exit).
    ~SaneHost();
    SaneHost(const SaneHost&) = delete;
    SaneHost& operator=(const SaneHost&) = delete;

    const HostSettings& settings() const { return m_settings; }
    // GOOD while the host serves; kStatusDriverHung or kStatusDriverEnded once it does not.
    SANE_Status fault() const;

    SANE_Status init();
    SANE_Status getDevices(std::vector<DeviceInfo>& devices);
    SANE_Status open(const std::string& name, std::uint32_t& handle);
    void close(std::uint32_t handle);
    // The descriptors of options 1, 2... (option 0 counts them) in one call: an option set is
    // read whole, and read again after many a set. Empty where the backend has none.
    SANE_Status optionDescriptors(std::uint32_t handle, std::vector<std::optional<OptionDescriptor>>& descriptors);
    // `value` holds `size` bytes, sent for a set and filled by a get.
    SANE_Status controlOption(std::uint32_t handle, SANE_Int option, SANE_Action action, void* value,
                              std::size_t size, SANE_Int* info);
    SANE_Status getParameters(std::uint32_t handle, SANE_Parameters& parameters);
    SANE_Status start(std::uint32_t handle);
    // At most kHostPageBytes a read. The first read after a start has the host read the page
    // ahead; with `limit` (the page's bytes, when known) it stops there, leaving the read of the
    // end of frame to a later call.
    SANE_Status read(std::uint32_t handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length,
                     std::uint64_t limit = 0);

    // How long a read of the page read ahead waits: until `enough` bytes are in (or the page
    // ended, or the ring cannot hold them in one piece); once `until` has passed, `minimum`
    // will do (none: at once).
    struct ReadWait {
        std::size_t enough = 1;
        std::size_t minimum = 1;
        Clock::time_point until = Clock::time_point::max();
    };
    // Bytes of the page ring the host has read: they stay as they are until the next read.
    struct Lent {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    // As read, without copying: at most `maxLength` bytes lent where they lie in the ring.
    SANE_Status lend(std::uint32_t handle, std::size_t maxLength, std::uint64_t limit, const ReadWait& wait,
                     Lent& lent);
    void cancel(std::uint32_t handle);
    // sane_exit, and the host's end, waiting a short while only: a driver whose exit hangs is
    // killed, so the end of a batch never waits on it. Later calls fail.
    void exit();

private:
    template <typename Parse>
    SANE_Status exchange(MessageWriter& request, HostCall call, Clock::time_point deadline, Parse&& parse);
    template <typename Parse>
    SANE_Status exchange(MessageWriter& request, HostCall call, Parse&& parse);
    SANE_Status fail(SANE_Status fault);

    HostSettings m_settings;
    platform::SharedMemory m_pages;
    platform::UniqueFd m_socket;
    platform::ChildProcess m_process;
    mutable std::mutex m_mutex;  // one call at a time; guards everything below
    SANE_Status m_fault = SANE_STATUS_GOOD;
    std::string m_answer;
};

}  // namespace pagimo::sanedsm
