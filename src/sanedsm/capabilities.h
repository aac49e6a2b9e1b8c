#pragma once
// The capabilities a source answers, each mapped onto the device's SANE options where it has
// them, or kept by the source itself (transfer mechanism, pixel flavor, transfer count...).

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sanedsm/answer.h"
#include "sanedsm/containers.h"
#include "sanedsm/device_mapping.h"
#include "twain/twain_types.h"

namespace pagimo::sanedsm {

// What the source keeps on its own side of the capabilities.
struct SourceSettings {
    twain::TW_INT16 xferCount = -1;
    twain::TW_UINT16 xferMech = twain::TWSX_NATIVE;
    twain::TW_UINT16 pixelFlavor = twain::TWPF_CHOCOLATE;
    twain::TW_UINT16 supportedSize = twain::TWSS_NONE;
    bool indicators = true;
    bool autoScan = false;
    bool autoFeed = true;
    bool feederEnabled = false;
    bool duplexEnabled = false;
    Frame frame;
};

class Capabilities;

// A capability the source answers: the item type and the container a MSG_GET answers with,
// whether it may be set, and how it is read and set.
struct CapabilityDescriptor {
    twain::TW_UINT16 cap;
    twain::TW_UINT16 itemType;
    // An enumeration of one possible value goes out as a one value; TWON_DONTCARE16: as the
    // device's option is constrained (range, list or any value).
    twain::TW_UINT16 container;
    bool readOnly;
    // Kept by the source itself rather than mapped onto a device option; still answered only
    // while the device answers.
    bool bySource;
    // Empty when the device does not support the capability. The item type and the container
    // kind are the descriptor's.
    std::optional<CapabilityValue> (*read)(const Capabilities&);
    // The requested value as a number of the requested item type; null when read-only.
    Outcome (*set)(Capabilities&, double);
};

class Capabilities {
public:
    explicit Capabilities(OptionSet& options);

    // Empty when the source does not support the capability.
    std::optional<CapabilityValue> describe(twain::TW_UINT16 cap) const;
    Outcome set(twain::TW_UINT16 cap, const RequestedValue& value);
    Outcome reset(twain::TW_UINT16 cap);
    // TWQC_ flags of the operations a capability takes.
    twain::TW_INT32 querySupport(twain::TW_UINT16 cap) const;

    const SourceSettings& settings() const { return m_settings; }
    DeviceMapping& device() { return m_device; }
    const DeviceMapping& device() const { return m_device; }

    Outcome setFrame(const Frame& frame);
    Frame defaultFrame() const { return m_defaultFrame; }
    // Resolutions in force (dpi).
    double xResolution() const;
    double yResolution() const;
    // Puts the TWAIN-side choices (scan area) onto the device before a scan, and back to their
    // exact values after it.
    void applyBeforeScan();
    void restoreAfterScan();

    // Every capability a source may answer, CAP_SUPPORTEDCAPS first, in the order that one
    // lists them.
    static std::span<const CapabilityDescriptor> table();

private:
    static const CapabilityDescriptor* descriptor(twain::TW_UINT16 cap);
    std::optional<CapabilityValue> describe(const CapabilityDescriptor& row) const;
    // describe without reading the device's scan area first (the caller has).
    std::optional<CapabilityValue> valueOf(const CapabilityDescriptor& row) const;
    void checkDeviceAnswers() const;
    // Sets a row's value, taken as a number; a device that refuses it answers TWCC_BADVALUE.
    Outcome apply(const CapabilityDescriptor& row, double number);
    std::vector<twain::TW_UINT16> supportedCaps() const;
    Outcome setSize(twain::TW_UINT16 size);

    OptionSet& m_options;
    DeviceMapping m_device;
    SourceSettings m_settings;
    Frame m_defaultFrame;
    std::map<twain::TW_UINT16, twain::TW_UINT32> m_defaults;
};

}  // namespace pagimo::sanedsm
