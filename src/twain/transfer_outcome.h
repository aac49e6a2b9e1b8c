#pragma once
// What a transfer answers instead of setting flags: how one page ended, and how the batch of
// pages that one MSG_XFERREADY started ended.

#include "twain/twain_types.h"

namespace pagimo::twain {

enum class TPageEnd {
    Done,       // the page arrived whole
    Skipped,    // no page and no verdict: the source keeps the transfer pending
    Cancelled,  // the source cancelled it (a feeder fault gives a condition)
    Failed,     // the transfer failed, or the source's answer cannot be used
};

struct TPageOutcome {
    TPageEnd End = TPageEnd::Skipped;
    TW_UINT16 Condition = TWCC_SUCCESS;

    bool done() const { return End == TPageEnd::Done; }
};

enum class TBatchEnd {
    NoMorePages,  // the source has no more pages pending
    Stopped,      // the application asked for the end (stop request or abort flag)
    Cancelled,    // a page was cancelled
    Failed,       // a page or its image information failed
};

struct TBatchOutcome {
    TBatchEnd End = TBatchEnd::NoMorePages;
    TW_UINT16 Condition = TWCC_SUCCESS;  // of the page that ended it

    // The source is left enabled only when the batch ended as it meant to.
    bool troubled() const { return End == TBatchEnd::Cancelled || End == TBatchEnd::Failed; }
};

}  // namespace pagimo::twain
