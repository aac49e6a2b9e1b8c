#pragma once
// How an acquisition ended, for an application that runs it on a scan thread and has to tell
// the user why the pages stopped coming.

#include <string>

namespace pagimo::twain {

enum class TAcquireEnd {
    Complete,     // the batch ended normally: the feeder ran empty, the source closed or cancelled
    Stopped,      // a stop request ended it after the page in hand
    DeviceFault,  // a transfer failed with a condition (jam, double feed, I/O, cover open...)
    NotStarted,   // the manager or the source could not be opened or enabled
};

struct TAcquireOutcome {
    TAcquireEnd End = TAcquireEnd::NotStarted;
    int Pages = 0;              // pages delivered, whatever became of them afterwards
    int ConditionCode = 0;      // TWCC_... of the failure; 0 when nothing failed
    std::string ConditionText;  // its message; empty when nothing failed
    bool DialogNotShown = false;     // the source was asked for its dialog and scanned without it
    bool DialogCancelled = false;    // the source's dialog was closed without a scan
};

}  // namespace pagimo::twain
