#pragma once
// The pages of a TIFF file as libtiff's own reader, tiffinfo, sees them.

#include "support/temp_dir.h"

#include <string>
#include <vector>

namespace pagimo::testing {

// Each page's width in pixels, in the file's order; none when tiffinfo fails (its report then
// in `report`).
inline std::vector<std::string> tiffPageWidths(const std::string& path, std::string& report) {
    std::vector<std::string> widths;
    if (runCommand("tiffinfo '" + path + "' 2>&1", &report) != 0) return widths;
    const std::string label = "Image Width: ";
    for (std::size_t at = report.find(label); at != std::string::npos; at = report.find(label, at + 1)) {
        const std::size_t from = at + label.size();
        widths.push_back(report.substr(from, report.find(' ', from) - from));
    }
    return widths;
}

}  // namespace pagimo::testing
