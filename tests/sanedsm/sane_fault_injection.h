#pragma once
// Forces a status on the SANE test device from a chosen page of a batch on. While an injection
// lives, the driver hosts started load the fault shim (fault_shim/) in place of SANE: when the
// chosen start comes, it sets the test device's "read-return-value" option (its own fault
// injection) before passing the call on, so the pages before it scan normally.

#include <string>

#include "support/temp_dir.h"

namespace pagimo::sanedsm::testing {

struct FaultPlan {
    int atStart = 0;     // the sane_start (counted from 1) that turns the fault on; 0: none
    std::string status;  // a "read-return-value" choice, such as "SANE_STATUS_JAMMED"
    // Instead, that sane_start itself answers this status (as a feeder that jams while taking
    // the sheet in); SANE_STATUS_GOOD: not used.
    int startStatus = 0;
    // The end of frame (the read answering EOF) of this page, counted from 1, answers
    // endOfFrameStatus instead: a device that finds a fault only once the page is complete.
    int atEndOfFrame = 0;
    int endOfFrameStatus = 0;
};

class FaultInjection {
public:
    explicit FaultInjection(const FaultPlan& plan);
    ~FaultInjection();  // hosts started afterwards load SANE itself again
    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;

    // sane_start calls seen so far, by every host since the injection began.
    int starts() const;

private:
    pagimo::testing::TempDir m_dir;
};

}  // namespace pagimo::sanedsm::testing
