// The capabilities a source answers, one row each: those kept by the source itself (transfer
// mechanism, pixel flavor, transfer count...) and those mapped onto the device's SANE options.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "sanedsm/capabilities.h"
#include "sanedsm/sane_session.h"

namespace pagimo::sanedsm {

using namespace twain;

namespace {

// Whether a requested value converts to an integer of [low, high] without loss: a double
// outside an integer type's range has no value of it at all.
bool wholeNumberIn(double v, double low, double high) {
    // The range test runs first, so the cast to int64 only sees values inside [low, high].
    // Examples: 3.5 fails because its cast is 3; 70000 fails against a high of 65535.
    return v >= low && v <= high && v == static_cast<double>(static_cast<std::int64_t>(v));
}

// Paper sizes below are in inches, the unit the device's frame is compared in; the tolerance is in
// inches too.
constexpr double kMillimetresPerInch = 25.4;
// Room for rounding when a paper size is compared with the device's area.
constexpr double kSizeTolerance = 0.01;
// Duplex values answered through CAP_DUPLEX, which is read-only.
constexpr TW_UINT16 kDuplexOnePass = 1;  // TWDX_1PASSDUPLEX
constexpr TW_UINT16 kNoDuplex = 0;       // TWDX_NONE

// Width and height in inches; A4 works out to about 8.27 by 11.69.
struct PaperSize {
    TW_UINT16 code;
    double width;
    double height;
};
// This order is the order ICAP_SUPPORTEDSIZES lists sizes in, after TWSS_NONE. setSize takes the
// first row with the requested code.
constexpr PaperSize kPaperSizes[] = {
    {TWSS_A4, 210 / kMillimetresPerInch, 297 / kMillimetresPerInch},
    {TWSS_USLETTER, 8.5, 11.0},
    {TWSS_USLEGAL, 8.5, 14.0},
    {TWSS_A5, 148 / kMillimetresPerInch, 210 / kMillimetresPerInch},
    {TWSS_USEXECUTIVE, 7.25, 10.5},
};

// Example: an area 8.5 wide and 11.69 tall fits A4 (8.27 by 11.69) and US Letter (8.5 by 11, exact
// on width thanks to the tolerance), but not US Legal at 14 inches tall.
bool fits(const PaperSize& paper, const Frame& max) {
    return paper.width <= max.right - max.left + kSizeTolerance && paper.height <= max.bottom - max.top + kSizeTolerance;
}

// Device options that do what an automatic capability asks, by the names backends give them.
using OptionNames = std::initializer_list<const char*>;
// Names are tried in list order, and the first one the device exposes wins.
constexpr OptionNames kHandScanner{"hand-scanner"};
constexpr OptionNames kAutoCrop{"swcrop", "autocrop", "auto-crop"};
constexpr OptionNames kAutoDeskew{"swdeskew", "deskew", "auto-deskew"};
constexpr OptionNames kAutoRotate{"swrotate", "auto-rotate", "autorotate"};
constexpr OptionNames kBlankPageSkip{"blank-page-skip", "skip-blank-pages", "blank-skip"};
constexpr OptionNames kPageLoaded{"page-loaded"};

// The device's option among `names`, when it has one.
const char* flagOption(const OptionSet& options, OptionNames names) {
    // A name counts as present when the device gives a boolean value for it.
    for (const char* name : names)
        if (options.flag(name).has_value())
            return name;
    return nullptr;
}

// Levels: the device's range is stretched onto TWAIN's.
struct Level {
    const char* name;
    double twainMin;
    double twainMax;
};
constexpr Level kBrightness{"brightness", -1000, 1000};
constexpr Level kContrast{"contrast", -1000, 1000};
constexpr Level kThreshold{"threshold", 0, 255};

// Converts a double to FIX32 and packs it into a 32-bit item slot.
TW_UINT32 fixSlot(double value) { return fix32ToSlot(doubleToFix32(value)); }

// Values without their item type and container, which are the descriptor's.
CapabilityValue one(TW_UINT32 current) {
    // Only the current value is set. Item type, container and default are filled in later by
    // Capabilities::valueOf.
    CapabilityValue v;
    v.current = current;
    return v;
}

CapabilityValue flag(bool on) { return one(on ? 1u : 0u); }

// current need not be among items; the supported-caps list passes 0.
CapabilityValue list(std::vector<TW_UINT32> items, TW_UINT32 current) {
    CapabilityValue v = one(current);
    v.items = std::move(items);
    return v;
}

// Bounds, step and current all go out as FIX32 slots.
CapabilityValue fixRange(double min, double max, double step, double current) {
    CapabilityValue v = one(fixSlot(current));
    v.isRange = true;
    v.rangeMin = fixSlot(min);
    v.rangeMax = fixSlot(max);
    v.rangeStep = fixSlot(step);
    return v;
}

// value is built by the caller even when it is unsupported, so any device reads it needs have
// already happened.
std::optional<CapabilityValue> onlyIf(bool supported, CapabilityValue value) {
    return supported ? std::optional(value) : std::nullopt;
}


// A double equals a code only when it is whole, so a request of 0.5 matches nothing.
bool among(std::initializer_list<TW_UINT16> values, double v) {
    return std::any_of(values.begin(), values.end(), [v](TW_UINT16 x) { return x == v; });
}

// Capabilities fixed at the one value a page comes in (none, inches, chunky, portrait: all 0).
Outcome onlyZero(Capabilities&, double v) { return v == 0 ? Outcome{} : failure(TWCC_BADVALUE); }
// Only exactly 1.0 is taken, the single scaling the source answers.
Outcome onlyUnscaled(Capabilities&, double v) { return v == 1.0 ? Outcome{} : failure(TWCC_BADVALUE); }

// No matching option means the capability is unsupported. An option present but without a value
// reads as off.
std::optional<CapabilityValue> flagValue(const OptionSet& options, OptionNames names) {
    const char* name = flagOption(options, names);
    if (!name)
        return std::nullopt;
    return flag(options.flag(name).value_or(false));
}

// setFlag's answer is the value the device kept; if it differs from the request, the answer is
// CHECKSTATUS.
Outcome setFlag(OptionSet& options, OptionNames names, bool on) {
    const char* name = flagOption(options, names);
    if (!name)
        return failure(TWCC_CAPUNSUPPORTED);
    return adjustedIf(options.setFlag(name, on) != on);
}

std::optional<CapabilityValue> levelValue(const OptionSet& options, const Level& level) {
    const std::optional<double> value = options.number(level.name);
    const NumberConstraint c = options.numberConstraint(level.name);
    if (!value || c.kind != NumberConstraint::Kind::Range || c.max <= c.min)
        return std::nullopt;
    const double scale = (level.twainMax - level.twainMin) / (c.max - c.min);
    return fixRange(level.twainMin, level.twainMax, 1.0, level.twainMin + (*value - c.min) * scale);
}

// The inverse of levelValue: 500 gives 0 + (500 + 1000) * 0.05 = 75. The constraint kind is not
// checked here because Capabilities::set only reaches a row whose read answered. Whatever
// setNumber settles on, success is answered.
Outcome setLevel(OptionSet& options, const Level& level, double v) {
    if (v < level.twainMin || v > level.twainMax)
        return failure(TWCC_BADVALUE);
    const NumberConstraint c = options.numberConstraint(level.name);
    const double scale = (c.max - c.min) / (level.twainMax - level.twainMin);
    options.setNumber(level.name, c.min + (v - level.twainMin) * scale);
    return {};
}

// Here the option name may be empty, which makes the capability unsupported. A range uses the
// option's quantization as its step, or 1 dpi when that is 0. A list becomes the enumeration's
// items, and anything else is a one value.
std::optional<CapabilityValue> resolutionValue(const OptionSet& options, const std::string& option) {
    const std::optional<double> current = options.number(option);
    if (option.empty() || !current)
        return std::nullopt;
    const NumberConstraint c = options.numberConstraint(option);
    if (c.kind == NumberConstraint::Kind::Range)
        return fixRange(c.min, c.max, c.quant > 0 ? c.quant : 1.0, *current);
    if (c.kind == NumberConstraint::Kind::List && !c.values.empty()) {
        std::vector<TW_UINT32> items;
        for (double v : c.values)
            items.push_back(fixSlot(v));
        return list(items, fixSlot(*current));
    }
    return one(fixSlot(*current));
}

// Zero and negative dpi are refused. If the device keeps a value more than 0.001 dpi away from the
// request, for example 300 when 310 was asked, the answer is CHECKSTATUS.
Outcome setResolution(OptionSet& options, const std::string& option, double dpi) {
    if (dpi <= 0)
        return failure(TWCC_BADVALUE);
    const double got = options.setNumber(option, dpi);
    return adjustedIf(std::fabs(got - dpi) > 1e-3);
}

// A duplex source counts as a feeder.
bool hasFeeder(const DeviceMapping& device) {
    return device.hasSource(SourceKind::Feeder) || device.hasSource(SourceKind::Duplex);
}

// Names for the readOnly and bySource columns of the rows below.
constexpr bool kReadOnly = true;
constexpr bool kSettable = false;
constexpr bool kBySource = true;
constexpr bool kOnDevice = false;

}  // namespace

// TWSS_NONE selects the device's whole area. A paper size is anchored at the area's top-left
// corner, so US Letter on an area starting at 0,0 gives the frame 0,0 to 8.5,11. An unknown code,
// or a paper that does not fit, reaches the failure through break.
Outcome Capabilities::setSize(TW_UINT16 size) {
    const Frame max = m_device.maxFrame();
    if (size == TWSS_NONE) {
        m_settings.supportedSize = TWSS_NONE;
        m_settings.frame = max;
        return {};
    }
    for (const PaperSize& p : kPaperSizes) {
        if (p.code != size)
            continue;
        if (!fits(p, max))
            break;
        m_settings.supportedSize = size;
        m_settings.frame = {max.left, max.top, max.left + p.width, max.top + p.height};
        return {};
    }
    return failure(TWCC_BADVALUE);
}

// The array is built once. Its order is the answer order of CAP_SUPPORTEDCAPS, which must stay
// first.
std::span<const CapabilityDescriptor> Capabilities::table() {
    using C = Capabilities;
    using Value = std::optional<CapabilityValue>;
    static const CapabilityDescriptor rows[] = {
        {CAP_SUPPORTEDCAPS, TWTY_UINT16, TWON_ARRAY, kReadOnly, kOnDevice,
         [](const C& c) -> Value {
             // Every supported cap, this one included, goes out as an array; the current value 0
             // carries no meaning.
             std::vector<TW_UINT32> caps;
             for (TW_UINT16 cap : c.supportedCaps())
                 caps.push_back(cap);
             return list(caps, 0);
         },
         nullptr},

        // Kept by the source itself.
        {CAP_XFERCOUNT, TWTY_INT16, TWON_ONEVALUE, kSettable, kBySource,
         [](const C& c) -> Value { return one(static_cast<TW_UINT16>(c.m_settings.xferCount)); },
         [](C& c, double v) -> Outcome {
             // -1 stands for any number of transfers; otherwise 1..32767 is taken and 0 is
             // refused. The read above casts to TW_UINT16, so -1 goes out in the slot as 65535.
             if (v != -1 && (v < 1 || v > INT16_MAX))
                 return failure(TWCC_BADVALUE);
             c.m_settings.xferCount = static_cast<TW_INT16>(v);
             return {};
         }},
        {ICAP_COMPRESSION, TWTY_UINT16, TWON_ENUMERATION, kSettable, kBySource,
         [](const C&) -> Value { return list({TWCP_NONE}, TWCP_NONE); }, onlyZero},
        {ICAP_UNITS, TWTY_UINT16, TWON_ENUMERATION, kSettable, kBySource,
         [](const C&) -> Value { return list({TWUN_INCHES}, TWUN_INCHES); }, onlyZero},
        {ICAP_XFERMECH, TWTY_UINT16, TWON_ENUMERATION, kSettable, kBySource,
         [](const C& c) -> Value { return list({TWSX_NATIVE, TWSX_MEMORY}, c.m_settings.xferMech); },
         [](C& c, double v) -> Outcome {
             // The mechanism is checked before the cast, so a non-whole or out-of-range double is
             // never stored.
             if (!among({TWSX_NATIVE, TWSX_MEMORY}, v))
                 return failure(TWCC_BADVALUE);
             c.m_settings.xferMech = static_cast<TW_UINT16>(v);
             return {};
         }},
        {ICAP_PIXELFLAVOR, TWTY_UINT16, TWON_ENUMERATION, kSettable, kBySource,
         [](const C& c) -> Value { return list({TWPF_CHOCOLATE, TWPF_VANILLA}, c.m_settings.pixelFlavor); },
         [](C& c, double v) -> Outcome {
             // Only the two flavors listed in the read are taken.
             if (!among({TWPF_CHOCOLATE, TWPF_VANILLA}, v))
                 return failure(TWCC_BADVALUE);
             c.m_settings.pixelFlavor = static_cast<TW_UINT16>(v);
             return {};
         }},
        {ICAP_PLANARCHUNKY, TWTY_UINT16, TWON_ENUMERATION, kSettable, kBySource,
         [](const C&) -> Value { return list({TWPC_CHUNKY}, TWPC_CHUNKY); }, onlyZero},
        {ICAP_ORIENTATION, TWTY_UINT16, TWON_ENUMERATION, kSettable, kBySource,
         [](const C&) -> Value { return list({TWOR_PORTRAIT}, TWOR_PORTRAIT); }, onlyZero},
        {ICAP_XSCALING, TWTY_FIX32, TWON_ONEVALUE, kSettable, kBySource, [](const C&) -> Value { return one(fixSlot(1.0)); },
         onlyUnscaled},
        {ICAP_YSCALING, TWTY_FIX32, TWON_ONEVALUE, kSettable, kBySource, [](const C&) -> Value { return one(fixSlot(1.0)); },
         onlyUnscaled},
        {CAP_INDICATORS, TWTY_BOOL, TWON_ONEVALUE, kSettable, kBySource,
         [](const C& c) -> Value { return flag(c.m_settings.indicators); },
         [](C& c, double v) -> Outcome {
             // Any non-zero value turns the flag on.
             c.m_settings.indicators = v != 0;
             return {};
         }},
        {CAP_AUTOSCAN, TWTY_BOOL, TWON_ONEVALUE, kSettable, kBySource,
         [](const C& c) -> Value { return flag(c.m_settings.autoScan); },
         [](C& c, double v) -> Outcome {
             // As with indicators, non-zero means on; the value is only kept, and no device option
             // is touched here.
             c.m_settings.autoScan = v != 0;
             return {};
         }},
        {CAP_DEVICEONLINE, TWTY_BOOL, TWON_ONEVALUE, kReadOnly, kBySource, [](const C&) -> Value { return flag(true); }, nullptr},
        {CAP_PAPERDETECTABLE, TWTY_BOOL, TWON_ONEVALUE, kReadOnly, kBySource,
         [](const C& c) -> Value { return flag(flagOption(c.m_options, kPageLoaded) != nullptr); }, nullptr},
        {CAP_DUPLEX, TWTY_UINT16, TWON_ONEVALUE, kReadOnly, kBySource,
         [](const C& c) -> Value {
             // One-pass duplex whenever the device offers a duplex source, whether or not that
             // source is selected.
             return one(c.m_device.hasSource(SourceKind::Duplex) ? kDuplexOnePass : kNoDuplex);
         },
         nullptr},
        {ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWON_ENUMERATION, kSettable, kBySource,
         [](const C& c) -> Value {
             // Without geometry the capability is unsupported. Otherwise the list holds TWSS_NONE
             // followed by each paper that fits the area.
             if (!c.m_device.hasGeometry())
                 return std::nullopt;
             const Frame max = c.m_device.maxFrame();
             std::vector<TW_UINT32> sizes{TWSS_NONE};
             for (const PaperSize& p : kPaperSizes)
                 if (fits(p, max))
                     sizes.push_back(p.code);
             return list(sizes, c.m_settings.supportedSize);
         },
         [](C& c, double v) -> Outcome {
             // A value of a signed or a wider item type may lie outside the sizes' numbers.
             if (!wholeNumberIn(v, 0, UINT16_MAX))
                 return failure(TWCC_BADVALUE);
             // setSize still checks the code against the paper table and the fit.
             return c.setSize(static_cast<TW_UINT16>(v));
         }},
        {ICAP_PHYSICALWIDTH, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, kBySource,
         [](const C& c) -> Value {
             // maxFrame is read before the geometry test, so a silent device fails this read too.
             // The width goes out in inches as FIX32.
             const Frame max = c.m_device.maxFrame();
             return onlyIf(c.m_device.hasGeometry(), one(fixSlot(max.right - max.left)));
         },
         nullptr},
        {ICAP_PHYSICALHEIGHT, TWTY_FIX32, TWON_ONEVALUE, kReadOnly, kBySource,
         [](const C& c) -> Value {
             const Frame max = c.m_device.maxFrame();
             // Height in inches, read like the width above.
             return onlyIf(c.m_device.hasGeometry(), one(fixSlot(max.bottom - max.top)));
         },
         nullptr},
        {CAP_FEEDERENABLED, TWTY_BOOL, TWON_ONEVALUE, kSettable, kBySource,
         [](const C& c) -> Value {
             // Listed only when the device has a feeder or duplex source. It reads as enabled
             // whenever the selected source is not the flatbed.
             return onlyIf(hasFeeder(c.m_device), flag(c.m_device.sourceKind() != SourceKind::Flatbed));
         },
         [](C& c, double v) -> Outcome {
             // Turning the feeder off selects the flatbed. Turning it on keeps duplex if duplex is
             // already selected, otherwise picks the feeder. The duplex source is the choice only
             // when the device has no plain feeder.
             const bool duplex = c.m_device.sourceKind() == SourceKind::Duplex;
             c.m_device.setSource(v == 0   ? SourceKind::Flatbed
                                  : duplex ? SourceKind::Duplex
                                  : c.m_device.hasSource(SourceKind::Feeder) ? SourceKind::Feeder
                                                                             : SourceKind::Duplex);
             return {};
         }},
        {CAP_AUTOFEED, TWTY_BOOL, TWON_ONEVALUE, kSettable, kBySource,
         [](const C& c) -> Value { return onlyIf(hasFeeder(c.m_device), flag(c.m_settings.autoFeed)); },
         [](C& c, double v) -> Outcome {
             // Only kept on the source's side; no device option is touched.
             c.m_settings.autoFeed = v != 0;
             return {};
         }},
        {CAP_DUPLEXENABLED, TWTY_BOOL, TWON_ONEVALUE, kSettable, kBySource,
         [](const C& c) -> Value {
             // Listed only when the device offers a duplex source.
             return onlyIf(c.m_device.hasSource(SourceKind::Duplex), flag(c.m_device.sourceKind() == SourceKind::Duplex));
         },
         [](C& c, double v) -> Outcome {
             // Turning duplex off falls back to the feeder when there is one, otherwise to the
             // flatbed.
             c.m_device.setSource(v != 0                                     ? SourceKind::Duplex
                                  : c.m_device.hasSource(SourceKind::Feeder) ? SourceKind::Feeder
                                                                             : SourceKind::Flatbed);
             return {};
         }},

        // The device's scan mode, depth and resolution.
        {ICAP_PIXELTYPE, TWTY_UINT16, TWON_ENUMERATION, kSettable, kOnDevice,
         [](const C& c) -> Value {
             // The enumeration holds the device's pixel types, and its current value is the type
             // in force.
             std::vector<TW_UINT32> items;
             for (TW_UINT16 t : c.m_device.pixelTypes())
                 items.push_back(t);
             return list(items, c.m_device.pixelType());
         },
         [](C& c, double v) -> Outcome {
             const std::vector<TW_UINT16> types = c.m_device.pixelTypes();
             // A double equals a listed type only when it is whole, so non-whole requests fail
             // before the cast.
             if (std::find(types.begin(), types.end(), v) == types.end())
                 return failure(TWCC_BADVALUE);
             c.m_device.setPixelType(static_cast<TW_UINT16>(v));
             return {};
         }},
        {ICAP_BITDEPTH, TWTY_UINT16, TWON_ENUMERATION, kSettable, kOnDevice,
         [](const C& c) -> Value {
             std::vector<TW_UINT32> items;
             // Depths are those of the current pixel type, so the list changes when the pixel type
             // changes.
             for (int d : c.m_device.bitDepths(c.m_device.pixelType()))
                 items.push_back(static_cast<TW_UINT32>(d));
             return list(items, static_cast<TW_UINT32>(c.m_device.bitDepth()));
         },
         [](C& c, double v) -> Outcome {
             // Only a whole number in 0..32767 reaches the int cast.
             if (!wholeNumberIn(v, 0, INT16_MAX))
                 return failure(TWCC_BADVALUE);
             c.m_device.setBitDepth(static_cast<int>(v));
             return {};
         }},
        {ICAP_XRESOLUTION, TWTY_FIX32, TWON_DONTCARE16, kSettable, kOnDevice,
         [](const C& c) -> Value { return resolutionValue(c.m_options, c.m_device.xResolutionOption()); },
         [](C& c, double v) -> Outcome { return setResolution(c.m_options, c.m_device.xResolutionOption(), v); }},
        {ICAP_YRESOLUTION, TWTY_FIX32, TWON_DONTCARE16, kSettable, kOnDevice,
         [](const C& c) -> Value { return resolutionValue(c.m_options, c.m_device.yResolutionOption()); },
         [](C& c, double v) -> Outcome { return setResolution(c.m_options, c.m_device.yResolutionOption(), v); }},

        // Automatic processing, where the device has an option for it.
        {ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, TWON_ONEVALUE, kSettable, kOnDevice,
         [](const C& c) -> Value { return flagValue(c.m_options, kHandScanner); },
         [](C& c, double v) -> Outcome { return setFlag(c.m_options, kHandScanner, v != 0); }},
        {ICAP_AUTOMATICBORDERDETECTION, TWTY_BOOL, TWON_ONEVALUE, kSettable, kOnDevice,
         [](const C& c) -> Value { return flagValue(c.m_options, kAutoCrop); },
         [](C& c, double v) -> Outcome { return setFlag(c.m_options, kAutoCrop, v != 0); }},
        {ICAP_AUTOMATICDESKEW, TWTY_BOOL, TWON_ONEVALUE, kSettable, kOnDevice,
         [](const C& c) -> Value { return flagValue(c.m_options, kAutoDeskew); },
         [](C& c, double v) -> Outcome { return setFlag(c.m_options, kAutoDeskew, v != 0); }},
        {ICAP_AUTOMATICROTATE, TWTY_BOOL, TWON_ONEVALUE, kSettable, kOnDevice,
         [](const C& c) -> Value { return flagValue(c.m_options, kAutoRotate); },
         [](C& c, double v) -> Outcome { return setFlag(c.m_options, kAutoRotate, v != 0); }},
        {ICAP_AUTODISCARDBLANKPAGES, TWTY_INT32, TWON_ONEVALUE, kSettable, kOnDevice,
         [](const C& c) -> Value {
             // The device's flag is answered as TWBP_AUTO or TWBP_DISABLE. On set, any value other
             // than TWBP_DISABLE turns the option on.
             const std::optional<CapabilityValue> on = flagValue(c.m_options, kBlankPageSkip);
             if (!on)
                 return std::nullopt;
             return one(static_cast<TW_UINT32>(on->current != 0 ? TWBP_AUTO : TWBP_DISABLE));
         },
         [](C& c, double v) -> Outcome { return setFlag(c.m_options, kBlankPageSkip, v != TWBP_DISABLE); }},
        {CAP_FEEDERLOADED, TWTY_BOOL, TWON_ONEVALUE, kReadOnly, kOnDevice,
         [](const C& c) -> Value { return flagValue(c.m_options, kPageLoaded); }, nullptr},

        // Levels.
        {ICAP_BRIGHTNESS, TWTY_FIX32, TWON_RANGE, kSettable, kOnDevice,
         [](const C& c) -> Value { return levelValue(c.m_options, kBrightness); },
         [](C& c, double v) -> Outcome { return setLevel(c.m_options, kBrightness, v); }},
        {ICAP_CONTRAST, TWTY_FIX32, TWON_RANGE, kSettable, kOnDevice,
         [](const C& c) -> Value { return levelValue(c.m_options, kContrast); },
         [](C& c, double v) -> Outcome { return setLevel(c.m_options, kContrast, v); }},
        {ICAP_THRESHOLD, TWTY_FIX32, TWON_RANGE, kSettable, kOnDevice,
         [](const C& c) -> Value { return levelValue(c.m_options, kThreshold); },
         [](C& c, double v) -> Outcome { return setLevel(c.m_options, kThreshold, v); }},
    };
    // The span points into the static array, so it stays valid for the life of the program.
    return rows;
}

}  // namespace pagimo::sanedsm
