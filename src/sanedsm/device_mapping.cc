/*
 * Maps TWAIN's pixel type, bit depth, document source and scan frame onto a device's SANE options:
 * mode, depth, source, the resolution options and tl-x, tl-y, br-x and br-y. All of these are read
 * and written through m_options. Mode and source choices are classified by lowercase substring
 * matching. Black and white may be offered through a grey mode when depth lists 1. Frames are in
 * inches and converted for each option by inchesPerUnit, as millimetres or as pixels at a
 * resolution. The setters throw SaneError when no option value matches the request.
 */
#include "sanedsm/device_mapping.h"

#include <algorithm>
#include <cctype>

#include "sanedsm/sane_session.h"

namespace pagimo::sanedsm {

using namespace twain;

namespace {

constexpr double kMillimetresPerInch = 25.4;
// A quarter pixel that applyFrame adds to the far edges when setting up a scan.
constexpr double kNudgePixels = 0.25;
constexpr const char* kMode = "mode";
constexpr const char* kDepth = "depth";
constexpr const char* kSource = "source";
constexpr const char* kResolution = "resolution";
constexpr int kColourChannels = 3;

std::string lower(std::string text) {
    // The lambda takes unsigned char so bytes above 0x7f are passed to tolower as non-negative
    // values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

bool isAreaOption(std::string_view name) {
    return std::find(std::begin(kAreaOptions), std::end(kAreaOptions), name) != std::end(kAreaOptions);
}

// "duplex" is tested first, so "ADF Duplex" is Duplex rather than Feeder. Anything unmatched,
// including an empty choice, is Flatbed.
SourceKind classifySource(const std::string& choice) {
    const std::string s = lower(choice);
    if (contains(s, "duplex"))
        return SourceKind::Duplex;
    if (contains(s, "adf") || contains(s, "feeder") || contains(s, "automatic document"))
        return SourceKind::Feeder;
    return SourceKind::Flatbed;
}

// Black-and-white words are tested first, so "Color Lineart" maps to TWPT_BW. "bw" must be the
// whole mode, while "black" may appear anywhere; an unmatched mode gives nullopt.
std::optional<TW_UINT16> pixelTypeOfMode(const std::string& mode) {
    const std::string s = lower(mode);
    if (contains(s, "lineart") || contains(s, "binary") || s == "bw" || contains(s, "black"))
        return TWPT_BW;
    if (contains(s, "gray") || contains(s, "grey"))
        return TWPT_GRAY;
    if (contains(s, "color") || contains(s, "colour"))
        return TWPT_RGB;
    return std::nullopt;
}

// Listed depth values are truncated to int.
std::vector<int> DeviceMapping::sampleDepths() const {
    std::vector<int> depths;
    for (double d : m_options.numberConstraint(kDepth).values)
        depths.push_back(static_cast<int>(d));
    return depths;
}

// The first mode whose type matches wins. The first grey mode is kept as a fallback for black and
// white. Example: modes {Gray, Color} with depths {1, 8} map TWPT_BW to "Gray".
std::optional<std::string> DeviceMapping::modeFor(TW_UINT16 pixelType) const {
    std::optional<std::string> grey;
    for (const std::string& mode : m_options.textChoices(kMode)) {
        const std::optional<TW_UINT16> type = pixelTypeOfMode(mode);
        if (type == pixelType)
            return mode;
        if (type == TWPT_GRAY && !grey)
            grey = mode;
    }
    // Black and white through a grey mode at one bit a sample.
    const std::vector<int> depths = sampleDepths();
    if (pixelType == TWPT_BW && grey && std::find(depths.begin(), depths.end(), 1) != depths.end())
        return grey;
    return std::nullopt;
}

std::vector<TW_UINT16> DeviceMapping::pixelTypes() const {
    std::vector<TW_UINT16> types;
    for (TW_UINT16 type : {TWPT_BW, TWPT_GRAY, TWPT_RGB})
        if (modeFor(type))
            types.push_back(type);
    // With no mode that maps, the current pixel type alone is offered, so the list always has at
    // least one type.
    if (types.empty())
        types.push_back(pixelType());
    return types;
}

TW_UINT16 DeviceMapping::pixelType() const {
    const std::optional<std::string> mode = m_options.text(kMode);
    const std::optional<TW_UINT16> type = mode ? pixelTypeOfMode(*mode) : std::nullopt;
    // Grey at depth 1 reads as black and white, matching modeFor's fallback. A missing depth
    // counts as 8, so it stays grey.
    if (type == TWPT_GRAY && m_options.number(kDepth).value_or(8) == 1)
        return TWPT_BW;
    if (type)
        return *type;
    // No mode to go by: a device without one scans grey.
    return TWPT_GRAY;
}

// The mode is set before the depth. A grey mode used for black and white forces depth 1, while
// other types return to 8 when it is listed. A lineart mode leaves depth untouched.
void DeviceMapping::setPixelType(TW_UINT16 type) {
    const std::optional<std::string> mode = modeFor(type);
    if (!mode)
        throw SaneError("choosing the scan mode", SANE_STATUS_INVAL);
    m_options.setText(kMode, *mode);
    if (!m_options.settable(kDepth))
        return;
    const std::vector<int> depths = sampleDepths();
    const bool lineartMode = pixelTypeOfMode(*mode) == TWPT_BW;
    if (type == TWPT_BW && !lineartMode)
        m_options.setNumber(kDepth, 1);
    else if (type != TWPT_BW && std::find(depths.begin(), depths.end(), 8) != depths.end())
        m_options.setNumber(kDepth, 8);
}

std::vector<int> DeviceMapping::bitDepths(TW_UINT16 type) const {
    if (type == TWPT_BW)
        return {1};
    // Results are bits per pixel, channels times sample depth. Colour with depths {8, 16} gives
    // {24, 48}; with neither listed it gives {24}.
    const int channels = type == TWPT_RGB ? kColourChannels : 1;
    std::vector<int> result;
    // Only the depths a page can come in (a device may list any number).
    for (int depth : sampleDepths())
        if (depth == 8 || depth == 16)
            result.push_back(depth * channels);
    if (result.empty())
        result.push_back(8 * channels);
    return result;
}

int DeviceMapping::bitDepth() const {
    const TW_UINT16 type = pixelType();
    if (type == TWPT_BW)
        return 1;
    // A depth no page comes in (the option may hold any number) counts as the usual 8.
    const double value = m_options.number(kDepth).value_or(8);
    // Example: colour at depth 16 gives 48, and colour at depth 12 counts as 8 and gives 24.
    const int depth = value == 1 || value == 16 ? static_cast<int>(value) : 8;
    return depth * (type == TWPT_RGB ? kColourChannels : 1);
}

void DeviceMapping::setBitDepth(int bitsPerPixel) {
    const TW_UINT16 type = pixelType();
    // The request is checked against bitDepths before any change. 48 for colour sets depth 16;
    // black and white, or an unsettable depth, is accepted with no write.
    const std::vector<int> allowed = bitDepths(type);
    if (std::find(allowed.begin(), allowed.end(), bitsPerPixel) == allowed.end())
        throw SaneError("choosing the bit depth", SANE_STATUS_INVAL);
    if (type == TWPT_BW || !m_options.settable(kDepth))
        return;
    m_options.setNumber(kDepth, bitsPerPixel / (type == TWPT_RGB ? kColourChannels : 1));
}

std::optional<std::string> DeviceMapping::sourceChoice(SourceKind kind) const {
    const std::vector<std::string> choices = m_options.textChoices(kSource);
    for (const std::string& choice : choices)
        if (classifySource(choice) == kind)
            return choice;
    // A device without a source option is a flatbed (or whatever it is): that one "source".
    if (kind == SourceKind::Flatbed && choices.empty())
        return std::string();
    return std::nullopt;
}

SourceKind DeviceMapping::sourceKind() const {
    const std::optional<std::string> source = m_options.text(kSource);
    return source ? classifySource(*source) : SourceKind::Flatbed;
}

void DeviceMapping::setSource(SourceKind kind) {
    const std::optional<std::string> choice = sourceChoice(kind);
    if (!choice)
        throw SaneError("choosing the document source", SANE_STATUS_UNSUPPORTED);
    if (!choice->empty())
        m_options.setText(kSource, *choice);
}

// Prefers a settable x-resolution, then "resolution" if it exists at all, and otherwise an empty
// name.
std::string DeviceMapping::xResolutionOption() const {
    if (m_options.settable("x-resolution"))
        return "x-resolution";
    return m_options.has(kResolution) ? kResolution : "";
}

std::string DeviceMapping::yResolutionOption() const {
    if (m_options.settable("y-resolution"))
        return "y-resolution";
    // Falls back to the x option, so both axes can share one resolution option.
    return xResolutionOption();
}

bool DeviceMapping::hasGeometry() const {
    for (const char* name : kAreaOptions)
        if (!m_options.settable(name))
            return false;
    return true;
}

double DeviceMapping::inchesPerUnit(const std::string& option, double resolution) const {
    // Pixel units give inches per pixel at the resolution; a resolution of 0 gives 0 instead of a
    // division by zero. Any other unit is read as millimetres: 215.9 mm is 8.5 inches.
    if (m_options.unit(option) == SANE_UNIT_PIXEL)
        return resolution > 0 ? 1.0 / resolution : 0.0;
    return 1.0 / kMillimetresPerInch;
}

Frame DeviceMapping::maxFrame() const {
    // The extent runs from the minimum of tl-x and tl-y to the maximum of br-x and br-y. All four
    // use the x resolution.
    const double res = m_options.number(xResolutionOption()).value_or(0);
    const NumberConstraint x = m_options.numberConstraint("br-x");
    const NumberConstraint y = m_options.numberConstraint("br-y");
    const NumberConstraint left = m_options.numberConstraint("tl-x");
    const NumberConstraint top = m_options.numberConstraint("tl-y");
    return {left.min * inchesPerUnit("tl-x", res), top.min * inchesPerUnit("tl-y", res),
            x.max * inchesPerUnit("br-x", res), y.max * inchesPerUnit("br-y", res)};
}

Frame DeviceMapping::currentFrame() const {
    // A missing option reads as 0.
    const double xRes = m_options.number(xResolutionOption()).value_or(0);
    const double yRes = m_options.number(yResolutionOption()).value_or(0);
    return {m_options.number("tl-x").value_or(0) * inchesPerUnit("tl-x", xRes),
            m_options.number("tl-y").value_or(0) * inchesPerUnit("tl-y", yRes),
            m_options.number("br-x").value_or(0) * inchesPerUnit("br-x", xRes),
            m_options.number("br-y").value_or(0) * inchesPerUnit("br-y", yRes)};
}

void DeviceMapping::applyFrame(const Frame& frame, double xResolution, double yResolution, bool forScan) {
    // Nothing is set unless all area options are settable and both resolutions are positive, which
    // also keeps units from dividing by zero.
    if (!hasGeometry() || xResolution <= 0 || yResolution <= 0)
        return;
    auto units = [&](const char* option, double inches, double resolution) {
        return inches / inchesPerUnit(option, resolution);
    };
    // Only the far edges get the nudge: at 300 dpi it is 0.25 / 300 ≈ 0.000833 inch, about 0.0212
    // mm in millimetre units.
    const double xNudge = forScan ? kNudgePixels / xResolution : 0.0;
    const double yNudge = forScan ? kNudgePixels / yResolution : 0.0;
    // Near edges first so the far edges never land before them.
    m_options.setNumber("tl-x", units("tl-x", frame.left, xResolution));
    m_options.setNumber("tl-y", units("tl-y", frame.top, yResolution));
    m_options.setNumber("br-x", units("br-x", frame.right + xNudge, xResolution));
    m_options.setNumber("br-y", units("br-y", frame.bottom + yNudge, yResolution));
}

}  // namespace pagimo::sanedsm
