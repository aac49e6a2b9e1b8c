/*
 * Tests the capability read of TTwainParams and the Twain_SetCapabilities negotiation against
 * FakeCapabilitySource, an in-process source answering from a table. The fixture attaches the fake
 * to a context at source-open state and loads scanner-like answers. Each test optionally reshapes
 * an answer, reads, changes values, then negotiates with memory transfer requested. It checks the
 * decoded MSG_SET list, change masks, fallback values, the transfer mode the context ends in, and
 * the 1-bit inversion flag.
 */
#include "capability_source.h"
#include "twain/capability.h"
#include "twain/dsm_loader.h"
#include "twain/twain_context.h"
#include "twain/twain_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace pagimo::twain {
namespace {

using test::FakeCapabilitySource;

// Turns a double into the 32-bit slot that a FIX32 item occupies in a container. Expected values
// can then be compared directly with the recorded CurrentValue of each set.
TW_UINT32 fixSlot(double value) { return fix32ToSlot(doubleToFix32(value)); }

// A flatbed with a feeder and duplex, answering as a typical source does.
void answerLikeAScanner(FakeCapabilitySource& source) {
    // The current index 2 of both resolution enumerations makes 200 the source's current
    // resolution.
    const std::vector<TW_UINT32> resolutions{fixSlot(100), fixSlot(150), fixSlot(200), fixSlot(300), fixSlot(600)};
    // The current index 0 is inches, so the read has no reason to send a units change.
    source.enumeration(ICAP_UNITS, TWTY_UINT16, {TWUN_INCHES, TWUN_CENTIMETERS}, 0);
    source.enumeration(ICAP_XRESOLUTION, TWTY_FIX32, resolutions, 2);
    source.enumeration(ICAP_YRESOLUTION, TWTY_FIX32, resolutions, 2);
    source.fix32(ICAP_XSCALING, 1.0);
    source.fix32(ICAP_YSCALING, 1.0);
    source.range(ICAP_CONTRAST, TWTY_FIX32, fixSlot(-1000), fixSlot(1000), fixSlot(1), 0, 0);
    source.range(ICAP_BRIGHTNESS, TWTY_FIX32, fixSlot(-1000), fixSlot(1000), fixSlot(1), 0, 0);
    source.enumeration(ICAP_PIXELTYPE, TWTY_UINT16, {TWPT_BW, TWPT_GRAY, TWPT_RGB}, 0);
    source.enumeration(ICAP_BITDEPTH, TWTY_UINT16, {1, 8, 24}, 0);
    source.fix32(ICAP_GAMMA, 2.2);
    source.fix32(ICAP_PHYSICALWIDTH, 8.5);
    source.fix32(ICAP_PHYSICALHEIGHT, 14.0);
    // These booleans are answered as off, and the next loop's booleans as on.
    for (TW_UINT16 cap : {CAP_FEEDERENABLED, CAP_AUTOFEED, ICAP_AUTOMATICBORDERDETECTION, ICAP_AUTOMATICROTATE,
                          CAP_AUTOSCAN, CAP_DUPLEXENABLED, ICAP_UNDEFINEDIMAGESIZE}) {
        source.oneValue(cap, TWTY_BOOL, 0);
    }
    for (TW_UINT16 cap : {CAP_DEVICEONLINE, CAP_FEEDERLOADED, CAP_PAPERDETECTABLE, CAP_INDICATORS}) {
        source.oneValue(cap, TWTY_BOOL, 1);
    }
    // This value is cast to fit the 32-bit slot.
    source.oneValue(ICAP_AUTODISCARDBLANKPAGES, TWTY_INT32, static_cast<TW_UINT32>(TWBP_DISABLE));
    // As an INT16, 0xffff is read back as -1.
    source.oneValue(CAP_XFERCOUNT, TWTY_INT16, 0xffff);
    source.oneValue(CAP_DUPLEX, TWTY_UINT16, 1);
    source.enumeration(ICAP_ORIENTATION, TWTY_UINT16, {TWOR_ROT0, TWOR_ROT90, TWOR_ROT180, TWOR_ROT270}, 0);
    // The current index 2 selects US letter.
    source.enumeration(ICAP_SUPPORTEDSIZES, TWTY_UINT16, {TWSS_NONE, TWSS_A4, TWSS_USLETTER, TWSS_USLEGAL}, 2);
    source.enumeration(ICAP_PIXELFLAVOR, TWTY_UINT16, {TWPF_CHOCOLATE, TWPF_VANILLA}, 0);
    source.enumeration(ICAP_COMPRESSION, TWTY_UINT16, {TWCP_NONE}, 0);
    source.enumeration(ICAP_PLANARCHUNKY, TWTY_UINT16, {TWPC_CHUNKY, TWPC_PLANAR}, 0);
    source.enumeration(ICAP_XFERMECH, TWTY_UINT16, {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY}, 0);
}

// Members are built in declaration order: the source first, so it becomes the fake that answers,
// then params, whose manager cache and address the context constructor takes. The fake is attached
// only after all three exist.
class NegotiationTest : public testing::Test {
protected:
    NegotiationTest() : params(true), context(params.ManagerCache, &params) {
        source.attach(context);
        answerLikeAScanner(source);
    }

    // Reads the source, then negotiates with memory transfer asked for.
    void negotiate() {
        // Clearing the recorded sets leaves only this negotiation's sets, because the read itself
        // may send units. Mode is set to memory as the request, and the tests then check what mode
        // the context ends up in.
        source.clearSets();
        context.Mode = TransferMode::Memory;
        EXPECT_TRUE(Twain_SetCapabilities(context, params));
    }

    // (capability, container type, item type, value) of every MSG_SET.
    std::vector<std::tuple<TW_UINT16, TW_UINT16, TW_UINT16, TW_UINT32>> sent() const {
        std::vector<std::tuple<TW_UINT16, TW_UINT16, TW_UINT16, TW_UINT32>> result;
        for (const auto& set : source.sets()) {
            result.emplace_back(set.Cap, set.Values.ConType, set.Values.ItemType, set.Values.CurrentValue);
        }
        return result;
    }

    FakeCapabilitySource source;
    TTwainParams params;
    TwainContext context;
};

// The read must leave every value list with a zero change mask, so only later edits count as
// changes.
TEST_F(NegotiationTest, ReadingTheSourceFillsEveryMemberAndClearsTheMasks) {
    params.ReadCapabilities(context);
    EXPECT_TRUE(params.CapabilitiesRead());
    EXPECT_TRUE(source.sets().empty());  // already in inches
    EXPECT_EQ(params.XResolution().Count(), 5);
    EXPECT_EQ(params.XResolution().CurrentValue(), 200.0);
    EXPECT_EQ(params.Brightness().RangeMax(), 1000.0);
    EXPECT_EQ(params.SupportedSizes().CurrentValue(), TWSS_USLETTER);
    EXPECT_NEAR(params.Gamma(), 2.2, 1.0 / 65536);
    EXPECT_EQ(params.PhysicalHeight(), 14.0);
    EXPECT_FALSE(params.FeederEnabled());  // the source's answer wins over the reset value
    EXPECT_TRUE(params.FeederLoaded());
    EXPECT_TRUE(params.DuplexSupported());
    EXPECT_TRUE(params.DeviceOnline());
    EXPECT_EQ(params.XferCount(), -1);
    EXPECT_EQ(params.AutoDiscardBlankPages(), TWBP_DISABLE);
    EXPECT_EQ(params.Filter(), 0);         // not answered
    EXPECT_EQ(params.Highlight(), -1.0);   // not answered
    EXPECT_EQ(params.Threshold().Count(), 0);
    for (TValueList* list : std::initializer_list<TValueList*>{
             &params.XResolution(), &params.YResolution(), &params.XScaling(), &params.YScaling(),
             &params.PixelType(), &params.BitDepth(), &params.Orientation(), &params.Contrast(),
             &params.Brightness(), &params.SupportedSizes(), &params.Threshold(), &params.Rotation()}) {
        EXPECT_EQ(list->ChangeMask(), 0);
    }
}

// Setting a new current value marks kCurrentChanged, but setting the same value again after the
// mask is cleared does not. After the source is re-read with 300 as its only and current item,
// setting 300 is again no change.
TEST_F(NegotiationTest, CurrentValueChangeMaskAfterTheRead) {
    params.ReadCapabilities(context);
    params.XResolution().SetCurrent(300.0);
    EXPECT_EQ(params.XResolution().ChangeMask(), kCurrentChanged);
    params.XResolution().SetChangeMask(0);
    params.XResolution().SetCurrent(300.0);
    EXPECT_EQ(params.XResolution().ChangeMask(), 0);
    source.enumeration(ICAP_YRESOLUTION, TWTY_FIX32, {fixSlot(300)}, 0);
    params.ReadCapabilities(context);
    params.YResolution().SetCurrent(300.0);
    EXPECT_EQ(params.YResolution().ChangeMask(), 0);
}

// Constructing a second fake makes it the one the entry point answers, so the fixture's source
// goes silent. The filter set to 3 before the read is reset to 0, and the other members fall back
// to the values asserted below.
TEST_F(NegotiationTest, FallbacksWhenTheSourceDoesNotAnswer) {
    FakeCapabilitySource silent;  // answers nothing
    silent.attach(context);
    params.SetFilter(3);
    params.ReadCapabilities(context);
    EXPECT_EQ(params.XScaling().Count(), 1);
    EXPECT_EQ(params.XScaling().Item(0), 1.0);
    EXPECT_EQ(params.Orientation().Count(), 1);
    EXPECT_EQ(params.Orientation().Item(0), 0);
    EXPECT_EQ(params.PixelType().Count(), 0);
    EXPECT_NEAR(params.Gamma(), 2.2, 1e-12);
    EXPECT_TRUE(params.ProgressIndicators());
    EXPECT_FALSE(params.FeederEnabled());
    EXPECT_EQ(params.Filter(), 0);
    EXPECT_EQ(params.XferCount(), -2);
    EXPECT_EQ(params.Shadow(), -1.0);
}

// Pins both the order and the container form of every set. Automatic rotate is left off and is
// never sent. TWBP_AUTO travels as 0xffffffff in an INT32, and kAllAvailablePages travels as
// 0xffff in an INT16. Chunky is requested because the pixel type is RGB. Inversion stays off
// because the source's current flavour is chocolate.
TEST_F(NegotiationTest, ScanCommandSettingsSendExactlyThisList) {
    params.ReadCapabilities(context);
    params.PixelType().SetCurrent(TWPT_RGB);
    params.XResolution().SetCurrent(300.0);
    params.YResolution().SetCurrent(300.0);
    params.SupportedSizes().SetCurrent(TWSS_USLEGAL);
    params.SetFeederEnabled(true);
    params.SetAutoScan(true);
    params.SetProgressIndicators(false);
    params.UndefinedImageSize = true;
    params.SetAutoFeed(true);
    params.SetAutomaticBorderDetection(true);
    params.SetAutomaticRotate(false);
    params.SetAutoDiscardBlankPages(TWBP_AUTO);
    params.SetXferCount(kAllAvailablePages);
    params.SetDuplexEnabled(true);
    negotiate();
    using S = std::tuple<TW_UINT16, TW_UINT16, TW_UINT16, TW_UINT32>;
    const std::vector<S> expected{
        S{ICAP_PIXELTYPE, TWON_ONEVALUE, TWTY_UINT16, TWPT_RGB},
        S{ICAP_UNDEFINEDIMAGESIZE, TWON_ONEVALUE, TWTY_BOOL, 1},
        S{ICAP_PIXELFLAVOR, TWON_ONEVALUE, TWTY_UINT16, TWPF_CHOCOLATE},
        S{ICAP_COMPRESSION, TWON_ONEVALUE, TWTY_UINT16, TWCP_NONE},
        S{ICAP_XRESOLUTION, TWON_ONEVALUE, TWTY_FIX32, fixSlot(300)},
        S{ICAP_YRESOLUTION, TWON_ONEVALUE, TWTY_FIX32, fixSlot(300)},
        S{ICAP_PLANARCHUNKY, TWON_ONEVALUE, TWTY_UINT16, TWPC_CHUNKY},
        S{ICAP_XFERMECH, TWON_ONEVALUE, TWTY_UINT16, TWSX_MEMORY},
        S{CAP_FEEDERENABLED, TWON_ONEVALUE, TWTY_BOOL, 1},
        S{CAP_AUTOFEED, TWON_ONEVALUE, TWTY_BOOL, 1},
        S{ICAP_AUTOMATICBORDERDETECTION, TWON_ONEVALUE, TWTY_BOOL, 1},
        S{ICAP_AUTODISCARDBLANKPAGES, TWON_ONEVALUE, TWTY_INT32, 0xffffffff},
        S{CAP_AUTOSCAN, TWON_ONEVALUE, TWTY_BOOL, 1},
        S{CAP_XFERCOUNT, TWON_ONEVALUE, TWTY_INT16, 0xffff},
        S{ICAP_SUPPORTEDSIZES, TWON_ONEVALUE, TWTY_UINT16, TWSS_USLEGAL},
        S{CAP_INDICATORS, TWON_ONEVALUE, TWTY_BOOL, 0},
        S{CAP_DUPLEXENABLED, TWON_ONEVALUE, TWTY_BOOL, 1},
    };
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(context.Mode, TransferMode::Memory);
    EXPECT_FALSE(context.Invert1Bit);
}

// Values equal to the source's current values are not sent, and booleans left off are not sent.
TEST_F(NegotiationTest, UnchangedValuesAndSwitchedOffBooleansAreNotSent) {
    params.ReadCapabilities(context);
    params.PixelType().SetCurrent(TWPT_BW);  // what the source already reports
    params.XResolution().SetCurrent(200.0);
    negotiate();
    for (TW_UINT16 cap : source.setCaps()) {
        EXPECT_NE(cap, ICAP_PIXELTYPE);
        EXPECT_NE(cap, ICAP_XRESOLUTION);
        EXPECT_NE(cap, CAP_AUTOFEED);
        EXPECT_NE(cap, ICAP_UNDEFINEDIMAGESIZE);
        EXPECT_NE(cap, ICAP_AUTODISCARDBLANKPAGES);
        EXPECT_NE(cap, ICAP_PLANARCHUNKY);  // black and white is not colour
    }
}

// CMYK is lowered to RGB in params too, and RGB is the first set sent.
TEST_F(NegotiationTest, PixelTypeAboveRgbIsLoweredToRgb) {
    params.ReadCapabilities(context);
    params.PixelType().SetCurrent(TWPT_CMYK);
    negotiate();
    EXPECT_EQ(params.PixelType().CurrentValue(), TWPT_RGB);
    ASSERT_FALSE(source.sets().empty());
    EXPECT_EQ(sent().front(), std::make_tuple(ICAP_PIXELTYPE, TWON_ONEVALUE, TWTY_UINT16, TW_UINT32{TWPT_RGB}));
}

// For grey no chunky request is sent, but the transfer mechanism is still set once and memory
// transfer is kept.
TEST_F(NegotiationTest, GreyIsSentWithoutTheChunkyRequestAndStaysOnMemoryTransfer) {
    params.ReadCapabilities(context);
    params.PixelType().SetCurrent(TWPT_GRAY);
    negotiate();
    const std::vector<TW_UINT16> caps = source.setCaps();
    EXPECT_EQ(std::count(caps.begin(), caps.end(), ICAP_PLANARCHUNKY), 0);
    EXPECT_EQ(std::count(caps.begin(), caps.end(), ICAP_XFERMECH), 1);
    EXPECT_EQ(context.Mode, TransferMode::Memory);
}

// Memory is missing from the source's mechanism list, so no mechanism set is sent and the native
// mode is used instead of the memory that was requested.
TEST_F(NegotiationTest, SourceWithoutMemoryTransferIsUsedNatively) {
    source.enumeration(ICAP_XFERMECH, TWTY_UINT16, {TWSX_NATIVE, TWSX_FILE}, 0);
    params.ReadCapabilities(context);
    negotiate();
    const std::vector<TW_UINT16> caps = source.setCaps();
    EXPECT_EQ(std::count(caps.begin(), caps.end(), ICAP_XFERMECH), 0);
    EXPECT_EQ(context.Mode, TransferMode::Native);
}

// A refused pixel type set makes the negotiation fall back to native transfer.
TEST_F(NegotiationTest, RefusedPixelTypeFallsBackToNativeTransfer) {
    source.rejectSets(ICAP_PIXELTYPE);
    params.ReadCapabilities(context);
    params.PixelType().SetCurrent(TWPT_RGB);
    negotiate();
    EXPECT_EQ(context.Mode, TransferMode::Native);
}

// A refused mechanism set leaves the context on native transfer.
TEST_F(NegotiationTest, MemoryTransferNotTakenOverFallsBackToNative) {
    source.rejectSets(ICAP_XFERMECH);
    params.ReadCapabilities(context);
    negotiate();
    EXPECT_EQ(context.Mode, TransferMode::Native);
}

// A source whose only flavour is vanilla gets Invert1Bit, since its 1-bit data is to be flipped.
TEST_F(NegotiationTest, SourceKeepingWhiteAsZeroIsMarkedForInversion) {
    source.enumeration(ICAP_PIXELFLAVOR, TWTY_UINT16, {TWPF_VANILLA}, 0);
    params.ReadCapabilities(context);
    negotiate();
    EXPECT_TRUE(context.Invert1Bit);
}

// Here the current units are centimetres, index 1, so the read itself sends inches as its last
// set. The fake moves its enumeration current to inches, so negotiation finds nothing to change.
TEST_F(NegotiationTest, SourceInCentimetresIsSwitchedToInches) {
    source.enumeration(ICAP_UNITS, TWTY_UINT16, {TWUN_INCHES, TWUN_CENTIMETERS}, 1);
    params.ReadCapabilities(context);
    ASSERT_FALSE(source.sets().empty());
    EXPECT_EQ(sent().back(), std::make_tuple(ICAP_UNITS, TWON_ONEVALUE, TWTY_UINT16, TW_UINT32{TWUN_INCHES}));
    negotiate();  // the source now answers inches
    const std::vector<TW_UINT16> caps = source.setCaps();
    EXPECT_EQ(std::count(caps.begin(), caps.end(), ICAP_UNITS), 0);
}

// Reads the frame from the layout answer and the filter, highlight and auto-bright answers, then
// changes them. The frame change reaches the source as exactly one layout set with a bottom of 14.
TEST_F(NegotiationTest, OtherOptionsAndTheAcquireFrame) {
    params.SetUseAcquireFrame(true);
    source.oneValue(ICAP_FILTER, TWTY_UINT16, 0);
    source.oneValue(ICAP_AUTOBRIGHT, TWTY_BOOL, 0);
    source.fix32(ICAP_HIGHLIGHT, 255.0);
    source.Layout.Frame = TW_FRAME{doubleToFix32(0.0), doubleToFix32(0.0), doubleToFix32(8.5), doubleToFix32(11.0)};
    params.ReadCapabilities(context);
    EXPECT_EQ(params.AcquireFrameRight(), 8.5);
    EXPECT_EQ(params.Filter(), 1);
    EXPECT_EQ(params.Highlight(), 255.0);
    params.Brightness().SetCurrent(10.0);
    params.SetFilter(2);
    params.SetHighlight(250.0);
    params.SetAutoBright(true);
    params.SetAcquireFrameBottom(14.0);
    negotiate();
    const auto list = sent();
    auto has = [&](TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value) {
        return std::find(list.begin(), list.end(), std::make_tuple(cap, TW_UINT16{TWON_ONEVALUE}, itemType, value)) !=
               list.end();
    };
    EXPECT_TRUE(has(ICAP_BRIGHTNESS, TWTY_FIX32, fixSlot(10.0)));
    EXPECT_TRUE(has(ICAP_FILTER, TWTY_UINT16, 1));  // stored as the TWAIN value plus one
    EXPECT_TRUE(has(ICAP_AUTOBRIGHT, TWTY_BOOL, 1));
    EXPECT_TRUE(has(ICAP_HIGHLIGHT, TWTY_FIX32, fixSlot(250.0)));
    ASSERT_EQ(source.layoutSets.size(), 1u);
    EXPECT_EQ(fix32ToDouble(source.layoutSets[0].Frame.Bottom), 14.0);
}

// Clearing the recorded gets ensures that an empty list proves the negotiation itself asked the
// source nothing. With minimal negotiation, nothing is sent either, and file transfer is chosen.
TEST_F(NegotiationTest, MinimalNegotiationSendsNothingAndUsesFileTransfer) {
    params.MinimalNegotiation = true;
    params.ReadCapabilities(context);
    source.gets.clear();
    negotiate();
    EXPECT_TRUE(source.sets().empty());
    EXPECT_TRUE(source.gets.empty());
    EXPECT_EQ(context.Mode, TransferMode::File);
}

}  // namespace
}  // namespace pagimo::twain
