#include "app/resolution_check.h"

#include "app/number_format.h"

#include <charconv>
#include <cmath>

namespace pagimo::app {

namespace {

// Resolutions travel as TWAIN fixed-point numbers: a whole number is within this of its item.
constexpr double kTolerance = 0.01;

std::string dpiText(double value) {
    const long rounded = std::lround(value);
    if (std::fabs(value - static_cast<double>(rounded)) < kTolerance) return std::to_string(rounded);
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
    return std::string(text, end);
}

bool rangeKnown(const twain::TDoubleList& device) { return device.Count() == 0 && device.RangeMax() > 0; }

bool deviceDoes(const twain::TDoubleList& device, int dpi) {
    // A single value may be only the one in force (a source's answer of one value), not all it can do.
    if (device.Count() == 1) return true;
    if (device.Count() > 1) {
        for (std::int32_t i = 0; i < device.Count(); ++i)
            if (std::fabs(device.Item(i) - dpi) < kTolerance) return true;
        return false;
    }
    if (!rangeKnown(device)) return true;  // the source did not say: it answers for itself
    if (dpi < device.RangeMin() - kTolerance || dpi > device.RangeMax() + kTolerance) return false;
    const double step = device.RangeStep();
    if (step <= 0) return true;
    const double steps = (dpi - device.RangeMin()) / step;
    return std::fabs(steps - std::round(steps)) * step < kTolerance;
}

// "de 1 à 1200 ppp" / "1 to 1200 dpi", or the items.
std::string whatDeviceDoes(const twain::TDoubleList& device, bool english) {
    const std::string unit = english ? " dpi" : " ppp";
    if (device.Count() == 0)
        return (english ? "" : "de ") + dpiText(device.RangeMin()) + (english ? " to " : " à ") +
               dpiText(device.RangeMax()) + unit;
    std::string items;
    for (std::int32_t i = 0; i < device.Count(); ++i) items += (i > 0 ? ", " : "") + dpiText(device.Item(i));
    return items + unit;
}

}  // namespace

std::variant<int, std::string> CheckedResolution(const std::string& text, const twain::TDoubleList& device, bool english) {
    const int dpi = StrToInt(text);  // not a number: its own message, as before any other check
    if (dpi <= 0)
        return english ? "Wrong resolution: \"" + text + "\" is not a positive number of dots per inch"
                       : "Résolution incorrecte : \"" + text + "\" n'est pas un nombre de points par pouce positif";
    if (!deviceDoes(device, dpi))
        return english ? "Wrong resolution: the scanner cannot scan at " + text + " dpi (it does " +
                             whatDeviceDoes(device, true) + ")"
                       : "Résolution incorrecte : le numériseur ne sait pas numériser à " + text + " ppp (il fait " +
                             whatDeviceDoes(device, false) + ")";
    return dpi;
}

}  // namespace pagimo::app
