#pragma once
// What every I/O operation hands down to its workers: where progress goes and the operation's
// abort flag, which an encoder raises on a short write. A stop signal counts as an abort too;
// the save that owns the flag raises it between pages, on its own thread.

#include "platform/stop_signal.h"

#include <functional>

namespace pagimo::imaging {

using TProgressEvent = std::function<void(void* sender, int percent)>;
using TNotifyEvent = std::function<void(void* sender)>;

struct ProgressRecord {
    TProgressEvent OnProgress;  // may be empty
    void* Sender = nullptr;
    double Factor = 1.0;        // percentage per unit of work
    bool* Aborting = nullptr;   // the operation's abort flag, or none

    bool aborted() const { return (Aborting != nullptr && *Aborting) || platform::StopSignal() != 0; }
    void abort() const {
        if (Aborting != nullptr) *Aborting = true;
    }
    void report(int percent) const {
        if (OnProgress) OnProgress(Sender, percent);
    }
};

}  // namespace pagimo::imaging
