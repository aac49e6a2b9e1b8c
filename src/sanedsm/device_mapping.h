#pragma once
// How a SANE device's options read in TWAIN's words: scan modes as pixel types, depths as bit
// depths, document sources as flatbed, feeder and duplex, and the scan area in inches.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sanedsm/sane_options.h"
#include "twain/twain_types.h"

namespace pagimo::sanedsm {

enum class SourceKind { Flatbed, Feeder, Duplex };

// The options that hold the scan area, by SANE's well-known names: left, top, right, bottom.
inline constexpr const char* kAreaOptions[] = {"tl-x", "tl-y", "br-x", "br-y"};
bool isAreaOption(std::string_view name);

// A scan area in inches.
struct Frame {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Classifies a SANE "source" choice by its (free) wording.
SourceKind classifySource(const std::string& choice);
// The pixel type a SANE "mode" choice scans, if it is one we know.
std::optional<twain::TW_UINT16> pixelTypeOfMode(const std::string& mode);

class DeviceMapping {
public:
    explicit DeviceMapping(OptionSet& options) : m_options(options) {}

    std::vector<twain::TW_UINT16> pixelTypes() const;
    twain::TW_UINT16 pixelType() const;
    void setPixelType(twain::TW_UINT16 type);

    // Bits a pixel: 1 for black and white, 8 or 16 for grey, 24 or 48 for colour.
    std::vector<int> bitDepths(twain::TW_UINT16 pixelType) const;
    int bitDepth() const;
    void setBitDepth(int bitsPerPixel);

    bool hasSource(SourceKind kind) const { return sourceChoice(kind).has_value(); }
    SourceKind sourceKind() const;
    void setSource(SourceKind kind);

    // Names of the options holding the horizontal and vertical resolution (empty: none).
    std::string xResolutionOption() const;
    std::string yResolutionOption() const;

    bool hasGeometry() const;
    // The largest area the device scans, and the one set now.
    Frame maxFrame() const;
    Frame currentFrame() const;
    // Sets the SANE scan area to `frame`. For a scan (`forScan`) each far edge lies a quarter
    // pixel beyond the exact size, so that a device which truncates and one which rounds both
    // give the exact pixel count; afterwards the exact frame is put back, so the next session
    // does not start from a frame grown by that quarter pixel.
    void applyFrame(const Frame& frame, double xResolution, double yResolution, bool forScan);

private:
    std::optional<std::string> sourceChoice(SourceKind kind) const;
    std::optional<std::string> modeFor(twain::TW_UINT16 pixelType) const;
    std::vector<int> sampleDepths() const;
    // Inches per unit of the geometry options (millimetres, or pixels at the resolution).
    double inchesPerUnit(const std::string& option, double resolution) const;

    OptionSet& m_options;
};

}  // namespace pagimo::sanedsm
