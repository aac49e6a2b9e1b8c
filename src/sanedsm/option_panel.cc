#include "sanedsm/option_panel.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "sanedsm/device_mapping.h"
#include "sanedsm/option_check.h"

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

// A corner of the area: its value and its range, when it is an active number with a range.
struct Corner {
    double value, min, max;
};
std::optional<Corner> corner(const OptionPanel& panel, std::string_view name) {
    const PanelOption* option = findOption(panel, name);
    if (!option || !option->hasValue || !SANE_OPTION_IS_ACTIVE(option->descriptor.cap) ||
        option->descriptor.constraintType != SANE_CONSTRAINT_RANGE ||
        (option->descriptor.type != SANE_TYPE_INT && option->descriptor.type != SANE_TYPE_FIXED))
        return std::nullopt;
    const OptionDescriptor& d = option->descriptor;
    return Corner{wordNumber(d.type, option->words.front()), wordNumber(d.type, d.range.min), wordNumber(d.type, d.range.max)};
}

// The area set now as a share of the whole one: the top left corner's options span the area
// from their lowest value, the bottom right corner's up to their highest.
std::optional<AreaFraction> currentArea(const OptionPanel& panel) {
    std::optional<Corner> c[4];
    for (int i = 0; i < 4; ++i)
        if (!(c[i] = corner(panel, kAreaOptions[i])))
            return std::nullopt;
    return AreaFraction{fraction(c[0]->value, c[0]->min, c[2]->max), fraction(c[1]->value, c[1]->min, c[3]->max),
                        fraction(c[2]->value, c[0]->min, c[2]->max), fraction(c[3]->value, c[1]->min, c[3]->max)};
}

// The device has no source option to read, or its choice now is the glass. A source whose value
// could not be had might be the feeder.
bool scansFromGlass(const OptionPanel& panel) {
    const PanelOption* source = findOption(panel, "source");
    if (!source || !readable(source->descriptor) || source->descriptor.type != SANE_TYPE_STRING)
        return true;
    return source->hasValue && classifySource(source->text) == SourceKind::Flatbed;
}

}  // namespace

const PanelOption* findOption(const OptionPanel& panel, std::string_view name) {
    for (const PanelOption& option : panel.options)
        if (option.descriptor.name == name)
            return &option;
    return nullptr;
}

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
    panel.canPreview = scansFromGlass(panel);
    panel.area = currentArea(panel);
    return panel;
}

}  // namespace pagimo::sanedsm
