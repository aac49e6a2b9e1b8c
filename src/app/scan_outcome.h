#pragma once
// How a batch ended, in the user's language: the journal line and message of a scan that a
// fault or the user ended early, and what an unattended run does with it.

#include "twain/acquire.h"

#include <optional>
#include <string>

namespace pagimo::app {

// The name of a scanner condition ("Paper jam", "Bourrage papier"...); conditions without a
// name of their own read "Scanner error <code>: <the condition's message>".
std::string ConditionName(int conditionCode, bool english);

// The journal line of a batch that ended early (stopped by the user, a device fault, or a
// source that could not start), naming what happened and the pages kept; none for a batch that
// ended as it should.
std::optional<std::string> OutcomeLine(const twain::TAcquireOutcome& outcome, bool english);

// The feeder held no paper when the batch began: nothing to save, and nothing failed.
bool FeederWasEmpty(const twain::TAcquireOutcome& outcome);

// The scanner stopped the batch (a fault, not the user, not an empty feeder).
bool EndedByFault(const twain::TAcquireOutcome& outcome);

// "Pages reçues : 3" / "Pages received: 3", for the status line.
std::string PagesReceivedText(int pages, bool english);

}  // namespace pagimo::app
