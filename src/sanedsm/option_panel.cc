#include "sanedsm/option_panel.h"

#include <algorithm>
#include <cstring>

#include "sanedsm/device_mapping.h"
#include "sanedsm/option_check.h"
#include "sanedsm/sane_options.h"

namespace pagimo::sanedsm {
namespace {

bool readable(const OptionDescriptor& d) { return SANE_OPTION_IS_ACTIVE(d.cap) && (d.cap & SANE_CAP_SOFT_DETECT); }

// Reads and checks one option's value; a value that breaks its descriptor stays unshown.
void readValue(DeviceHandle handle, PanelOption& option, std::vector<std::string>& problems) {
    const OptionDescriptor& d = option.descriptor;
    if (!readable(d) || d.type == SANE_TYPE_BUTTON || d.type == SANE_TYPE_GROUP)
        return;
    std::string bytes(static_cast<std::size_t>(d.size), '\0');
    if (handle.controlOption(option.index, SANE_ACTION_GET_VALUE, bytes.data(), bytes.size(), nullptr) !=
        SANE_STATUS_GOOD)
        return;
    if (d.type == SANE_TYPE_STRING) {
        if (std::optional<std::string> problem = textProblem(d, bytes, option.text)) {
            problems.push_back(std::move(*problem));
            return;
        }
    } else {
        option.words.resize(bytes.size() / sizeof(SANE_Word));
        std::memcpy(option.words.data(), bytes.data(), option.words.size() * sizeof(SANE_Word));
        if (std::optional<std::string> problem = wordsProblem(d, option.words)) {
            problems.push_back(std::move(*problem));
            option.words.clear();
            return;
        }
    }
    option.hasValue = true;
}

double fraction(double value, double low, double high) {
    return high > low ? std::clamp((value - low) / (high - low), 0.0, 1.0) : 0.0;
}

// The area set now as a share of the whole one: the top left corner's options span the area
// from their lowest value, the bottom right corner's up to their highest.
std::optional<AreaFraction> currentArea(const OptionSet& options) {
    const char* names[] = {"tl-x", "tl-y", "br-x", "br-y"};
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> value = options.number(names[i]);
        if (!value || options.numberConstraint(names[i]).kind != NumberConstraint::Kind::Range)
            return std::nullopt;
        values[i] = *value;
    }
    const double left = options.numberConstraint("tl-x").min, right = options.numberConstraint("br-x").max;
    const double top = options.numberConstraint("tl-y").min, bottom = options.numberConstraint("br-y").max;
    return AreaFraction{fraction(values[0], left, right), fraction(values[1], top, bottom),
                        fraction(values[2], left, right), fraction(values[3], top, bottom)};
}

}  // namespace

OptionPanel readPanel(DeviceHandle handle) {
    OptionPanel panel;
    std::vector<std::optional<OptionDescriptor>> descriptors;
    if (handle.optionDescriptors(descriptors) != SANE_STATUS_GOOD)
        return panel;
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        if (!descriptors[i])
            continue;
        PanelOption option{static_cast<SANE_Int>(i + 1), std::move(*descriptors[i]), false, {}, {}};
        if (std::optional<std::string> problem = descriptorProblem(option.descriptor)) {
            panel.problems.push_back(std::move(*problem));
            continue;
        }
        try {
            readValue(handle, option, panel.problems);
        } catch (const SaneError& e) {
            panel.problems.push_back(optionLabel(option.descriptor) + ": " + e.what());
        }
        panel.options.push_back(std::move(option));
    }
    try {
        OptionSet options(handle);
        panel.canPreview = DeviceMapping(options).sourceKind() == SourceKind::Flatbed;
        panel.area = currentArea(options);
    } catch (const SaneError&) {
        // Already among the problems above: a value that cannot be read gives no area.
    }
    return panel;
}

}  // namespace pagimo::sanedsm
