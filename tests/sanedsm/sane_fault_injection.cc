/*
 * Turns a FaultPlan into space-separated key=value text in PAGIMO_SANE_FAULT_PLAN and points
 * PAGIMO_SANE_LIBRARY at the fault shim for as long as the object lives. The plan names a counts
 * file in the object's own temporary folder, and starts() reads the number stored there back.
 */
#include "sane_fault_injection.h"

#include <cstdlib>
#include <fstream>

namespace pagimo::sanedsm::testing {

FaultInjection::FaultInjection(const FaultPlan& plan) {
    // The status key is left out when the plan has no status text; every other key is always
    // written, zeros included.
    const std::string text = "counts=" + m_dir.file("counts") + " start=" + std::to_string(plan.atStart) +
                             (plan.status.empty() ? "" : " status=" + plan.status) +
                             " start-status=" + std::to_string(plan.startStatus) +
                             " end=" + std::to_string(plan.atEndOfFrame) +
                             " end-status=" + std::to_string(plan.endOfFrameStatus);
    setenv("PAGIMO_SANE_FAULT_PLAN", text.c_str(), 1);
    setenv("PAGIMO_SANE_LIBRARY", PAGIMO_SANE_FAULT_SHIM, 1);
}

FaultInjection::~FaultInjection() {
    unsetenv("PAGIMO_SANE_LIBRARY");
    unsetenv("PAGIMO_SANE_FAULT_PLAN");
}

int FaultInjection::starts() const {
    int starts = 0;
    // If the file is absent or holds no number, starts stays 0.
    std::ifstream(m_dir.file("counts")) >> starts;
    return starts;
}

}  // namespace pagimo::sanedsm::testing
