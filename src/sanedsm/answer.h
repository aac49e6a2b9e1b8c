#pragma once
// How the manager and its sources answer a call: a return code with its condition code, the
// DAT_STATUS answer, and the mapping of failures (SANE statuses, exceptions) onto them.

#include <sane/sane.h>

#include <exception>
#include <new>
#include <string>
#include <cstring>

#include "sanedsm/sane_session.h"
#include "twain/twain_types.h"

namespace pagimo::sanedsm {

// The text of a TW_STR32 field, which need not end within it.
inline std::string fieldText(const twain::TW_STR32& field) { return std::string(field, strnlen(field, sizeof field)); }

// A TWAIN return code with its condition code.
struct Outcome {
    twain::TW_UINT16 rc = twain::TWRC_SUCCESS;
    twain::TW_UINT16 cc = twain::TWCC_SUCCESS;
};

inline Outcome failure(twain::TW_UINT16 cc) { return {twain::TWRC_FAILURE, cc}; }
// A set the source took with an adjustment answers TWRC_CHECKSTATUS.
inline Outcome adjustedIf(bool adjusted) {
    return adjusted ? Outcome{twain::TWRC_CHECKSTATUS, twain::TWCC_SUCCESS} : Outcome{};
}

// A failed SANE status as a TWAIN answer: cancel for a cancel, otherwise a failure whose
// condition says what happened (jam 20, no media 29, ..., a driver host that hung or ended).
Outcome outcomeOfStatus(SANE_Status status);

// DG_CONTROL / DAT_STATUS: `condition` into the caller's TW_STATUS.
twain::TW_UINT16 answerStatus(void* data, twain::TW_UINT16 condition);

// Runs `work`; nothing it throws leaves, it becomes a failure with a fitting condition.
template <typename Work>
Outcome guarded(Work&& work) {
    try {
        return work();
    } catch (const SaneError& e) {
        const Outcome outcome = outcomeOfStatus(e.status());
        return outcome.rc == twain::TWRC_SUCCESS ? Outcome{twain::TWRC_FAILURE, twain::TWCC_BUMMER} : outcome;
    } catch (const std::bad_alloc&) {
        return {twain::TWRC_FAILURE, twain::TWCC_LOWMEMORY};
    } catch (const std::exception&) {
        return {twain::TWRC_FAILURE, twain::TWCC_BUMMER};
    }
}

}  // namespace pagimo::sanedsm
