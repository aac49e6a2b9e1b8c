// Reading the selected source's capabilities into the parameter set, each member falling back
// to its own value when the source does not answer.

#include "twain/capability.h"
#include "twain/twain_context.h"
#include "twain/twain_params.h"

namespace pagimo::twain {

namespace {

constexpr double kFallbackScaling = 1.0;
constexpr std::int32_t kFallbackOrientation = TWOR_ROT0;

void readDoubleList(TwainContext& context, TW_UINT16 capability, TDoubleList& list) {
    if (!GetFix32asDouble(context, capability, list)) list.Clear();
}

void readIntegerList(TwainContext& context, TW_UINT16 capability, TIntegerList& list) {
    if (!GetUINT16asInteger(context, capability, list)) list.Clear();
}

void readScaling(TwainContext& context, TW_UINT16 capability, TDoubleList& list) {
    if (GetFix32asDouble(context, capability, list)) return;
    list.Clear();
    list.Add(kFallbackScaling);
}

bool readBoolean(TwainContext& context, TW_UINT16 capability, bool fallback) {
    bool value = false;
    return GetOneBoolean(context, capability, value) ? value : fallback;
}

double readFix32(TwainContext& context, TW_UINT16 capability, double fallback) {
    double value = 0.0;
    return GetOneFIX32asDouble(context, capability, value) ? value : fallback;
}

}  // namespace

void TTwainParams::ReadCapabilities(TwainContext& context) {
    if (!MinimalNegotiation) SetUnitsToInches(context);
    readDoubleList(context, ICAP_XRESOLUTION, m_xResolution);
    readDoubleList(context, ICAP_YRESOLUTION, m_yResolution);
    if (!MinimalNegotiation) {
        readScaling(context, ICAP_XSCALING, m_xScaling);
        readScaling(context, ICAP_YSCALING, m_yScaling);
        readDoubleList(context, ICAP_CONTRAST, m_contrast);
        readDoubleList(context, ICAP_BRIGHTNESS, m_brightness);
        readDoubleList(context, ICAP_THRESHOLD, m_threshold);
        readDoubleList(context, ICAP_ROTATION, m_rotation);
        readIntegerList(context, ICAP_PIXELTYPE, m_pixelType);
        readIntegerList(context, ICAP_BITDEPTH, m_bitDepth);
        readSingleValues(context);
        if (!GetUINT16asInteger(context, ICAP_ORIENTATION, m_orientation)) {
            m_orientation.Clear();
            m_orientation.Add(kFallbackOrientation);
        }
        readIntegerList(context, ICAP_SUPPORTEDSIZES, m_supportedSizes);
        m_progressIndicators = readBoolean(context, CAP_INDICATORS, true);
        if (m_useAcquireFrame) GetAcquireFrame(context, m_acquireFrame);
    }
    clearChangeMasks();
    m_capabilitiesRead = true;
}

void TTwainParams::readSingleValues(TwainContext& context) {
    m_gamma = readFix32(context, ICAP_GAMMA, kDefaultGamma);
    m_physicalHeight = readFix32(context, ICAP_PHYSICALHEIGHT, 0.0);
    m_physicalWidth = readFix32(context, ICAP_PHYSICALWIDTH, 0.0);
    m_feederEnabled = readBoolean(context, CAP_FEEDERENABLED, false);
    m_autoFeed = readBoolean(context, CAP_AUTOFEED, false);
    m_automaticDeskew = readBoolean(context, ICAP_AUTOMATICDESKEW, false);
    m_automaticBorderDetection = readBoolean(context, ICAP_AUTOMATICBORDERDETECTION, false);
    m_autoBright = readBoolean(context, ICAP_AUTOBRIGHT, false);
    m_automaticRotate = readBoolean(context, ICAP_AUTOMATICROTATE, false);
    TW_INT32 discard = 0;
    m_autoDiscardBlankPages = GetOneINT32(context, ICAP_AUTODISCARDBLANKPAGES, discard) ? discard : kLeaveAlone;
    TW_UINT16 filter = 0;
    // Stored as the answer plus one, so that 0 can mean "leave alone".
    m_filter = GetOneUINT16(context, ICAP_FILTER, filter) ? static_cast<std::uint8_t>(filter + 1) : 0;
    m_highlight = readFix32(context, ICAP_HIGHLIGHT, kLeaveAloneLevel);
    m_shadow = readFix32(context, ICAP_SHADOW, kLeaveAloneLevel);
    m_autoScan = readBoolean(context, CAP_AUTOSCAN, false);
    m_deviceOnline = readBoolean(context, CAP_DEVICEONLINE, false);
    TW_INT16 count = 0;
    m_xferCount = GetOneINT16(context, CAP_XFERCOUNT, count) ? count : kLeaveAlone;
    m_feederLoaded = readBoolean(context, CAP_FEEDERLOADED, false);
    m_paperDetectable = readBoolean(context, CAP_PAPERDETECTABLE, false);
    m_duplexEnabled = readBoolean(context, CAP_DUPLEXENABLED, false);
    TW_UINT16 duplex = 0;
    m_duplexSupported = GetOneUINT16(context, CAP_DUPLEX, duplex) && duplex != 0;
}

}  // namespace pagimo::twain
