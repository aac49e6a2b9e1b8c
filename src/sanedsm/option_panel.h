#pragma once
// What a settings dialog shows of a device: every option in the device's order, groups
// included, each with its descriptor and its value as read back and checked. Built on the
// source's thread (the only one that talks to the device) and handed whole to the dialog, so
// the dialog never waits on the scanner.

#include <sane/sane.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sanedsm/device_handle.h"
#include "sanedsm/option_descriptor.h"

namespace pagimo::sanedsm {

struct PanelOption {
    SANE_Int index = 0;  // SANE's option number
    OptionDescriptor descriptor;
    // The value, when the option is active and readable and its value sound: bool, int and
    // fixed one word an element (SANE_Word, fixed point for SANE_TYPE_FIXED), a string as text.
    bool hasValue = false;
    std::vector<SANE_Word> words;
    std::string text;
};

// A part of the device's whole scan area, as fractions of its width and height (0 to 1, left
// and top from the area's top left corner).
struct AreaFraction {
    double left = 0, top = 0, right = 1, bottom = 1;
};

struct OptionPanel {
    std::vector<PanelOption> options;
    // Options left out (broken descriptors) and values that broke their descriptors, one line
    // each, naming the option.
    std::vector<std::string> problems;
    // The device scans from its glass now: a preview from a feeder would take a sheet.
    bool canPreview = false;
    // The scan area set now, when the device has one.
    std::optional<AreaFraction> area;
};

// The option of that name; null when the panel has none.
const PanelOption* findOption(const OptionPanel& panel, std::string_view name);

// Reads every descriptor and every value of the device. Nothing unsound gets in: a broken
// descriptor or value leaves the option out (or without a value) and adds a line to problems.
OptionPanel readPanel(DeviceHandle handle);

// A preview scan as the dialog shows it: 8 bits a sample, rows packed, grey or RGB.
struct PreviewPicture {
    int width = 0;
    int height = 0;
    bool colour = false;
    std::vector<std::uint8_t> pixels;
};

}  // namespace pagimo::sanedsm
