#pragma once
// Forces a status on the SANE test device from a chosen page of a batch on. The test program
// exports its own sane_start and sane_read, which the loaded library calls in place of SANE's:
// when the chosen start comes, it sets the test device's "read-return-value" option (its own
// fault injection) before passing the call on, so the pages before it scan normally.

#include <string>

namespace pagimo::sanedsm::testing {

struct FaultPlan {
    int atStart = 0;     // the sane_start (counted from 1) that turns the fault on; 0: none
    std::string status;  // a "read-return-value" choice, such as "SANE_STATUS_JAMMED"
    int starts = 0;      // sane_start calls seen
    // Instead, that sane_start itself answers this status (as a feeder that jams while taking
    // the sheet in); SANE_STATUS_GOOD: not used.
    int startStatus = 0;
    // The end of frame (the read answering EOF) of this page, counted from 1, answers
    // endOfFrameStatus instead: a device that finds a fault only once the page is complete.
    int atEndOfFrame = 0;
    int endOfFrameStatus = 0;
    int endsOfFrame = 0;  // ends of frame seen
};

FaultPlan& faultPlan();

}  // namespace pagimo::sanedsm::testing
