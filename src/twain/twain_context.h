#pragma once
// The record of one TWAIN operation (enumerating sources, asking for the default source,
// reading or querying capabilities, one acquisition), and the two wrappers through which every
// call into the source manager goes.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "imaging/progress.h"
#include "twain/transfer_outcome.h"
#include "twain/twain_session.h"
#include "twain/twain_types.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PagimoWindow;

namespace pagimo::platform {
class Window;
}

namespace pagimo::twain {

class TTwainParams;
struct TManagerCache;

// How the pages travel from the source.
enum class TransferMode : std::uint8_t { Native = 0, Memory = 1, File = 2 };

// One finished page, handed to the owner with the parameters the scan gives it (resolution,
// bits and samples, size). The owner may take the pixels and the parameters over.
using TPageDelivery = std::function<void(imaging::TPageBitmap& bitmap, imaging::TImageParams& params)>;

// Columns and rows the source really sent, inclusive; "empty" until the first strip.
struct TReceivedArea {
    static constexpr std::int32_t kUnset = INT_MAX;
    std::int32_t Left = kUnset;
    std::int32_t Top = kUnset;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    void reset() { *this = TReceivedArea{}; }
    bool complete() const { return Left != kUnset && Top != kUnset && Right != 0 && Bottom != 0; }
};

// The record of one operation. Its TWAIN state is the session's alone.
struct TwainContext {
    // `cache` keeps the library and the proxy between operations; `params` (optional) receives
    // the failures of the calls and supplies the source to open.
    explicit TwainContext(TManagerCache& cache, TTwainParams* params = nullptr);
    TwainContext(const TwainContext&) = delete;
    TwainContext& operator=(const TwainContext&) = delete;

    TwainSession Session{*this};
    TManagerCache& Cache;
    DSMENTRYPROC Entry = nullptr;            // set when the session loads the manager
    PagimoWindow* ManagerWindow = nullptr;   // handed over in MSG_OPENDSM
    TW_UINT16 LastReturnCode = TWRC_SUCCESS;
    TW_UINT16 LastCondition = TWCC_SUCCESS;  // the condition of the last failed call
    TW_IDENTITY AppIdentity{};
    TW_IDENTITY SourceIdentity{};
    TW_USERINTERFACE UserInterface{};
    TW_PENDINGXFERS PendingXfers{};
    bool ExceptionSeen = false;

    bool MultiPage = true;
    TPageDelivery DeliverPage;
    TTwainParams* Params = nullptr;
    imaging::TImageParams* PageParams = nullptr;  // the single-image caller's
    bool NativePixelFormat = false;
    TransferMode Mode = TransferMode::Memory;
    imaging::TPageBitmap* PageBitmap = nullptr;  // the single-image target
    imaging::ProgressRecord* Progress = nullptr;
    platform::Window* PreviousActiveWindow = nullptr;
    platform::Window* ParentWindow = nullptr;
    bool Invert1Bit = false;   // the source keeps white as zero
    bool SettingsOnly = false;
    bool ModalInterface = false;
    std::vector<PagimoWindow*> DisabledWindows;
    TReceivedArea ReceivedArea;
    // Set from any thread: end the batch after the page in hand.
    const std::atomic<bool>* StopRequested = nullptr;

    // What the source did.
    int PagesTransferred = 0;  // pages that arrived whole
    int PagesDelivered = 0;    // of those, handed to the owner
    std::optional<TBatchOutcome> Batch;  // the batch of transfers, once it ran
    bool CloseAccepted = false;          // the source sent MSG_CLOSEDSOK
    bool DialogWithheld = false;         // ShowUI asked; the source went on without its dialog
    bool TransferOffered = false;        // the source said MSG_XFERREADY
    bool ClosedBeforeTransfer = false;   // the source asked to close before it had

    TwainState state() const { return Session.state(); }
    bool stopRequested() const { return StopRequested != nullptr && StopRequested->load(); }
};

// The application identity of the short operations: version 1.0, protocol 1.9, control and
// image groups, texts of a single blank, language -1, country 1.
void FillDefaultAppIdentity(TW_IDENTITY& identity);

// Stores `text` in a 34-character identity field: at most 33 characters, zero-filled after.
void CopyIdentityText(char* field, std::string_view text);

// A call to the manager (no destination). Masks the floating-point exceptions around the call,
// swallows anything thrown inside; a result other than TWRC_SUCCESS is recorded in the attached
// parameter set. True exactly on TWRC_SUCCESS; the code stays in LastReturnCode.
bool ManagerCall(TwainContext& context, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

// A call to the open source. Like ManagerCall; an exception thrown inside also sets
// ExceptionSeen. TWRC_XFERDONE and any answer to DAT_EVENT are not recorded as failures.
bool SourceCall(TwainContext& context, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

// The condition code of the last failed call: DAT_STATUS to the manager in state 3, to the
// source from state 4; 11 (sequence error) below state 3 without a call; 1 when the status
// call fails. Records nothing.
TW_UINT16 QueryConditionCode(TwainContext& context);

// The message of a condition code ("Unknown Condition <n>" for codes without one).
std::string ConditionMessage(int conditionCode);

}  // namespace pagimo::twain
