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
#include "sanedsm/device_service.h"
#include "sanedsm/host_settings.h"
#include "sanedsm/option_descriptor.h"

namespace pagimo::sanedsm {

// Statuses of our own beside SANE's, within the range of its enumeration.
constexpr SANE_Status kStatusDriverHung = static_cast<SANE_Status>(14);
constexpr SANE_Status kStatusDriverEnded = static_cast<SANE_Status>(15);

class SaneHost : public DeviceService {
public:
    // Starts the host. Throws platform::Error when it cannot be started.
    explicit SaneHost(HostSettings settings = HostSettings::fromEnvironment());
    // Asks for sane_exit unless the host failed, and ends it (see exit).
    ~SaneHost() override;
    SaneHost(const SaneHost&) = delete;
    SaneHost& operator=(const SaneHost&) = delete;

    const HostSettings& settings() const { return m_settings; }
    // GOOD while the host serves; kStatusDriverHung or kStatusDriverEnded once it does not.
    SANE_Status fault() const;

    SANE_Status init();
    SANE_Status getDevices(std::vector<DeviceInfo>& devices);
    SANE_Status open(const std::string& name, std::uint32_t& handle);
    void close(std::uint32_t handle);
    // DeviceService. At most kHostPageBytes a read. The first read after a start has the host
    // read the page ahead into its page ring; with a limit it stops there, leaving the read of
    // the end of frame to a later call.
    SANE_Status optionDescriptors(std::uint32_t handle,
                                  std::vector<std::optional<OptionDescriptor>>& descriptors) override;
    SANE_Status controlOption(std::uint32_t handle, SANE_Int option, SANE_Action action, void* value,
                              std::size_t size, SANE_Int* info) override;
    SANE_Status getParameters(std::uint32_t handle, SANE_Parameters& parameters) override;
    SANE_Status start(std::uint32_t handle) override;
    SANE_Status read(std::uint32_t handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length,
                     std::uint64_t limit = 0) override;
    SANE_Status lend(std::uint32_t handle, std::size_t maxLength, std::uint64_t limit, const ReadWait& wait,
                     Lent& lent) override;
    void cancel(std::uint32_t handle) override;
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
