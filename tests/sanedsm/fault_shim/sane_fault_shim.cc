// SANE itself (libsane.so.1), with faults forced on the test device from a chosen page of a
// batch on: the driver host loads this library through PAGIMO_SANE_LIBRARY and every call
// passes through to SANE. PAGIMO_SANE_FAULT_PLAN says, as "NAME=VALUE" words separated by
// spaces:
//   start=N status=TEXT     the Nth sane_start sets the test device's "read-return-value" to
//                           TEXT first, so the pages before it scan normally;
//   start=N start-status=S  instead, that sane_start answers status S itself;
//   end=N end-status=S      the Nth end of frame (the read answering EOF) answers S instead;
//   counts=FILE             sane_start calls and ends of frame seen so far, kept in FILE across
//                           the hosts of one acquisition (the test reads it).

#include <dlfcn.h>
#include <sane/sane.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Loaded with the shim, so the host finds SANE's backends beside it as it does without the shim.
void* const g_sane = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

void* sane() { return g_sane; }

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(sane() ? dlsym(sane(), name) : nullptr);
}

std::map<std::string, std::string> plan() {
    std::map<std::string, std::string> words;
    const char* text = std::getenv("PAGIMO_SANE_FAULT_PLAN");
    std::istringstream in(text ? text : "");
    for (std::string word; in >> word;) {
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos)
            words[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return words;
}

int number(const std::map<std::string, std::string>& words, const std::string& name) {
    const auto found = words.find(name);
    return found == words.end() ? 0 : std::atoi(found->second.c_str());
}

// Counts one more of `which` (0: starts, 1: ends of frame) in the counts file; answers the count
// (-1 without a file: no fault).
int count(const std::map<std::string, std::string>& words, int which) {
    const auto file = words.find("counts");
    if (file == words.end())
        return -1;
    int counts[2] = {0, 0};
    std::ifstream(file->second) >> counts[0] >> counts[1];
    ++counts[which];
    std::ofstream(file->second, std::ios::trunc) << counts[0] << ' ' << counts[1] << '\n';
    return counts[which];
}

void forceReadStatus(SANE_Handle handle, const std::string& status) {
    SANE_Int options = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &options, nullptr) != SANE_STATUS_GOOD)
        return;
    for (SANE_Int i = 1; i < options; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
        if (!d || !d->name || std::strcmp(d->name, "read-return-value") != 0 || d->size <= 0)
            continue;
        std::vector<char> value(static_cast<std::size_t>(d->size), '\0');
        std::memcpy(value.data(), status.data(), std::min(status.size(), value.size() - 1));
        sane_control_option(handle, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
    }
}

}  // namespace

#define SHIM_EXPORT extern "C" __attribute__((visibility("default")))
#define PASS_ON(name, ...) return real<decltype(&::name)>(#name)(__VA_ARGS__)

SHIM_EXPORT SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback authorize) {
    if (!sane())
        return SANE_STATUS_UNSUPPORTED;
    PASS_ON(sane_init, version, authorize);
}
SHIM_EXPORT void sane_exit() { PASS_ON(sane_exit); }
SHIM_EXPORT SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool local) {
    PASS_ON(sane_get_devices, list, local);
}
SHIM_EXPORT SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle) { PASS_ON(sane_open, name, handle); }
SHIM_EXPORT void sane_close(SANE_Handle handle) { PASS_ON(sane_close, handle); }
SHIM_EXPORT const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle handle, SANE_Int option) {
    PASS_ON(sane_get_option_descriptor, handle, option);
}
SHIM_EXPORT SANE_Status sane_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                            SANE_Int* info) {
    PASS_ON(sane_control_option, handle, option, action, value, info);
}
SHIM_EXPORT SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* parameters) {
    PASS_ON(sane_get_parameters, handle, parameters);
}
SHIM_EXPORT void sane_cancel(SANE_Handle handle) { PASS_ON(sane_cancel, handle); }

SHIM_EXPORT SANE_Status sane_start(SANE_Handle handle) {
    const std::map<std::string, std::string> words = plan();
    if (count(words, 0) == number(words, "start")) {
        if (const int status = number(words, "start-status"))
            return static_cast<SANE_Status>(status);
        forceReadStatus(handle, words.count("status") ? words.at("status") : "Default");
    }
    PASS_ON(sane_start, handle);
}

SHIM_EXPORT SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
    const SANE_Status status = real<decltype(&::sane_read)>("sane_read")(handle, data, maxLength, length);
    if (status != SANE_STATUS_EOF)
        return status;
    const std::map<std::string, std::string> words = plan();
    if (count(words, 1) == number(words, "end"))
        return static_cast<SANE_Status>(number(words, "end-status"));
    return status;
}
