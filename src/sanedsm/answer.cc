/*
 * Maps SANE statuses onto TWAIN return and condition codes, and fills the caller's TW_STATUS for
 * DAT_STATUS. guarded in the header runs each SaneError through outcomeOfStatus and turns a
 * success it gets back into a generic failure.
 */
#include "sanedsm/answer.h"

#include <cstring>

namespace pagimo::sanedsm {

using namespace twain;

// The two driver-host statuses are checked first because they are not SANE enumerators. GOOD and
// EOF both give success, and every status the switch does not name becomes TWCC_BUMMER.
Outcome outcomeOfStatus(SANE_Status status) {
    // Our own statuses lie outside SANE's names, so outside the switch.
    if (status == kStatusDriverHung)
        return {TWRC_FAILURE, TWCC_PAGIMO_DRIVERHUNG};
    if (status == kStatusDriverEnded)
        return {TWRC_FAILURE, TWCC_PAGIMO_DRIVERENDED};
    switch (status) {
        case SANE_STATUS_GOOD:
        case SANE_STATUS_EOF:
            return {};
        case SANE_STATUS_CANCELLED:
            return {TWRC_CANCEL, TWCC_SUCCESS};
        case SANE_STATUS_JAMMED:
            return {TWRC_FAILURE, TWCC_PAPERJAM};
        case SANE_STATUS_NO_DOCS:
            return {TWRC_FAILURE, TWCC_NOMEDIA};
        case SANE_STATUS_COVER_OPEN:
            return {TWRC_FAILURE, TWCC_INTERLOCK};
        case SANE_STATUS_IO_ERROR:
            return {TWRC_FAILURE, TWCC_CHECKDEVICEONLINE};
        case SANE_STATUS_NO_MEM:
            return {TWRC_FAILURE, TWCC_LOWMEMORY};
        case SANE_STATUS_ACCESS_DENIED:
            return {TWRC_FAILURE, TWCC_DENIED};
        default:
            return {TWRC_FAILURE, TWCC_BUMMER};
    }
}

// A null destination fails without writing. Otherwise the whole TW_STATUS is zeroed before the
// condition goes in, so every other field is 0. The caller's buffer must hold sizeof(TW_STATUS)
// bytes.
TW_UINT16 answerStatus(void* data, TW_UINT16 condition) {
    if (!data)
        return TWRC_FAILURE;
    TW_STATUS status{};
    status.ConditionCode = condition;
    std::memcpy(data, &status, sizeof status);
    return TWRC_SUCCESS;
}

}  // namespace pagimo::sanedsm
