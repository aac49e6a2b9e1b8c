/*
 * Implements the calls into the source manager. Each call goes through callEntry, which masks
 * floating-point exceptions, catches anything thrown, and presets TWRC_FAILURE so that a missing
 * entry point or a throw reads as failure. A failed call is turned into a condition code by a
 * DAT_STATUS query that restores the saved return code. That code is then turned into a message
 * from a fixed table and stored in the context and the attached parameter set. The file also fills
 * the default application identity and copies identity texts into fixed fields.
 */
#include "twain/twain_context.h"

#include "platform/fpu_mask.h"
#include "twain/dsm_loader.h"
#include "twain/trace.h"
#include "twain/twain_params.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

namespace pagimo::twain {

namespace {

// The protocol version this application reports in its identity.
constexpr TW_UINT16 kProtocolMajor = 1;
constexpr TW_UINT16 kProtocolMinor = 9;

struct ConditionRow {
    int code;
    std::string_view message;
};

// The array size must equal the row count. The table is searched linearly and the first matching
// code wins.
constexpr std::array<ConditionRow, 23> kConditionMessages{{
    {TWCC_SUCCESS, "Operation worked."},
    {TWCC_BUMMER, "General failure. Unload Source immediately."},
    {TWCC_LOWMEMORY, "Not enough memory to complete operation."},
    {TWCC_NODS, "Source Manager unable to find the specified Source."},
    {TWCC_MAXCONNECTIONS, "Source is connected to maximum supported number of applications."},
    {TWCC_OPERATIONERROR, "Source or Source Manager reported an error to the user and handled the error; "
                          "no application action required."},
    {TWCC_BADCAP, "Capability not supported by Source or operation (get, set) is not supported on capability, "
                  "or capability had dependencies on other capabilities and cannot be operated upon at this time"},
    {TWCC_BADPROTOCOL, "Unrecognized operation triplet."},
    {TWCC_BADVALUE, "Data parameter out of supported range."},
    {TWCC_SEQERROR, "Illegal operation for current Source Manager Source state."},
    {TWCC_BADDEST, "Unknown destination in DSM_Entry."},
    {TWCC_CAPUNSUPPORTED, "Capability not supported by Source."},
    {TWCC_CAPBADOPERATION, "Operation not supported on capability."},
    {TWCC_CAPSEQERROR, "Capability has dependencies on other capabilities and cannot be operated upon at this time."},
    {TWCC_DENIED, "File System operation is denied (file is protected)."},
    {TWCC_FILEEXISTS, "Operation failed because file already exists."},
    {TWCC_FILENOTFOUND, "File not found."},
    {TWCC_NOTEMPTY, "Operation failed because directory is not empty."},
    {TWCC_PAPERJAM, "Transfer failed because of a feeder error"},
    {TWCC_PAPERDOUBLEFEED, "Transfer failed because of a feeder error"},
    // Our SANE source manager's own: the process running the scanner driver.
    {TWCC_PAGIMO_DRIVERHUNG, "Scanner driver stopped answering and was ended."},
    {TWCC_PAGIMO_DRIVERENDED, "Scanner driver ended unexpectedly."},
    {TWCC_PAGIMO_NODATA, "Scanner ended a page before its first row."},
}};

// Records the failure of the last call in the attached parameter set; answers its message.
std::string recordFailure(TwainContext& context)
{
    // The status query makes a call of its own but leaves LastReturnCode as it found it.
    const TW_UINT16 code = QueryConditionCode(context);
    context.LastCondition = code;
    std::string message = ConditionMessage(code);
    if (context.Params != nullptr) {
        context.Params->LastConditionCode = code;
        context.Params->LastConditionText = message;
    }
    return message;
}

std::string exceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Calls DSM_Entry with the floating-point exceptions masked; anything thrown inside is handed
// back instead of leaving (the code then stays TWRC_FAILURE).
std::exception_ptr callEntry(TwainContext& context, pTW_IDENTITY destination, TW_UINT32 dg, TW_UINT16 dat,
                             TW_UINT16 msg, TW_MEMREF data)
{
    // Preset so that a missing entry point or a caught exception leaves the code at failure.
    context.LastReturnCode = TWRC_FAILURE;
    if (context.Entry == nullptr)
        return nullptr;
    // Floating-point exceptions stay masked until the end of this scope, which covers the call.
    platform::TFPExceptionsDisabler masked;
    try {
        context.LastReturnCode = context.Entry(&context.AppIdentity, destination, dg, dat, msg, data);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

TwainContext::TwainContext(TManagerCache& cache, TTwainParams* params) : Cache(cache), Params(params)
{
    FillDefaultAppIdentity(AppIdentity);
}

void FillDefaultAppIdentity(TW_IDENTITY& identity)
{
    // The whole record is zeroed first, so fields not set below are zero.
    identity = TW_IDENTITY{};
    identity.Id = 0;
    identity.Version.MajorNum = 1;
    identity.Version.MinorNum = 0;
    identity.Version.Language = static_cast<TW_UINT16>(TWLG_USERLOCALE);
    identity.Version.Country = TWCY_USA;
    CopyIdentityText(identity.Version.Info, " ");
    identity.ProtocolMajor = kProtocolMajor;
    identity.ProtocolMinor = kProtocolMinor;
    identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyIdentityText(identity.Manufacturer, " ");
    CopyIdentityText(identity.ProductFamily, " ");
    CopyIdentityText(identity.ProductName, " ");
}

void CopyIdentityText(char* field, std::string_view text)
{
    // Text longer than the field is cut: 40 characters keep 33, and the field is zero-filled
    // before copying so a terminator always follows.
    const std::size_t length = std::min(text.size(), kStr32Size - 1);
    std::fill(field, field + kStr32Size, '\0');
    std::copy_n(text.data(), length, field);
}

bool ManagerCall(TwainContext& context, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    callEntry(context, nullptr, dg, dat, msg, data);
    // A failure is recorded, and LastCondition updated, only when a parameter set is attached.
    if (context.LastReturnCode != TWRC_SUCCESS && context.Params != nullptr)
        Trace("Twain_Mgr : ", recordFailure(context));
    return context.LastReturnCode == TWRC_SUCCESS;
}

bool SourceCall(TwainContext& context, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // The exception is only traced and flagged; the return code stays at TWRC_FAILURE.
    if (const std::exception_ptr error = callEntry(context, &context.SourceIdentity, dg, dat, msg, data)) {
        Trace("Twain_DS : Exception -> ", exceptionText(error));
        context.ExceptionSeen = true;
    }
    const TW_UINT16 code = context.LastReturnCode;
    // TWRC_XFERDONE and every answer to DAT_EVENT are left unrecorded.
    if (code != TWRC_SUCCESS && code != TWRC_XFERDONE && dat != DAT_EVENT && context.Params != nullptr) {
        Trace("Twain_DS : ", recordFailure(context));
    }
    return context.LastReturnCode == TWRC_SUCCESS;
}

TW_UINT16 QueryConditionCode(TwainContext& context)
{
    // Below state 3 there is no manager to ask, so no call is made.
    if (context.state() < TwainState::ManagerOpen)
        return TWCC_SEQERROR;
    const TW_UINT16 savedCode = context.LastReturnCode;
    TW_STATUS status{};
    // In state 3 only the manager is open; from state 4 the question goes to the source.
    pTW_IDENTITY destination = context.state() == TwainState::ManagerOpen ? nullptr : &context.SourceIdentity;
    callEntry(context, destination, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    const bool answered = context.LastReturnCode == TWRC_SUCCESS;
    // Restored so the caller still sees the code of the call that failed rather than the status
    // query's.
    context.LastReturnCode = savedCode;
    return answered ? status.ConditionCode : TWCC_BUMMER;
}

std::string ConditionMessage(int conditionCode)
{
    for (const ConditionRow& row : kConditionMessages) {
        if (row.code == conditionCode)
            return std::string(row.message);
    }
    // Codes missing from the table give, for example, "Unknown Condition 42".
    return "Unknown Condition " + std::to_string(conditionCode);
}

}  // namespace pagimo::twain
