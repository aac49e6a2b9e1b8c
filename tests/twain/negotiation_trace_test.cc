// The trace of reading a source's capabilities and negotiating with it, line for line, and
// every container the source was sent: the order of the requests and the words of each step
// are what a support engineer reads back.

#include "capability_source.h"
#include "support/temp_dir.h"
#include "twain/capability.h"
#include "twain/global_settings.h"
#include "twain/twain_context.h"
#include "twain/twain_params.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace pagimo::twain {
namespace {

using test::FakeCapabilitySource;

// Gives the slot a FIX32 value occupies in a container, so answers can be stored as the source
// would send them.
TW_UINT32 fixSlot(double value) { return fix32ToSlot(doubleToFix32(value)); }

// Every capability the parameter set reads or sends, answered as a feeder scanner with duplex
// does; the units in centimetres so that they are switched.
void answerEverything(FakeCapabilitySource& source) {
    // X resolution answers 100, 200, 300 with current index 1. Y resolution answers -1, which the
    // readers turn into 300. Supported sizes has current index 2, US letter.
    const std::vector<TW_UINT32> resolutions{fixSlot(100), fixSlot(200), fixSlot(300)};
    source.enumeration(ICAP_UNITS, TWTY_UINT16, {TWUN_INCHES, TWUN_CENTIMETERS}, 1);
    source.enumeration(ICAP_XRESOLUTION, TWTY_FIX32, resolutions, 1);
    source.oneValue(ICAP_YRESOLUTION, TWTY_FIX32, fixSlot(-1));
    source.fix32(ICAP_XSCALING, 1.0);
    source.range(ICAP_CONTRAST, TWTY_FIX32, fixSlot(-1000), fixSlot(1000), fixSlot(1), 0, 0);
    source.range(ICAP_BRIGHTNESS, TWTY_FIX32, fixSlot(-1000), fixSlot(1000), fixSlot(1), 0, 0);
    source.range(ICAP_THRESHOLD, TWTY_FIX32, fixSlot(0), fixSlot(255), fixSlot(1), 0, fixSlot(128));
    source.enumeration(ICAP_PIXELTYPE, TWTY_UINT16, {TWPT_BW, TWPT_GRAY, TWPT_RGB}, 0);
    source.enumeration(ICAP_BITDEPTH, TWTY_UINT16, {1, 8, 24}, 0);
    source.fix32(ICAP_GAMMA, 2.2);
    source.fix32(ICAP_PHYSICALWIDTH, 8.5);
    source.fix32(ICAP_PHYSICALHEIGHT, 14.0);
    // These answer false so that every change to true has something to send; the device and paper
    // states below answer true.
    for (TW_UINT16 cap : {CAP_FEEDERENABLED, CAP_AUTOFEED, ICAP_AUTOMATICDESKEW, ICAP_AUTOMATICBORDERDETECTION,
                          ICAP_AUTOBRIGHT, ICAP_AUTOMATICROTATE, CAP_AUTOSCAN, CAP_DUPLEXENABLED,
                          ICAP_UNDEFINEDIMAGESIZE}) {
        source.oneValue(cap, TWTY_BOOL, 0);
    }
    for (TW_UINT16 cap : {CAP_DEVICEONLINE, CAP_FEEDERLOADED, CAP_PAPERDETECTABLE, CAP_INDICATORS}) {
        source.oneValue(cap, TWTY_BOOL, 1);
    }
    source.oneValue(ICAP_AUTODISCARDBLANKPAGES, TWTY_INT32, static_cast<TW_UINT32>(TWBP_DISABLE));
    source.oneValue(ICAP_FILTER, TWTY_UINT16, 0);
    source.fix32(ICAP_HIGHLIGHT, 255.0);
    source.fix32(ICAP_SHADOW, 0.0);
    source.oneValue(CAP_XFERCOUNT, TWTY_INT16, 0xffff);
    source.oneValue(CAP_DUPLEX, TWTY_UINT16, 1);
    source.enumeration(ICAP_ORIENTATION, TWTY_UINT16, {TWOR_ROT0, TWOR_ROT90}, 0);
    source.enumeration(ICAP_SUPPORTEDSIZES, TWTY_UINT16, {TWSS_NONE, TWSS_A4, TWSS_USLETTER, TWSS_USLEGAL}, 2);
    source.enumeration(ICAP_PIXELFLAVOR, TWTY_UINT16, {TWPF_CHOCOLATE, TWPF_VANILLA}, 0);
    source.enumeration(ICAP_COMPRESSION, TWTY_UINT16, {TWCP_NONE}, 0);
    source.enumeration(ICAP_PLANARCHUNKY, TWTY_UINT16, {TWPC_CHUNKY, TWPC_PLANAR}, 0);
    source.enumeration(ICAP_XFERMECH, TWTY_UINT16, {TWSX_NATIVE, TWSX_MEMORY}, 0);
    source.Layout.Frame = TW_FRAME{doubleToFix32(0.0), doubleToFix32(0.0), doubleToFix32(8.5), doubleToFix32(11.0)};
}

// Asks for every change the negotiation can send.
void changeEverything(TTwainParams& params) {
    params.PixelType().SetCurrent(TWPT_RGB);
    params.BitDepth().SetCurrent(24);
    params.Brightness().SetCurrent(10.0);
    params.Brightness().SetRangeStep(2.0);
    // Adds an item rather than setting the current, so contrast goes out as a list.
    params.Contrast().Add(5.0);
    params.Threshold().SetCurrent(100.0);
    params.Rotation().SetCurrent(90.0);
    params.XResolution().SetCurrent(300.0);
    params.YResolution().SetCurrent(150.0);
    params.XScaling().SetCurrent(2.0);
    params.YScaling().SetCurrent(2.0);
    params.SupportedSizes().SetCurrent(TWSS_USLEGAL);
    params.Orientation().SetCurrent(TWOR_ROT90);
    params.SetAutoBright(true);
    params.UndefinedImageSize = true;
    params.SetFilter(2);
    params.SetFeederEnabled(true);
    params.SetAutoFeed(true);
    params.SetAutomaticDeskew(true);
    params.SetAutomaticBorderDetection(true);
    params.SetAutomaticRotate(true);
    params.SetAutoDiscardBlankPages(TWBP_AUTO);
    params.SetHighlight(250.0);
    params.SetShadow(5.0);
    params.SetAutoScan(true);
    params.SetXferCount(kAllAvailablePages);
    params.SetProgressIndicators(false);
    params.SetDuplexEnabled(true);
    params.SetAcquireFrameBottom(14.0);
}

// arrange runs before the capabilities are read; change runs between that read and the
// negotiation.
struct TraceCase {
    const char* name;  // also the golden file's name
    std::function<void(FakeCapabilitySource&, TTwainParams&)> arrange;
    std::function<void(TTwainParams&)> change;
};

// Lets googletest print a failing case by its name instead of its bytes.
void PrintTo(const TraceCase& c, std::ostream* out) { *out << c.name; }

class NegotiationTrace : public ::testing::TestWithParam<TraceCase> {
protected:
    // params is declared before context, so ManagerCache and params are built before the context
    // takes them. Settings are reset and the trace is sent to a file in the temporary folder, and
    // the destructor resets them again so later tests start clean.
    NegotiationTrace() : params(true), context(params.ManagerCache, &params) {
        source.attach(context);
        GlobalSettings() = TGlobalSettings{};
        GlobalSettings().TraceFileName = m_folder.file("trace.txt");
    }
    ~NegotiationTrace() override { GlobalSettings() = TGlobalSettings{}; }

    // The trace's messages, without the date and time before " : ".
    std::string messages() const {
        // A line without " : " is kept whole. A line like "stamp : Reading" keeps only "Reading",
        // so the golden files hold no timestamps.
        std::istringstream lines(pagimo::testing::readFile(m_folder.file("trace.txt")));
        std::string result;
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(" : ");
            result += (at == std::string::npos ? line : line.substr(at + 3)) + '\n';
        }
        return result;
    }

    // Every MSG_SET the source took, with its whole container.
    std::string sets() const {
        std::ostringstream out;
        // Capability numbers and slots print in hex, for example -0.5 as 8000ffff.
        out << std::hex;
        for (const test::RecordedSet& set : source.sets()) {
            const TContainerValues& v = set.Values;
            out << "MSG_SET " << set.Cap << " container " << v.ConType << " type " << v.ItemType << " items";
            for (TW_UINT32 item : v.Items) out << ' ' << item;
            out << " indexes " << v.CurrentIndex << ' ' << v.DefaultIndex << " range " << v.MinValue << ' '
                << v.MaxValue << ' ' << v.StepSize << ' ' << v.DefaultValue << " value " << v.CurrentValue << '\n';
        }
        for (const TW_IMAGELAYOUT& layout : source.layoutSets) {
            const TW_FRAME& f = layout.Frame;
            // Layout edges print as plain decimals, such as 14.
            out << std::dec << "MSG_SET layout " << fix32ToDouble(f.Left) << ' ' << fix32ToDouble(f.Top) << ' '
                << fix32ToDouble(f.Right) << ' ' << fix32ToDouble(f.Bottom) << '\n';
        }
        return out.str();
    }

    pagimo::testing::TempDir m_folder;
    FakeCapabilitySource source;
    TTwainParams params;
    TwainContext context;
};

// The order matters: a successful read replaces the lists, so changes made before ReadCapabilities
// would be lost. The output is the trace lines followed by every container set, compared in one
// piece.
TEST_P(NegotiationTrace, ReadThenNegotiateTracesTheSameSteps) {
    const TraceCase& c = GetParam();
    c.arrange(source, params);
    params.ReadCapabilities(context);
    c.change(params);
    context.Mode = TransferMode::Memory;
    Twain_SetCapabilities(context, params);
    // The source folder named at run time wins over the one the build saw (a moved checkout).
    const char* named = std::getenv("PAGIMO_SOURCE_DIR");
    const char* root = named != nullptr && *named != '\0' ? named : PAGIMO_TEST_SOURCE_DIR;
    // Each case reads the golden file tests/twain/golden/<name>.trace under the chosen root.
    const std::string golden = pagimo::testing::readFile(std::string(root) + "/tests/twain/golden/" + c.name + ".trace");
    EXPECT_EQ(messages() + sets(), golden);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, NegotiationTrace,
    ::testing::Values(
        TraceCase{"every_capability_changed",
                  [](FakeCapabilitySource& source, TTwainParams& params) {
                      answerEverything(source);
                      // Only this case turns the acquire frame on.
                      params.SetUseAcquireFrame(true);
                  },
                  changeEverything},
        // Nothing answered: every member falls back, and only what is always sent is tried.
        TraceCase{"silent_source", [](FakeCapabilitySource&, TTwainParams&) {}, [](TTwainParams&) {}},
        TraceCase{"minimal_negotiation",
                  [](FakeCapabilitySource& source, TTwainParams& params) {
                      answerEverything(source);
                      // Same answers and changes as the first case, but with MinimalNegotiation
                      // set and the acquire frame left off.
                      params.MinimalNegotiation = true;
                  },
                  changeEverything}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagimo::twain
