#include "sane_fault_injection.h"

#include <dlfcn.h>
#include <sane/sane.h>

#include <cstring>
#include <vector>

namespace pagimo::sanedsm::testing {

FaultPlan& faultPlan() {
    static FaultPlan plan;
    return plan;
}

namespace {

void forceReadStatus(SANE_Handle handle, const std::string& status) {
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
        if (!d || !d->name || std::strcmp(d->name, "read-return-value") != 0 || d->size <= 0)
            continue;
        std::vector<char> value(static_cast<std::size_t>(d->size), '\0');
        std::memcpy(value.data(), status.data(), std::min(status.size(), value.size() - 1));
        sane_control_option(handle, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
    }
}

}  // namespace
}  // namespace pagimo::sanedsm::testing

extern "C" __attribute__((visibility("default"))) SANE_Status sane_start(SANE_Handle handle) {
    using StartFunction = SANE_Status (*)(SANE_Handle);
    static const auto real = reinterpret_cast<StartFunction>(dlsym(RTLD_NEXT, "sane_start"));
    if (!real)
        return SANE_STATUS_UNSUPPORTED;
    pagimo::sanedsm::testing::FaultPlan& plan = pagimo::sanedsm::testing::faultPlan();
    if (++plan.starts == plan.atStart) {
        if (plan.startStatus != SANE_STATUS_GOOD)
            return static_cast<SANE_Status>(plan.startStatus);
        pagimo::sanedsm::testing::forceReadStatus(handle, plan.status);
    }
    return real(handle);
}

extern "C" __attribute__((visibility("default"))) SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data,
                                                                          SANE_Int maxLength, SANE_Int* length) {
    using ReadFunction = SANE_Status (*)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
    static const auto real = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "sane_read"));
    if (!real)
        return SANE_STATUS_UNSUPPORTED;
    const SANE_Status status = real(handle, data, maxLength, length);
    pagimo::sanedsm::testing::FaultPlan& plan = pagimo::sanedsm::testing::faultPlan();
    if (status == SANE_STATUS_EOF && ++plan.endsOfFrame == plan.atEndOfFrame)
        return static_cast<SANE_Status>(plan.endOfFrameStatus);
    return status;
}
