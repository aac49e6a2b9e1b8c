// The parameter set's capability table, with the readers and senders its rows name. Reading a
// source and the negotiation walk it; so does the capability report.

#include "twain/capability.h"
#include "twain/trace.h"
#include "twain/twain_context.h"
#include "twain/twain_params.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace pagimo::twain {

namespace {

using Row = TParameterCapability;

// Pixel types above RGB are lowered to RGB before the pixel type is sent.
constexpr std::int32_t kHighestPixelType = TWPT_RGB;

// Merges lambdas into one visitor for std::visit; each use ends with a generic lambda that catches
// the member kinds it does not handle.
template <typename... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

// Each negotiation step's trace line carries this prefix.
void label(std::string_view text) { Trace("Twain_SetCapabilities : ", text); }

// Readers.

// Brings the source to inches; what it measures in is no member of the parameter set.
void readUnits(TwainContext& context, TTwainParams&, const Row&) { SetUnitsToInches(context); }

// Reads a list member from the source; a list the source does not answer is left empty.
bool fetchList(TwainContext& context, TTwainParams& params, const Row& row) {
    // List members are filled by the reader of their item kind (FIX32 into a double list, UINT16
    // into an integer list); any other member counts as answered, so nothing is cleared for it.
    const bool answered = std::visit(
        Overloaded{[&](TDoubleList TTwainParams::*list) { return GetFix32asDouble(context, row.Capability, params.*list); },
                   [&](TIntegerList TTwainParams::*list) { return GetUINT16asInteger(context, row.Capability, params.*list); },
                   [](auto) { return true; }},
        row.Member);
    // Only a list member can reach here unanswered, so MemberList is not null at this point;
    // clearing drops whatever the list held before.
    if (!answered) MemberList(params, row)->Clear();
    return answered;
}

// Ignores whether the source answered; an unanswered list has already been emptied.
void readList(TwainContext& context, TTwainParams& params, const Row& row) { fetchList(context, params, row); }

// A list the source does not answer holds the fallback as its one item.
void readListOrFallback(TwainContext& context, TTwainParams& params, const Row& row) {
    if (fetchList(context, params, row)) return;
    // fetchList has just cleared the list, so it ends holding only the fallback: an unanswered
    // ICAP_XSCALING gives {1.0}, an unanswered ICAP_ORIENTATION gives {TWOR_ROT0}.
    std::visit(Overloaded{[&](TDoubleList TTwainParams::*list) { (params.*list).Add(row.Fallback); },
                          [&](TIntegerList TTwainParams::*list) {
                              (params.*list).Add(static_cast<std::int32_t>(row.Fallback));
                          },
                          [](auto) {}},
               row.Member);
}

// Runs one of the single-value readers and widens its answer to double, so every item type shares
// the fallback path in readOne.
template <typename Value>
std::optional<double> answerOf(bool (*read)(TwainContext&, TW_UINT16, Value&), TwainContext& context,
                               TW_UINT16 capability) {
    Value value{};
    return read(context, capability, value) ? std::optional<double>(value) : std::nullopt;
}

// A one-value answer of the row's item type; empty when the source does not give one.
std::optional<double> oneValueOf(TwainContext& context, const Row& row) {
    // Item types with no reader here, such as TWTY_UINT32, give no answer and so take the row's
    // fallback.
    switch (row.ItemType) {
        case TWTY_BOOL:
            return answerOf(GetOneBoolean, context, row.Capability);
        case TWTY_UINT16:
            return answerOf(GetOneUINT16, context, row.Capability);
        case TWTY_INT16:
            return answerOf(GetOneINT16, context, row.Capability);
        case TWTY_INT32:
            return answerOf(GetOneINT32, context, row.Capability);
        case TWTY_FIX32:
            return answerOf(GetOneFIX32asDouble, context, row.Capability);
        default:
            return std::nullopt;
    }
}

void readOne(TwainContext& context, TTwainParams& params, const Row& row) {
    // A bool member becomes true for any non-zero answer (CAP_DUPLEX, a UINT16, reads true for
    // every value but 0); an int32 member takes the value truncated toward zero; other member
    // kinds are left untouched.
    const double value = oneValueOf(context, row).value_or(row.Fallback);
    std::visit(Overloaded{[&](bool TTwainParams::*member) { params.*member = value != 0; },
                          [&](double TTwainParams::*member) { params.*member = value; },
                          [&](std::int32_t TTwainParams::*member) {
                              params.*member = static_cast<std::int32_t>(value);
                          },
                          [](auto) {}},
               row.Member);
}

// Stored as the answer plus one, so that 0 can mean "leave alone".
void readFilter(TwainContext& context, TTwainParams& params, const Row& row) {
    // The stored value is the answer plus one: an answered filter 0 becomes 1, and 2 becomes 3;
    // with no answer the row's fallback is stored, which is 0 in the table. Only a uint8_t member
    // is written.
    TW_UINT16 filter = 0;
    const bool answered = GetOneUINT16(context, row.Capability, filter);
    if (auto* member = std::get_if<std::uint8_t TTwainParams::*>(&row.Member))
        params.**member = answered ? static_cast<std::uint8_t>(filter + 1) : static_cast<std::uint8_t>(row.Fallback);
}

// Senders. Each traces the row's name as its step of the negotiation before its request.

void sendPixelType(TwainContext& context, TTwainParams& params, const Row& row, TNegotiation& negotiation) {
    // The clamp is written back into the parameter set, and whether the source accepted the type
    // is kept for the chunky layout and transfer mechanism steps, which come later in the send
    // order.
    TIntegerList& pixelType = params.PixelType();
    if (pixelType.CurrentValue() > kHighestPixelType) pixelType.SetCurrent(kHighestPixelType);
    label(row.Name);
    negotiation.ImageAccepted = SetIntegerAsUINT16Capability(context, pixelType, row.Capability);
}

void sendListIfChanged(TwainContext& context, TTwainParams& params, const Row& row, TNegotiation&) {
    // A list with an empty change mask sends nothing and writes no trace line.
    std::visit(Overloaded{[&](TDoubleList TTwainParams::*list) {
                              if ((params.*list).ChangeMask() == 0) return;
                              label(row.Name);
                              SetDoubleAsFIX32Capability(context, params.*list, row.Capability);
                          },
                          [&](TIntegerList TTwainParams::*list) {
                              if ((params.*list).ChangeMask() == 0) return;
                              label(row.Name);
                              SetIntegerAsUINT16Capability(context, params.*list, row.Capability);
                          },
                          [](auto) {}},
               row.Member);
}

bool flagOf(const TTwainParams& params, const Row& row) {
    // A row whose member is not a bool reads as false.
    const auto* member = std::get_if<bool TTwainParams::*>(&row.Member);
    return member != nullptr && params.**member;
}

void sendFlag(TwainContext& context, TTwainParams& params, const Row& row, TNegotiation&) {
    label(row.Name);
    // Sends the flag whether it is true or false, unlike switchOnIfSet.
    SetOnBoolCapability(context, flagOf(params, row), row.Capability);
}

// Only ever switched on: false leaves the source's own setting alone.
void switchOnIfSet(TwainContext& context, TTwainParams& params, const Row& row, TNegotiation&) {
    if (!flagOf(params, row)) return;
    label(row.Name);
    SetOnBoolCapability(context, true, row.Capability);
}

void sendDuplexIfSupported(TwainContext& context, TTwainParams& params, const Row& row, TNegotiation& negotiation) {
    // CAP_DUPLEXENABLED is sent only when the parameter set reports duplex support; otherwise
    // nothing is traced or sent.
    if (params.DuplexSupported()) sendFlag(context, params, row, negotiation);
}

// A single value, unless it is the one that leaves the source's setting alone.
void sendUnlessLeftAlone(TwainContext& context, TTwainParams& params, const Row& row, TNegotiation&) {
    // Members other than double or int32 yield the fallback itself and so are never sent.
    const double value = std::visit(Overloaded{[&](double TTwainParams::*member) { return params.*member; },
                                               [&](std::int32_t TTwainParams::*member) {
                                                   return static_cast<double>(params.*member);
                                               },
                                               [&](auto) { return row.Fallback; }},
                                    row.Member);
    // Exact comparison with the row's fallback: CAP_XFERCOUNT is sent only when its value differs
    // from kLeaveAlone, and the highlight and shadow only when they differ from kLeaveAloneLevel.
    if (value == row.Fallback) return;
    label(row.Name);
    // Only INT16, INT32 and FIX32 are sent; any other item type is traced but no request goes out.
    switch (row.ItemType) {
        case TWTY_INT16:
            SetOneINT16Capability(context, static_cast<TW_INT16>(value), row.Capability);
            break;
        case TWTY_INT32:
            SetOneINT32Capability(context, static_cast<TW_INT32>(value), row.Capability);
            break;
        case TWTY_FIX32:
            SetOneDoubleAsFIX32Capability(context, row.Capability, value);
            break;
        default:
            break;
    }
}

void sendFilter(TwainContext& context, TTwainParams& params, const Row& row, TNegotiation&) {
    // 0 leaves the source alone; otherwise one is taken off again, so a stored 3 sends filter 2.
    if (params.Filter() == 0) return;
    label(row.Name);
    SetOneUINT16Capability(context, static_cast<TW_UINT16>(params.Filter() - 1), row.Capability);
}

// Both reading and sending set inches; ICAP_UNITS is step 3, so it precedes the resolution and
// scaling requests at steps 13 to 16.
void sendUnits(TwainContext& context, TTwainParams&, const Row& row, TNegotiation&) {
    label(row.Name);
    SetUnitsToInches(context);
}

// Pixel flavour "zero is darkest"; a source that keeps white as zero anyway gets its 1-bit
// images inverted after the transfer.
void sendPixelFlavor(TwainContext& context, TTwainParams&, const Row& row, TNegotiation&) {
    label(row.Name);
    SetOneUINT16Capability(context, TWPF_CHOCOLATE, row.Capability);
    TIntegerList flavor;
    // Inversion is switched on only when the flavour read back is still vanilla; a failed read
    // leaves it off.
    context.Invert1Bit = GetUINT16asInteger(context, row.Capability, flavor) && flavor.CurrentValue() == TWPF_VANILLA;
}

void sendNoCompression(TwainContext& context, TTwainParams&, const Row& row, TNegotiation&) {
    label(row.Name);
    SetOneUINT16Capability(context, TWCP_NONE, row.Capability);
}

// Colour comes chunky, when the source has a say in it.
void sendChunkyForColour(TwainContext& context, TTwainParams& params, const Row& row, TNegotiation& negotiation) {
    TIntegerList planarChunky;
    // Whether the read succeeded shows only in the list's count: an empty list means the source
    // gave no answer, and nothing is sent.
    GetUINT16asInteger(context, row.Capability, planarChunky);
    // Sent only for RGB after the pixel type was accepted; a refusal here makes ImageAccepted
    // false, which the transfer mechanism step then sees.
    if (planarChunky.Count() > 0 && negotiation.ImageAccepted && params.PixelType().CurrentValue() == TWPT_RGB) {
        label("TWPC_CHUNKY - ICAP_PLANARCHUNKY");
        negotiation.ImageAccepted = SetOneUINT16Capability(context, TWPC_CHUNKY, row.Capability);
    }
}

// Memory transfer only when the source offers it and accepts it; otherwise native.
void sendTransferMechanism(TwainContext& context, TTwainParams&, const Row& row, TNegotiation& negotiation) {
    // File mode is kept as chosen; any other mode ends as Memory only if the source lists
    // TWSX_MEMORY, accepts it and reports it back as current, and otherwise it falls to Native.
    if (context.Mode == TransferMode::File) return;
    if (context.Mode != TransferMode::Memory || !negotiation.ImageAccepted) {
        context.Mode = TransferMode::Native;
        return;
    }
    TIntegerList mechanisms;
    GetUINT16asInteger(context, row.Capability, mechanisms);
    if (mechanisms.IndexOf(TWSX_MEMORY) < 0) {
        context.Mode = TransferMode::Native;
        return;
    }
    label("TWSX_MEMORY - ICAP_XFERMECH");
    if (!SetOneUINT16Capability(context, TWSX_MEMORY, row.Capability)) {
        context.Mode = TransferMode::Native;
        return;
    }
    TIntegerList accepted;
    GetUINT16asInteger(context, row.Capability, accepted);
    // The current value read back decides; anything but TWSX_MEMORY means Native.
    if (accepted.CurrentValue() != TWSX_MEMORY) context.Mode = TransferMode::Native;
}

// Names for the table's access and minimal-read columns, its empty member and its zero fallback.
constexpr bool kReadOnly = true;
constexpr bool kSettable = false;
constexpr bool kMinimal = true;  // read even when the negotiation is minimal
constexpr bool kFull = false;
constexpr TParameterMember kNoMember{};
constexpr double kNone = 0.0;

std::vector<const Row*> inOrder(std::uint8_t (*place)(const Row&)) {
    std::vector<const Row*> rows;
    for (const Row& row : TTwainParams::CapabilityTable())
        if (place(row) != 0) rows.push_back(&row);
    std::sort(rows.begin(), rows.end(), [&](const Row* a, const Row* b) { return place(*a) < place(*b); });
    return rows;
}

}  // namespace

// Rows stand in the order a source's capabilities are read.
std::span<const TParameterCapability> TTwainParams::CapabilityTable() {
    using T = TTwainParams;
    // Static, so the rows outlive every pointer handed out by the ordering functions. Row order
    // drives reading only; the negotiation follows SendStep (ICAP_PIXELTYPE 1, ICAP_BITDEPTH 2,
    // ICAP_UNITS 3, and so on) and the report follows Report.Line. Each read-only row has a null
    // sender and send step 0.
    static const TParameterCapability table[] = {
        // member, capability, name, item type, container, access, reader, sender, fallback,
        // read when minimal, step of the negotiation, line of the report
        {kNoMember, ICAP_UNITS, "ICAP_UNITS", TWTY_UINT16, TWON_ENUMERATION, kSettable, readUnits, sendUnits, kNone,
         kFull, 3, {}},
        {&T::m_xResolution, ICAP_XRESOLUTION, "ICAP_XRESOLUTION", TWTY_FIX32, TWON_ENUMERATION, kSettable, readList,
         sendListIfChanged, kNone, kMinimal, 13, {}},
        {&T::m_yResolution, ICAP_YRESOLUTION, "ICAP_YRESOLUTION", TWTY_FIX32, TWON_ENUMERATION, kSettable, readList,
         sendListIfChanged, kNone, kMinimal, 14, {}},
        {&T::m_xScaling, ICAP_XSCALING, "ICAP_XSCALING", TWTY_FIX32, TWON_ENUMERATION, kSettable, readListOrFallback,
         sendListIfChanged, 1.0, kFull, 15, {}},
        {&T::m_yScaling, ICAP_YSCALING, "ICAP_YSCALING", TWTY_FIX32, TWON_ENUMERATION, kSettable, readListOrFallback,
         sendListIfChanged, 1.0, kFull, 16, {}},
        {&T::m_contrast, ICAP_CONTRAST, "ICAP_CONTRAST", TWTY_FIX32, TWON_ENUMERATION, kSettable, readList,
         sendListIfChanged, kNone, kFull, 7, {}},
        {&T::m_brightness, ICAP_BRIGHTNESS, "ICAP_BRIGHTNESS", TWTY_FIX32, TWON_ENUMERATION, kSettable, readList,
         sendListIfChanged, kNone, kFull, 5, {}},
        {&T::m_threshold, ICAP_THRESHOLD, "ICAP_THRESHOLD", TWTY_FIX32, TWON_ENUMERATION, kSettable, readList,
         sendListIfChanged, kNone, kFull, 9, {}},
        {&T::m_rotation, ICAP_ROTATION, "ICAP_ROTATION", TWTY_FIX32, TWON_ENUMERATION, kSettable, readList,
         sendListIfChanged, kNone, kFull, 10, {}},
        {&T::m_pixelType, ICAP_PIXELTYPE, "ICAP_PIXELTYPE", TWTY_UINT16, TWON_ENUMERATION, kSettable, readList,
         sendPixelType, kNone, kFull, 1, {}},
        {&T::m_bitDepth, ICAP_BITDEPTH, "ICAP_BITDEPTH", TWTY_UINT16, TWON_ENUMERATION, kSettable, readList,
         sendListIfChanged, kNone, kFull, 2, {}},
        {&T::m_gamma, ICAP_GAMMA, "ICAP_GAMMA", TWTY_FIX32, TWON_ONEVALUE, kReadOnly, readOne, nullptr,
         kDefaultGamma, kFull, 0, {}},
        {&T::m_physicalHeight, ICAP_PHYSICALHEIGHT, "ICAP_PHYSICALHEIGHT", TWTY_FIX32, TWON_ONEVALUE, kReadOnly,
         readOne, nullptr, 0.0, kFull, 0, {}},
        {&T::m_physicalWidth, ICAP_PHYSICALWIDTH, "ICAP_PHYSICALWIDTH", TWTY_FIX32, TWON_ONEVALUE, kReadOnly,
         readOne, nullptr, 0.0, kFull, 0, {}},
        {&T::m_feederEnabled, CAP_FEEDERENABLED, "CAP_FEEDERENABLED", TWTY_BOOL, TWON_ONEVALUE, kSettable, readOne,
         sendFlag, false, kFull, 19, {}},
        {&T::m_autoFeed, CAP_AUTOFEED, "CAP_AUTOFEED", TWTY_BOOL, TWON_ONEVALUE, kSettable, readOne, switchOnIfSet,
         false, kFull, 20, {2, "Auto feed: ", &T::AutoFeed}},
        {&T::m_automaticDeskew, ICAP_AUTOMATICDESKEW, "ICAP_AUTOMATICDESKEW", TWTY_BOOL, TWON_ONEVALUE, kSettable,
         readOne, switchOnIfSet, false, kFull, 21, {}},
        {&T::m_automaticBorderDetection, ICAP_AUTOMATICBORDERDETECTION, "ICAP_AUTOMATICBORDERDETECTION", TWTY_BOOL,
         TWON_ONEVALUE, kSettable, readOne, switchOnIfSet, false, kFull, 22,
         {9, "Automatic border detection: ", &T::AutomaticBorderDetection}},
        {&T::m_autoBright, ICAP_AUTOBRIGHT, "ICAP_AUTOBRIGHT", TWTY_BOOL, TWON_ONEVALUE, kSettable, readOne,
         switchOnIfSet, false, kFull, 4, {}},
        {&T::m_automaticRotate, ICAP_AUTOMATICROTATE, "ICAP_AUTOMATICROTATE", TWTY_BOOL, TWON_ONEVALUE, kSettable,
         readOne, switchOnIfSet, false, kFull, 23, {11, "Automatic rotate: ", &T::AutomaticRotate}},
        {&T::m_autoDiscardBlankPages, ICAP_AUTODISCARDBLANKPAGES, "ICAP_AUTODISCARDBLANKPAGES", TWTY_INT32,
         TWON_ONEVALUE, kSettable, readOne, sendUnlessLeftAlone, kLeaveAlone, kFull, 24,
         {12, "Automatic discard of blank pages: "}},
        {&T::m_filter, ICAP_FILTER, "ICAP_FILTER", TWTY_UINT16, TWON_ONEVALUE, kSettable, readFilter, sendFilter, 0,
         kFull, 8, {}},
        {&T::m_highlight, ICAP_HIGHLIGHT, "ICAP_HIGHLIGHT", TWTY_FIX32, TWON_ONEVALUE, kSettable, readOne,
         sendUnlessLeftAlone, kLeaveAloneLevel, kFull, 25, {}},
        {&T::m_shadow, ICAP_SHADOW, "ICAP_SHADOW", TWTY_FIX32, TWON_ONEVALUE, kSettable, readOne,
         sendUnlessLeftAlone, kLeaveAloneLevel, kFull, 26, {}},
        {&T::m_autoScan, CAP_AUTOSCAN, "CAP_AUTOSCAN", TWTY_BOOL, TWON_ONEVALUE, kSettable, readOne, sendFlag, false,
         kFull, 27, {3, "Auto Scan: ", &T::AutoScan}},
        {&T::m_deviceOnline, CAP_DEVICEONLINE, "CAP_DEVICEONLINE", TWTY_BOOL, TWON_ONEVALUE, kReadOnly, readOne,
         nullptr, false, kFull, 0, {}},
        {&T::m_xferCount, CAP_XFERCOUNT, "CAP_XFERCOUNT", TWTY_INT16, TWON_ONEVALUE, kSettable, readOne,
         sendUnlessLeftAlone, kLeaveAlone, kFull, 28, {}},
        {&T::m_feederLoaded, CAP_FEEDERLOADED, "CAP_FEEDERLOADED", TWTY_BOOL, TWON_ONEVALUE, kReadOnly, readOne,
         nullptr, false, kFull, 0, {}},
        {&T::m_paperDetectable, CAP_PAPERDETECTABLE, "CAP_PAPERDETECTABLE", TWTY_BOOL, TWON_ONEVALUE, kReadOnly,
         readOne, nullptr, false, kFull, 0, {8, "Paper detectable: "}},
        {&T::m_duplexEnabled, CAP_DUPLEXENABLED, "CAP_DUPLEXENABLED", TWTY_BOOL, TWON_ONEVALUE, kSettable, readOne,
         sendDuplexIfSupported, false, kFull, 32, {5, "Duplex enabled: "}},
        // Read as whether the source scans both sides at all; the report shows whether it does now.
        {&T::m_duplexSupported, CAP_DUPLEX, "CAP_DUPLEX", TWTY_UINT16, TWON_ONEVALUE, kReadOnly, readOne, nullptr,
         false, kFull, 0, {4, "Duplex: ", &T::DuplexEnabled}},
        {&T::m_orientation, ICAP_ORIENTATION, "ICAP_ORIENTATION", TWTY_UINT16, TWON_ENUMERATION, kSettable,
         readListOrFallback, sendListIfChanged, TWOR_ROT0, kFull, 30, {}},
        {&T::m_supportedSizes, ICAP_SUPPORTEDSIZES, "ICAP_SUPPORTEDSIZES", TWTY_UINT16, TWON_ENUMERATION, kSettable,
         readList, sendListIfChanged, kNone, kFull, 29, {}},
        {&T::m_progressIndicators, CAP_INDICATORS, "CAP_INDICATORS", TWTY_BOOL, TWON_ONEVALUE, kSettable, readOne,
         sendFlag, true, kFull, 31, {}},
        // Not read.
        {&T::UndefinedImageSize, ICAP_UNDEFINEDIMAGESIZE, "ICAP_UNDEFINEDIMAGESIZE", TWTY_BOOL, TWON_ONEVALUE,
         kSettable, nullptr, switchOnIfSet, false, kFull, 6, {10, "Undefined image size: "}},
        {kNoMember, ICAP_PIXELFLAVOR, "ICAP_PIXELFLAVOR", TWTY_UINT16, TWON_ONEVALUE, kSettable, nullptr,
         sendPixelFlavor, kNone, kFull, 11, {}},
        {kNoMember, ICAP_COMPRESSION, "ICAP_COMPRESSION", TWTY_UINT16, TWON_ONEVALUE, kSettable, nullptr,
         sendNoCompression, kNone, kFull, 12, {}},
        {kNoMember, ICAP_PLANARCHUNKY, "ICAP_PLANARCHUNKY", TWTY_UINT16, TWON_ONEVALUE, kSettable, nullptr,
         sendChunkyForColour, kNone, kFull, 17, {}},
        {kNoMember, ICAP_XFERMECH, "ICAP_XFERMECH", TWTY_UINT16, TWON_ONEVALUE, kSettable, nullptr,
         sendTransferMechanism, kNone, kFull, 18, {}},
        // Only reported.
        {kNoMember, ACAP_XFERMECH, "ACAP_XFERMECH", TWTY_UINT16, TWON_ONEVALUE, kSettable, nullptr, nullptr, kNone,
         kFull, 0, {1, "Advanced capability transfer mechanism :"}},
        {kNoMember, CAP_MAXBATCHBUFFERS, "CAP_MAXBATCHBUFFERS", TWTY_UINT32, TWON_ONEVALUE, kSettable, nullptr,
         nullptr, kNone, kFull, 0, {6, "Max batch buffers: "}},
        {kNoMember, CAP_PAGEMULTIPLEACQUIRE, "CAP_PAGEMULTIPLEACQUIRE", TWTY_BOOL, TWON_ONEVALUE, kSettable, nullptr,
         nullptr, kNone, kFull, 0, {7, "Acquire multiple pages: "}},
    };
    // The array converts to a span of all its rows.
    return table;
}

TValueList* MemberList(TTwainParams& params, const TParameterCapability& row) {
    // Null for any member that is not a value list, including rows with no member.
    return std::visit(Overloaded{[&](TDoubleList TTwainParams::*list) -> TValueList* { return &(params.*list); },
                                 [&](TIntegerList TTwainParams::*list) -> TValueList* { return &(params.*list); },
                                 [](auto) -> TValueList* { return nullptr; }},
                      row.Member);
}

// The table never changes: each order is sorted once.
const std::vector<const TParameterCapability*>& CapabilitiesInSendOrder() {
    // The lambda gives each row's SendStep; rows with step 0, both the read-only and the
    // report-only ones, are dropped.
    static const std::vector<const TParameterCapability*> rows = inOrder([](const Row& row) { return row.SendStep; });
    return rows;
}

const std::vector<const TParameterCapability*>& CapabilitiesInReportOrder() {
    static const std::vector<const TParameterCapability*> rows = inOrder([](const Row& row) { return row.Report.Line; });
    return rows;
}

}  // namespace pagimo::twain
