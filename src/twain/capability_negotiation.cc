// Twain_SetCapabilities: what the application asked for, sent to the opened source in a fixed
// order before it is enabled. A failed step never stops the sequence.

#include "twain/capability.h"
#include "twain/trace.h"
#include "twain/twain_context.h"
#include "twain/twain_params.h"

#include <string_view>

namespace pagimo::twain {

namespace {

constexpr std::int32_t kHighestPixelType = TWPT_RGB;

void label(std::string_view text) { Trace("Twain_SetCapabilities : ", text); }

void sendDoubleListIfChanged(TwainContext& context, TDoubleList& list, TW_UINT16 capability, std::string_view name) {
    if (list.ChangeMask() == 0) return;
    label(name);
    SetDoubleAsFIX32Capability(context, list, capability);
}

void sendIntegerListIfChanged(TwainContext& context, TIntegerList& list, TW_UINT16 capability, std::string_view name) {
    if (list.ChangeMask() == 0) return;
    label(name);
    SetIntegerAsUINT16Capability(context, list, capability);
}

// Booleans that are only ever switched on: false leaves the source's setting alone.
void switchOnIfSet(TwainContext& context, bool value, TW_UINT16 capability, std::string_view name) {
    if (!value) return;
    label(name);
    SetOnBoolCapability(context, true, capability);
}

void sendBoolean(TwainContext& context, bool value, TW_UINT16 capability, std::string_view name) {
    label(name);
    SetOnBoolCapability(context, value, capability);
}

// Pixel flavour "zero is darkest"; a source that keeps white as zero anyway gets its 1-bit
// images inverted after the transfer.
void negotiatePixelFlavor(TwainContext& context) {
    label("ICAP_PIXELFLAVOR");
    SetOneUINT16Capability(context, TWPF_CHOCOLATE, ICAP_PIXELFLAVOR);
    TIntegerList flavor;
    context.Invert1Bit = GetUINT16asInteger(context, ICAP_PIXELFLAVOR, flavor) && flavor.CurrentValue() == TWPF_VANILLA;
}

// Memory transfer only when the source offers it and accepts it; otherwise native.
void negotiateTransferMode(TwainContext& context, bool ok) {
    if (context.Mode == TransferMode::File) return;
    if (context.Mode != TransferMode::Memory || !ok) {
        context.Mode = TransferMode::Native;
        return;
    }
    TIntegerList mechanisms;
    GetUINT16asInteger(context, ICAP_XFERMECH, mechanisms);
    if (mechanisms.IndexOf(TWSX_MEMORY) < 0) {
        context.Mode = TransferMode::Native;
        return;
    }
    label("TWSX_MEMORY - ICAP_XFERMECH");
    if (!SetOneUINT16Capability(context, TWSX_MEMORY, ICAP_XFERMECH)) {
        context.Mode = TransferMode::Native;
        return;
    }
    TIntegerList accepted;
    GetUINT16asInteger(context, ICAP_XFERMECH, accepted);
    if (accepted.CurrentValue() != TWSX_MEMORY) context.Mode = TransferMode::Native;
}

// Steps up to the transfer mode; answers whether pixel type and planar layout were accepted.
bool negotiateImage(TwainContext& context, TTwainParams& params) {
    if (params.PixelType().CurrentValue() > kHighestPixelType) params.PixelType().SetCurrent(kHighestPixelType);
    label("ICAP_PIXELTYPE");
    bool ok = SetIntegerAsUINT16Capability(context, params.PixelType(), ICAP_PIXELTYPE);
    sendIntegerListIfChanged(context, params.BitDepth(), ICAP_BITDEPTH, "ICAP_BITDEPTH");
    label("ICAP_UNITS");
    SetUnitsToInches(context);
    switchOnIfSet(context, params.AutoBright(), ICAP_AUTOBRIGHT, "ICAP_AUTOBRIGHT");
    sendDoubleListIfChanged(context, params.Brightness(), ICAP_BRIGHTNESS, "ICAP_BRIGHTNESS");
    switchOnIfSet(context, params.UndefinedImageSize, ICAP_UNDEFINEDIMAGESIZE, "ICAP_UNDEFINEDIMAGESIZE");
    sendDoubleListIfChanged(context, params.Contrast(), ICAP_CONTRAST, "ICAP_CONTRAST");
    if (params.Filter() != 0) {
        label("ICAP_FILTER");
        SetOneUINT16Capability(context, static_cast<TW_UINT16>(params.Filter() - 1), ICAP_FILTER);
    }
    sendDoubleListIfChanged(context, params.Threshold(), ICAP_THRESHOLD, "ICAP_THRESHOLD");
    sendDoubleListIfChanged(context, params.Rotation(), ICAP_ROTATION, "ICAP_ROTATION");
    negotiatePixelFlavor(context);
    label("ICAP_COMPRESSION");
    SetOneUINT16Capability(context, TWCP_NONE, ICAP_COMPRESSION);
    sendDoubleListIfChanged(context, params.XResolution(), ICAP_XRESOLUTION, "ICAP_XRESOLUTION");
    sendDoubleListIfChanged(context, params.YResolution(), ICAP_YRESOLUTION, "ICAP_YRESOLUTION");
    sendDoubleListIfChanged(context, params.XScaling(), ICAP_XSCALING, "ICAP_XSCALING");
    sendDoubleListIfChanged(context, params.YScaling(), ICAP_YSCALING, "ICAP_YSCALING");
    TIntegerList planarChunky;
    GetUINT16asInteger(context, ICAP_PLANARCHUNKY, planarChunky);
    if (planarChunky.Count() > 0 && ok && params.PixelType().CurrentValue() == TWPT_RGB) {
        label("TWPC_CHUNKY - ICAP_PLANARCHUNKY");
        ok = SetOneUINT16Capability(context, TWPC_CHUNKY, ICAP_PLANARCHUNKY);
    }
    return ok;
}

// Feeder, automatic processing and the remaining steps after the transfer mode.
void negotiateDocumentHandling(TwainContext& context, TTwainParams& params) {
    sendBoolean(context, params.FeederEnabled(), CAP_FEEDERENABLED, "CAP_FEEDERENABLED");
    switchOnIfSet(context, params.AutoFeed(), CAP_AUTOFEED, "CAP_AUTOFEED");
    switchOnIfSet(context, params.AutomaticDeskew(), ICAP_AUTOMATICDESKEW, "ICAP_AUTOMATICDESKEW");
    switchOnIfSet(context, params.AutomaticBorderDetection(), ICAP_AUTOMATICBORDERDETECTION,
                  "ICAP_AUTOMATICBORDERDETECTION");
    switchOnIfSet(context, params.AutomaticRotate(), ICAP_AUTOMATICROTATE, "ICAP_AUTOMATICROTATE");
    if (params.AutoDiscardBlankPages() != kLeaveAlone) {
        label("ICAP_AUTODISCARDBLANKPAGES");
        SetOneINT32Capability(context, params.AutoDiscardBlankPages(), ICAP_AUTODISCARDBLANKPAGES);
    }
    if (params.Highlight() != kLeaveAloneLevel) {
        label("ICAP_HIGHLIGHT");
        SetOneDoubleAsFIX32Capability(context, ICAP_HIGHLIGHT, params.Highlight());
    }
    if (params.Shadow() != kLeaveAloneLevel) {
        label("ICAP_SHADOW");
        SetOneDoubleAsFIX32Capability(context, ICAP_SHADOW, params.Shadow());
    }
    sendBoolean(context, params.AutoScan(), CAP_AUTOSCAN, "CAP_AUTOSCAN");
    if (params.XferCount() != kLeaveAlone) {
        label("CAP_XFERCOUNT");
        SetOneINT16Capability(context, static_cast<TW_INT16>(params.XferCount()), CAP_XFERCOUNT);
    }
    sendIntegerListIfChanged(context, params.SupportedSizes(), ICAP_SUPPORTEDSIZES, "ICAP_SUPPORTEDSIZES");
    sendIntegerListIfChanged(context, params.Orientation(), ICAP_ORIENTATION, "ICAP_ORIENTATION");
    sendBoolean(context, params.ProgressIndicators(), CAP_INDICATORS, "CAP_INDICATORS");
    if (params.DuplexSupported()) sendBoolean(context, params.DuplexEnabled(), CAP_DUPLEXENABLED, "CAP_DUPLEXENABLED");
    if (params.UseAcquireFrame()) {
        label("SETACQUIREFRAME");
        SetAcquireFrame(context, params.AcquireFrame());
    }
}

}  // namespace

bool Twain_SetCapabilities(TwainContext& context, TTwainParams& params) {
    if (params.MinimalNegotiation) {
        context.Mode = TransferMode::File;
    } else {
        const bool ok = negotiateImage(context, params);
        negotiateTransferMode(context, ok);
        negotiateDocumentHandling(context, params);
    }
    Trace("Twain_SetCapabilities : end");
    return true;
}

}  // namespace pagimo::twain
