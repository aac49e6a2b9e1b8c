#include "sanedsm/capabilities.h"

#include <algorithm>
#include <cmath>

#include "sanedsm/sane_session.h"

namespace pagimo::sanedsm {

using namespace twain;

namespace {

// Whether a requested value converts to an integer of [low, high] without loss: a double
// outside an integer type's range has no value of it at all.
bool wholeNumberIn(double v, double low, double high) {
    return v >= low && v <= high && v == static_cast<double>(static_cast<std::int64_t>(v));
}

constexpr double kMillimetresPerInch = 25.4;
// Room for rounding when a paper size is compared with the device's area.
constexpr double kSizeTolerance = 0.01;
constexpr TW_UINT16 kDuplexOnePass = 1;  // TWDX_1PASSDUPLEX
constexpr TW_UINT16 kNoDuplex = 0;       // TWDX_NONE

struct PaperSize {
    TW_UINT16 code;
    double width;
    double height;
};
constexpr PaperSize kPaperSizes[] = {
    {TWSS_A4, 210 / kMillimetresPerInch, 297 / kMillimetresPerInch},
    {TWSS_USLETTER, 8.5, 11.0},
    {TWSS_USLEGAL, 8.5, 14.0},
    {TWSS_A5, 148 / kMillimetresPerInch, 210 / kMillimetresPerInch},
    {TWSS_USEXECUTIVE, 7.25, 10.5},
};

// Device options that do what an automatic capability asks, by the names backends give them.
struct FlagOption {
    TW_UINT16 cap;
    std::initializer_list<const char*> names;
};
const FlagOption kFlagOptions[] = {
    {ICAP_UNDEFINEDIMAGESIZE, {"hand-scanner"}},
    {ICAP_AUTOMATICBORDERDETECTION, {"swcrop", "autocrop", "auto-crop"}},
    {ICAP_AUTOMATICDESKEW, {"swdeskew", "deskew", "auto-deskew"}},
    {ICAP_AUTOMATICROTATE, {"swrotate", "auto-rotate", "autorotate"}},
    {ICAP_AUTODISCARDBLANKPAGES, {"blank-page-skip", "skip-blank-pages", "blank-skip"}},
    {CAP_FEEDERLOADED, {"page-loaded"}},
};

// Levels: the device's range is stretched onto TWAIN's.
struct LevelOption {
    TW_UINT16 cap;
    const char* name;
    double twainMin;
    double twainMax;
};
const LevelOption kLevelOptions[] = {
    {ICAP_BRIGHTNESS, "brightness", -1000, 1000},
    {ICAP_CONTRAST, "contrast", -1000, 1000},
    {ICAP_THRESHOLD, "threshold", 0, 255},
};

// Capabilities the source keeps by itself.
const TW_UINT16 kOwnCaps[] = {
    CAP_XFERCOUNT,   ICAP_COMPRESSION, ICAP_UNITS,        ICAP_XFERMECH,       ICAP_PIXELFLAVOR,
    ICAP_PLANARCHUNKY, ICAP_ORIENTATION, ICAP_XSCALING,   ICAP_YSCALING,       CAP_INDICATORS,
    CAP_AUTOSCAN,    CAP_DEVICEONLINE, CAP_PAPERDETECTABLE, CAP_DUPLEX,        ICAP_SUPPORTEDSIZES,
    ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT, CAP_FEEDERENABLED, CAP_AUTOFEED,  CAP_DUPLEXENABLED,
};
const TW_UINT16 kOptionCaps[] = {ICAP_PIXELTYPE, ICAP_BITDEPTH, ICAP_XRESOLUTION, ICAP_YRESOLUTION};
const TW_UINT16 kReadOnlyCaps[] = {CAP_DEVICEONLINE, CAP_PAPERDETECTABLE, CAP_DUPLEX,     ICAP_PHYSICALWIDTH,
                                   ICAP_PHYSICALHEIGHT, CAP_FEEDERLOADED,  CAP_SUPPORTEDCAPS};

TW_UINT32 fixSlot(double value) { return fix32ToSlot(doubleToFix32(value)); }

CapabilityValue one(TW_UINT16 type, TW_UINT32 current) {
    CapabilityValue v;
    v.itemType = type;
    v.current = current;
    return v;
}

CapabilityValue flag(bool on) { return one(TWTY_BOOL, on ? 1u : 0u); }

CapabilityValue list(TW_UINT16 type, std::vector<TW_UINT32> items, TW_UINT32 current) {
    CapabilityValue v = one(type, current);
    v.items = std::move(items);
    return v;
}

CapabilityValue fixRange(double min, double max, double step, double current) {
    CapabilityValue v = one(TWTY_FIX32, fixSlot(current));
    v.isRange = true;
    v.rangeMin = fixSlot(min);
    v.rangeMax = fixSlot(max);
    v.rangeStep = fixSlot(step);
    return v;
}

Outcome failure(TW_UINT16 cc) { return {TWRC_FAILURE, cc}; }
Outcome adjustedIf(bool adjusted) { return adjusted ? Outcome{TWRC_CHECKSTATUS, TWCC_SUCCESS} : Outcome{}; }

template <typename Table>
const auto* findIn(const Table& table, TW_UINT16 cap) {
    for (const auto& entry : table)
        if (entry.cap == cap)
            return &entry;
    return static_cast<decltype(&*std::begin(table))>(nullptr);
}

bool among(std::initializer_list<TW_UINT16> values, double v) {
    return std::any_of(values.begin(), values.end(), [v](TW_UINT16 x) { return x == v; });
}

}  // namespace

Capabilities::Capabilities(OptionSet& options) : m_options(options), m_device(options) {
    m_settings.frame = m_device.hasGeometry() ? m_device.currentFrame() : Frame{};
    m_defaultFrame = m_settings.frame;
    for (TW_UINT16 cap : supportedCaps())
        if (std::optional<CapabilityValue> v = describe(cap))
            m_defaults[cap] = v->current;
}

// The device option behind a flag capability, when the device has one.
static const char* flagOptionName(const OptionSet& options, TW_UINT16 cap) {
    const FlagOption* entry = findIn(kFlagOptions, cap);
    if (!entry)
        return nullptr;
    for (const char* name : entry->names)
        if (options.flag(name).has_value())
            return name;
    return nullptr;
}

std::vector<TW_UINT16> Capabilities::supportedCaps() const {
    std::vector<TW_UINT16> caps{CAP_SUPPORTEDCAPS};
    for (TW_UINT16 cap : kOwnCaps)
        if (describeOwn(cap))
            caps.push_back(cap);
    for (TW_UINT16 cap : kOptionCaps)
        if (describeOption(cap))
            caps.push_back(cap);
    for (const FlagOption& f : kFlagOptions)
        if (flagOptionName(m_options, f.cap))
            caps.push_back(f.cap);
    for (const LevelOption& l : kLevelOptions)
        if (describeOption(l.cap))
            caps.push_back(l.cap);
    return caps;
}

std::optional<CapabilityValue> Capabilities::describe(TW_UINT16 cap) const {
    std::optional<CapabilityValue> v;
    if (cap == CAP_SUPPORTEDCAPS) {
        v = one(TWTY_UINT16, 0);
        v->isArray = true;
        for (TW_UINT16 c : supportedCaps())
            v->items.push_back(c);
        return v;
    }
    v = describeOwn(cap);
    if (!v)
        v = describeOption(cap);
    if (v) {
        const auto d = m_defaults.find(cap);
        v->defaultValue = d != m_defaults.end() ? d->second : v->current;
    }
    return v;
}

std::optional<CapabilityValue> Capabilities::describeOwn(TW_UINT16 cap) const {
    const Frame max = m_device.maxFrame();
    const bool feeder = m_device.hasSource(SourceKind::Feeder) || m_device.hasSource(SourceKind::Duplex);
    switch (cap) {
        case CAP_XFERCOUNT:
            return one(TWTY_INT16, static_cast<TW_UINT16>(m_settings.xferCount));
        case ICAP_COMPRESSION:
            return list(TWTY_UINT16, {TWCP_NONE}, TWCP_NONE);
        case ICAP_UNITS:
            return list(TWTY_UINT16, {TWUN_INCHES}, TWUN_INCHES);
        case ICAP_XFERMECH:
            return list(TWTY_UINT16, {TWSX_NATIVE, TWSX_MEMORY}, m_settings.xferMech);
        case ICAP_PIXELFLAVOR:
            return list(TWTY_UINT16, {TWPF_CHOCOLATE, TWPF_VANILLA}, m_settings.pixelFlavor);
        case ICAP_PLANARCHUNKY:
            return list(TWTY_UINT16, {TWPC_CHUNKY}, TWPC_CHUNKY);
        case ICAP_ORIENTATION:
            return list(TWTY_UINT16, {TWOR_PORTRAIT}, TWOR_PORTRAIT);
        case ICAP_XSCALING:
        case ICAP_YSCALING:
            return one(TWTY_FIX32, fixSlot(1.0));
        case CAP_INDICATORS:
            return flag(m_settings.indicators);
        case CAP_AUTOSCAN:
            return flag(m_settings.autoScan);
        case CAP_DEVICEONLINE:
            return flag(true);
        case CAP_PAPERDETECTABLE:
            return flag(flagOptionName(m_options, CAP_FEEDERLOADED) != nullptr);
        case CAP_DUPLEX:
            return one(TWTY_UINT16, m_device.hasSource(SourceKind::Duplex) ? kDuplexOnePass : kNoDuplex);
        case ICAP_PHYSICALWIDTH:
            return m_device.hasGeometry() ? std::optional(one(TWTY_FIX32, fixSlot(max.right - max.left))) : std::nullopt;
        case ICAP_PHYSICALHEIGHT:
            return m_device.hasGeometry() ? std::optional(one(TWTY_FIX32, fixSlot(max.bottom - max.top))) : std::nullopt;
        case ICAP_SUPPORTEDSIZES: {
            if (!m_device.hasGeometry())
                return std::nullopt;
            std::vector<TW_UINT32> sizes{TWSS_NONE};
            for (const PaperSize& p : kPaperSizes)
                if (p.width <= max.right - max.left + kSizeTolerance && p.height <= max.bottom - max.top + kSizeTolerance)
                    sizes.push_back(p.code);
            return list(TWTY_UINT16, sizes, m_settings.supportedSize);
        }
        case CAP_FEEDERENABLED:
            return feeder ? std::optional(flag(m_device.sourceKind() != SourceKind::Flatbed)) : std::nullopt;
        case CAP_AUTOFEED:
            return feeder ? std::optional(flag(m_settings.autoFeed)) : std::nullopt;
        case CAP_DUPLEXENABLED:
            return m_device.hasSource(SourceKind::Duplex) ? std::optional(flag(m_device.sourceKind() == SourceKind::Duplex))
                                                          : std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<CapabilityValue> Capabilities::resolutionValue(const std::string& option) const {
    const std::optional<double> current = m_options.number(option);
    if (option.empty() || !current)
        return std::nullopt;
    const NumberConstraint c = m_options.numberConstraint(option);
    if (c.kind == NumberConstraint::Kind::Range)
        return fixRange(c.min, c.max, c.quant > 0 ? c.quant : 1.0, *current);
    if (c.kind == NumberConstraint::Kind::List && !c.values.empty()) {
        std::vector<TW_UINT32> items;
        for (double v : c.values)
            items.push_back(fixSlot(v));
        return list(TWTY_FIX32, items, fixSlot(*current));
    }
    return one(TWTY_FIX32, fixSlot(*current));
}

std::optional<CapabilityValue> Capabilities::describeOption(TW_UINT16 cap) const {
    switch (cap) {
        case ICAP_PIXELTYPE: {
            std::vector<TW_UINT32> items;
            for (TW_UINT16 t : m_device.pixelTypes())
                items.push_back(t);
            return list(TWTY_UINT16, items, m_device.pixelType());
        }
        case ICAP_BITDEPTH: {
            std::vector<TW_UINT32> items;
            for (int d : m_device.bitDepths(m_device.pixelType()))
                items.push_back(static_cast<TW_UINT32>(d));
            return list(TWTY_UINT16, items, static_cast<TW_UINT32>(m_device.bitDepth()));
        }
        case ICAP_XRESOLUTION:
            return resolutionValue(m_device.xResolutionOption());
        case ICAP_YRESOLUTION:
            return resolutionValue(m_device.yResolutionOption());
        default:
            break;
    }
    if (const char* name = flagOptionName(m_options, cap)) {
        const bool on = m_options.flag(name).value_or(false);
        if (cap == ICAP_AUTODISCARDBLANKPAGES)
            return one(TWTY_INT32, static_cast<TW_UINT32>(on ? TWBP_AUTO : TWBP_DISABLE));
        return flag(on);
    }
    if (const LevelOption* level = findIn(kLevelOptions, cap)) {
        const std::optional<double> value = m_options.number(level->name);
        const NumberConstraint c = m_options.numberConstraint(level->name);
        if (!value || c.kind != NumberConstraint::Kind::Range || c.max <= c.min)
            return std::nullopt;
        const double scale = (level->twainMax - level->twainMin) / (c.max - c.min);
        return fixRange(level->twainMin, level->twainMax, 1.0, level->twainMin + (*value - c.min) * scale);
    }
    return std::nullopt;
}

bool Capabilities::readOnly(TW_UINT16 cap) const {
    return std::find(std::begin(kReadOnlyCaps), std::end(kReadOnlyCaps), cap) != std::end(kReadOnlyCaps);
}

TW_INT32 Capabilities::querySupport(TW_UINT16 cap) const {
    if (!describe(cap))
        return 0;
    TW_INT32 flags = TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT;
    if (!readOnly(cap))
        flags |= TWQC_SET | TWQC_RESET;
    return flags;
}

Outcome Capabilities::set(TW_UINT16 cap, const RequestedValue& value) {
    if (!describe(cap))
        return failure(TWCC_CAPUNSUPPORTED);
    if (readOnly(cap))
        return failure(TWCC_CAPBADOPERATION);
    const double number = slotAsNumber(value.itemType, value.slot);
    if (!std::isfinite(number))
        return failure(TWCC_BADVALUE);
    try {
        if (describeOwn(cap))
            return setOwn(cap, number);
        return setOption(cap, number);
    } catch (const SaneError&) {
        return failure(TWCC_BADVALUE);
    }
}

Outcome Capabilities::reset(TW_UINT16 cap) {
    const std::optional<CapabilityValue> v = describe(cap);
    if (!v)
        return failure(TWCC_CAPUNSUPPORTED);
    if (readOnly(cap))
        return failure(TWCC_CAPBADOPERATION);
    if (cap == ICAP_SUPPORTEDSIZES) {
        m_settings.supportedSize = TWSS_NONE;
        m_settings.frame = m_defaultFrame;
        return {};
    }
    const Outcome outcome = set(cap, {v->itemType, v->defaultValue});
    return outcome.rc == TWRC_CHECKSTATUS ? Outcome{} : outcome;
}

Outcome Capabilities::setOwn(TW_UINT16 cap, double v) {
    const bool on = v != 0;
    switch (cap) {
        case CAP_XFERCOUNT:
            if (v != -1 && (v < 1 || v > INT16_MAX))
                return failure(TWCC_BADVALUE);
            m_settings.xferCount = static_cast<TW_INT16>(v);
            return {};
        case ICAP_XFERMECH:
            if (!among({TWSX_NATIVE, TWSX_MEMORY}, v))
                return failure(TWCC_BADVALUE);
            m_settings.xferMech = static_cast<TW_UINT16>(v);
            return {};
        case ICAP_PIXELFLAVOR:
            if (!among({TWPF_CHOCOLATE, TWPF_VANILLA}, v))
                return failure(TWCC_BADVALUE);
            m_settings.pixelFlavor = static_cast<TW_UINT16>(v);
            return {};
        case ICAP_COMPRESSION:
        case ICAP_UNITS:
        case ICAP_PLANARCHUNKY:
        case ICAP_ORIENTATION:
            // Only the one value these take (none, inches, chunky, portrait: all 0).
            return v == 0 ? Outcome{} : failure(TWCC_BADVALUE);
        case ICAP_XSCALING:
        case ICAP_YSCALING:
            return v == 1.0 ? Outcome{} : failure(TWCC_BADVALUE);
        case CAP_INDICATORS:
            m_settings.indicators = on;
            return {};
        case CAP_AUTOSCAN:
            m_settings.autoScan = on;
            return {};
        case CAP_AUTOFEED:
            m_settings.autoFeed = on;
            return {};
        case ICAP_SUPPORTEDSIZES:
            // A value of a signed or a wider item type may lie outside the sizes' numbers.
            if (!wholeNumberIn(v, 0, UINT16_MAX))
                return failure(TWCC_BADVALUE);
            return setSize(static_cast<TW_UINT16>(v));
        case CAP_FEEDERENABLED: {
            const bool duplex = m_device.sourceKind() == SourceKind::Duplex;
            m_device.setSource(!on ? SourceKind::Flatbed : duplex ? SourceKind::Duplex
                                   : m_device.hasSource(SourceKind::Feeder) ? SourceKind::Feeder : SourceKind::Duplex);
            return {};
        }
        case CAP_DUPLEXENABLED:
            m_device.setSource(on ? SourceKind::Duplex
                                  : m_device.hasSource(SourceKind::Feeder) ? SourceKind::Feeder : SourceKind::Flatbed);
            return {};
        default:
            return failure(TWCC_CAPUNSUPPORTED);
    }
}

Outcome Capabilities::setResolution(TW_UINT16 cap, double dpi) {
    if (dpi <= 0)
        return failure(TWCC_BADVALUE);
    const std::string x = m_device.xResolutionOption();
    const std::string y = m_device.yResolutionOption();
    const double got = m_options.setNumber(cap == ICAP_XRESOLUTION ? x : y, dpi);
    return adjustedIf(std::fabs(got - dpi) > 1e-3);
}

Outcome Capabilities::setOption(TW_UINT16 cap, double v) {
    switch (cap) {
        case ICAP_PIXELTYPE: {
            const std::vector<TW_UINT16> types = m_device.pixelTypes();
            if (std::find(types.begin(), types.end(), v) == types.end())
                return failure(TWCC_BADVALUE);
            m_device.setPixelType(static_cast<TW_UINT16>(v));
            return {};
        }
        case ICAP_BITDEPTH:
            if (!wholeNumberIn(v, 0, INT16_MAX))
                return failure(TWCC_BADVALUE);
            m_device.setBitDepth(static_cast<int>(v));
            return {};
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
            return setResolution(cap, v);
        default:
            break;
    }
    if (const char* name = flagOptionName(m_options, cap)) {
        const bool on = cap == ICAP_AUTODISCARDBLANKPAGES ? v != TWBP_DISABLE : v != 0;
        return adjustedIf(m_options.setFlag(name, on) != on);
    }
    if (const LevelOption* level = findIn(kLevelOptions, cap)) {
        if (v < level->twainMin || v > level->twainMax)
            return failure(TWCC_BADVALUE);
        const NumberConstraint c = m_options.numberConstraint(level->name);
        const double scale = (c.max - c.min) / (level->twainMax - level->twainMin);
        m_options.setNumber(level->name, c.min + (v - level->twainMin) * scale);
        return {};
    }
    return failure(TWCC_CAPUNSUPPORTED);
}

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
        if (p.width > max.right - max.left + kSizeTolerance || p.height > max.bottom - max.top + kSizeTolerance)
            break;
        m_settings.supportedSize = size;
        m_settings.frame = {max.left, max.top, max.left + p.width, max.top + p.height};
        return {};
    }
    return failure(TWCC_BADVALUE);
}

Outcome Capabilities::setFrame(const Frame& frame) {
    const Frame max = m_device.maxFrame();
    if (!m_device.hasGeometry())
        return failure(TWCC_BADPROTOCOL);
    if (!(frame.left < frame.right && frame.top < frame.bottom))
        return failure(TWCC_BADVALUE);
    Frame clipped{std::max(frame.left, max.left), std::max(frame.top, max.top), std::min(frame.right, max.right),
                  std::min(frame.bottom, max.bottom)};
    if (!(clipped.left < clipped.right && clipped.top < clipped.bottom))
        return failure(TWCC_BADVALUE);
    m_settings.frame = clipped;
    m_settings.supportedSize = TWSS_NONE;
    const bool adjusted = clipped.left != frame.left || clipped.top != frame.top || clipped.right != frame.right ||
                          clipped.bottom != frame.bottom;
    return adjustedIf(adjusted);
}

double Capabilities::xResolution() const { return m_options.number(m_device.xResolutionOption()).value_or(0); }
double Capabilities::yResolution() const { return m_options.number(m_device.yResolutionOption()).value_or(0); }

void Capabilities::applyBeforeScan() {
    if (m_device.hasGeometry())
        m_device.applyFrame(m_settings.frame, xResolution(), yResolution(), true);
}

void Capabilities::restoreAfterScan() {
    if (m_device.hasGeometry())
        m_device.applyFrame(m_settings.frame, xResolution(), yResolution(), false);
}

}  // namespace pagimo::sanedsm
