/*
 * Answers capability calls by looking up a row of the static table and calling that row's read or
 * set function. Requested values arrive at set functions as doubles, and answers are stamped with
 * the row's item type and container. The constructor snapshots each answering row's current value
 * as its default, along with the starting scan frame, and reset later puts these back. Rows the
 * source keeps itself are answered only after the device's scan area has been read, so a silent
 * device fails them like the mapped rows. The TWAIN frame reaches the device only around a scan,
 * through applyBeforeScan and restoreAfterScan.
 */
#include "sanedsm/capabilities.h"

#include <algorithm>
#include <cmath>

#include "sanedsm/sane_session.h"

namespace pagimo::sanedsm {

using namespace twain;

// The frame comes from the device when it has geometry, otherwise it is an empty Frame. m_defaults
// is still empty while the loop runs, so valueOf's defaultValue plays no part; only each row's
// current value is stored. Rows that do not answer at construction get no entry.
Capabilities::Capabilities(OptionSet& options) : m_options(options), m_device(options) {
    m_settings.frame = m_device.hasGeometry() ? m_device.currentFrame() : Frame{};
    m_defaultFrame = m_settings.frame;
    checkDeviceAnswers();
    // The supported list's current value is 0 whatever the list, so it needs no default kept.
    for (const CapabilityDescriptor& row : table())
        if (row.cap != CAP_SUPPORTEDCAPS)
            if (std::optional<CapabilityValue> v = valueOf(row))
                m_defaults[row.cap] = v->current;
}

// Linear search over the table; an unknown cap gives null.
const CapabilityDescriptor* Capabilities::descriptor(TW_UINT16 cap) {
    for (const CapabilityDescriptor& row : table())
        if (row.cap == cap)
            return &row;
    return nullptr;
}

// The scan area is read once at the top. The rows are then read through valueOf, so there is no
// further read per row. CAP_SUPPORTEDCAPS leads, and the other rows follow in table order when
// their read answers.
std::vector<TW_UINT16> Capabilities::supportedCaps() const {
    checkDeviceAnswers();
    std::vector<TW_UINT16> caps{CAP_SUPPORTEDCAPS};
    for (const CapabilityDescriptor& row : table())
        if (row.cap != CAP_SUPPORTEDCAPS && valueOf(row))
            caps.push_back(row.cap);
    return caps;
}

// A value the source keeps is given only while the device answers, so that a device gone silent
// (or holding a broken resolution) fails these as it fails the mapped ones: the scan area is read
// first, once for each call that answers such values.
void Capabilities::checkDeviceAnswers() const { m_device.maxFrame(); }

// Rows the source keeps may never touch the device in their read, so the scan area is read here
// for them. Mapped rows reach the device's options through their own read.
std::optional<CapabilityValue> Capabilities::describe(const CapabilityDescriptor& row) const {
    if (row.bySource)
        checkDeviceAnswers();
    return valueOf(row);
}

// A row with no stored default, such as one that did not answer at construction, reports its
// current value as its default.
std::optional<CapabilityValue> Capabilities::valueOf(const CapabilityDescriptor& row) const {
    std::optional<CapabilityValue> v = row.read(*this);
    if (!v)
        return v;
    v->itemType = row.itemType;
    v->isArray = row.container == TWON_ARRAY;
    const auto d = m_defaults.find(row.cap);
    v->defaultValue = d != m_defaults.end() ? d->second : v->current;
    return v;
}

std::optional<CapabilityValue> Capabilities::describe(TW_UINT16 cap) const {
    const CapabilityDescriptor* row = descriptor(cap);
    return row ? describe(*row) : std::nullopt;
}

// Unknown or unanswered caps give 0. Read-only rows get only the three get flags; settable rows
// also get set and reset.
TW_INT32 Capabilities::querySupport(TW_UINT16 cap) const {
    const CapabilityDescriptor* row = descriptor(cap);
    if (!row || !describe(*row))
        return 0;
    TW_INT32 flags = TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT;
    if (!row->readOnly)
        flags |= TWQC_SET | TWQC_RESET;
    return flags;
}

// Unsupported is reported before read-only. The request's slot is turned into a number by its own
// item type, not the row's.
Outcome Capabilities::set(TW_UINT16 cap, const RequestedValue& value) {
    const CapabilityDescriptor* row = descriptor(cap);
    if (!row || !describe(*row))
        return failure(TWCC_CAPUNSUPPORTED);
    if (row->readOnly)
        return failure(TWCC_CAPBADOPERATION);
    return apply(*row, slotAsNumber(value.itemType, value.slot));
}

// Non-finite numbers are refused here because NaN passes range tests written as v < low || v >
// high. A SaneError from the device becomes TWCC_BADVALUE; any other exception goes on to the
// caller.
Outcome Capabilities::apply(const CapabilityDescriptor& row, double number) {
    if (!std::isfinite(number))
        return failure(TWCC_BADVALUE);
    try {
        return row.set(*this, number);
    } catch (const SaneError&) {
        return failure(TWCC_BADVALUE);
    }
}

// ICAP_SUPPORTEDSIZES restores the frame snapshot itself. Going through setSize(TWSS_NONE) would
// widen the frame to the device's whole area, even if the starting frame was smaller. For other
// rows, a CHECKSTATUS from putting back the default is reported as plain success.
Outcome Capabilities::reset(TW_UINT16 cap) {
    const CapabilityDescriptor* row = descriptor(cap);
    const std::optional<CapabilityValue> v = row ? describe(*row) : std::nullopt;
    if (!v)
        return failure(TWCC_CAPUNSUPPORTED);
    if (row->readOnly)
        return failure(TWCC_CAPBADOPERATION);
    if (cap == ICAP_SUPPORTEDSIZES) {
        m_settings.supportedSize = TWSS_NONE;
        m_settings.frame = m_defaultFrame;
        return {};
    }
    const Outcome outcome = apply(*row, slotAsNumber(v->itemType, v->defaultValue));
    return outcome.rc == TWRC_CHECKSTATUS ? Outcome{} : outcome;
}

// maxFrame is read before the geometry test, so a silent device fails here as elsewhere. Example:
// frame 0..9 by 0..11 against a 0..8.5 by 0..11.7 area clips to 0..8.5 by 0..11 and answers
// CHECKSTATUS. A frame wholly outside the area clips to empty and fails.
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

// An option with no number gives 0 dpi.
double Capabilities::xResolution() const { return m_options.number(m_device.xResolutionOption()).value_or(0); }
double Capabilities::yResolution() const { return m_options.number(m_device.yResolutionOption()).value_or(0); }

// Without geometry, nothing is sent to the device. The final argument to applyFrame is the only
// difference between this call and restoreAfterScan.
void Capabilities::applyBeforeScan() {
    if (m_device.hasGeometry())
        m_device.applyFrame(m_settings.frame, xResolution(), yResolution(), true);
}

void Capabilities::restoreAfterScan() {
    if (m_device.hasGeometry())
        m_device.applyFrame(m_settings.frame, xResolution(), yResolution(), false);
}

}  // namespace pagimo::sanedsm
