/*
 * Tests the TWAIN parameter set and its source-name helpers at three levels. Pure matching
 * functions are called directly with built TW_IDENTITY values. A fixture points PAGIMO_TWAIN_DSM
 * at a library that cannot load, to pin down defaults, reset and failed reads without a manager.
 * The remaining tests load the scripted manager through the real loader and check source listing,
 * the default source, selection, short capability blocks and the order in which an acquisition's
 * negotiation sends capability sets.
 */
#include "twain/twain_params.h"

#include "scripted_dsm_fixture.h"
#include "twain/capability.h"
#include "twain/twain_context.h"
#include "twain/twain_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pagimo::twain {
namespace {

// Copies at most the field size minus one bytes into a zeroed identity, so ProductName always
// keeps a terminating zero and longer names are cut.
TW_IDENTITY identityNamed(const std::string& name) {
    TW_IDENTITY identity{};
    std::memcpy(identity.ProductName, name.data(), std::min(name.size(), sizeof(identity.ProductName) - 1));
    return identity;
}

std::vector<TW_IDENTITY> sourcesNamed(const std::vector<std::string>& names) {
    std::vector<TW_IDENTITY> sources;
    for (const std::string& name : names) sources.push_back(identityNamed(name));
    return sources;
}

struct SelectCase {
    const char* name;
    std::int32_t expected;
};

// Matching first looks for an exact, case-insensitive match, then the longest common prefix, with
// ties going to the lower index. For example, "ACME Scan Professional" shares 13 characters with
// "ACME Scan Pro" but only 9 with "ACME Scan", and "Alpha T" shares 7 with "Alpha Two" against 6
// with "Alpha One". An empty name or no shared prefix gives -1.
TEST(SelectSourceTest, ExactPassThenLongestCommonPrefix) {
    const auto sources = sourcesNamed({"ACME Scan", "ACME Scan Pro", " Flatbed ", "Alpha One", "Alpha Two"});
    const SelectCase cases[] = {
        {"ACME SCAN", 0},           // exact, whatever the case
        {"acme scan pro ", 1},      // the given name is not trimmed: the longer prefix wins
        {"acme scan pro", 1},
        {"ACME Scan Professional", 1},
        {"acme", 0},                // a tie goes to the first
        {"flatbed", 2},             // product names are trimmed
        {"Alpha", 3},
        {"Alpha Two", 4},
        {"Alpha T", 4},
        {"", -1},
        {"Zeta", -1},
    };
    // The name is streamed into the failure message so that a failing case can be told apart.
    for (const SelectCase& c : cases) EXPECT_EQ(MatchSourceName(sources, c.name), c.expected) << '"' << c.name << '"';
    EXPECT_EQ(MatchSourceName({}, "ACME"), -1);
}

TEST(SelectSourceTest, ProductNameStopsAtTheFieldEnd) {
    TW_IDENTITY identity{};
    std::memset(identity.ProductName, 'X', sizeof(identity.ProductName));  // no terminating zero
    // With no zero in the field, the whole field becomes the name and nothing is read beyond it.
    EXPECT_EQ(ProductNameOf(identity), std::string(sizeof(identity.ProductName), 'X'));
    EXPECT_EQ(ProductNameOf(identityNamed("Scanner")), "Scanner");
}

// No source manager library at the configured path.
class NoManagerTest : public ::testing::Test {
protected:
    // The environment is process-wide, so the previous value is saved here and restored in
    // TearDown.
    void SetUp() override {
        const char* old = std::getenv("PAGIMO_TWAIN_DSM");
        m_hadOld = old != nullptr;
        if (m_hadOld) m_old = old;
        setenv("PAGIMO_TWAIN_DSM", "/nonexistent/pagimo/libno_manager.so", 1);
    }
    void TearDown() override {
        if (m_hadOld) {
            setenv("PAGIMO_TWAIN_DSM", m_old.c_str(), 1);
        } else {
            unsetenv("PAGIMO_TWAIN_DSM");
        }
    }

private:
    bool m_hadOld = false;
    std::string m_old;
};

// The read fails but is still marked as done, so it is not tried again. Values set earlier are
// left as they were, lists stay empty, and capability queries answer false.
TEST_F(NoManagerTest, FailedCapabilityReadLeavesMembersAndIsNotRetried) {
    TTwainParams params(false);
    params.SetGamma(1.0);
    params.SetXferCount(5);
    EXPECT_FALSE(params.ReadSourceCapabilities());
    EXPECT_TRUE(params.CapabilitiesRead());
    EXPECT_EQ(params.Gamma(), 1.0);
    EXPECT_EQ(params.XferCount(), 5);
    EXPECT_EQ(params.PixelType().Count(), 0);
    EXPECT_FALSE(params.SupportsCapability(CAP_AUTOFEED));
}

// After the read and the reselection of index 0 the hook has fired once in total. Moving to index
// 1 fires it again and repeats the read, which fails again without a manager.
TEST_F(NoManagerTest, SelectingAnotherIndexSwitchesToTwainAndReadsAgain) {
    TTwainParams params;
    int switches = 0;
    params.OnSelectTwain = [&] { ++switches; };
    params.ReadSourceCapabilities();
    params.SetSelectedSourceIndex(0);  // the same index: nothing read
    EXPECT_EQ(switches, 1);
    EXPECT_TRUE(params.CapabilitiesRead());
    params.SetSelectedSourceIndex(1);
    EXPECT_EQ(switches, 2);
    EXPECT_EQ(params.SelectedSourceIndex(), 1);
    EXPECT_TRUE(params.CapabilitiesRead());  // read again, and failed again
}

// The constructor flag only decides the feeder, duplex and auto-feed defaults (on when true).
// Every other default below is the same for both.
TEST_F(NoManagerTest, ResetValuesDependOnTheOwner) {
    TTwainParams single(false);
    TTwainParams multi(true);
    EXPECT_FALSE(single.FeederEnabled());
    EXPECT_FALSE(single.DuplexEnabled());
    EXPECT_FALSE(single.AutoFeed());
    EXPECT_TRUE(multi.FeederEnabled());
    EXPECT_TRUE(multi.DuplexEnabled());
    EXPECT_TRUE(multi.AutoFeed());
    for (TTwainParams* params : {&single, &multi}) {
        EXPECT_TRUE(params->ShowDialog);
        EXPECT_FALSE(params->SettingsOnly);
        EXPECT_EQ(params->SelectedSourceIndex(), 0);
        EXPECT_EQ(params->Gamma(), 2.2);
        EXPECT_TRUE(params->ProgressIndicators());
        EXPECT_TRUE(params->BufferedTransfer);
        EXPECT_TRUE(params->TransferMemoryAsPointer);
        EXPECT_FALSE(params->FileTransfer);
        EXPECT_EQ(params->AutoDiscardBlankPages(), -2);
        EXPECT_EQ(params->Filter(), 0);
        EXPECT_EQ(params->Highlight(), -1.0);
        EXPECT_EQ(params->Shadow(), -1.0);
        EXPECT_EQ(params->XferCount(), -2);
        EXPECT_EQ(params->IdentityInfo, "n/a");
        EXPECT_EQ(params->IdentityProductName, "n/a");
        EXPECT_EQ(params->IdentityLanguage, -1);
        EXPECT_EQ(params->IdentityCountry, 1);
        EXPECT_FALSE(params->MinimalNegotiation);
    }
}

// ResetParameters zeroes only the left and top of the frame; right and bottom survive. It also
// clears the frame flag, the source's settings data, the last condition, the capability lists, and
// the flag saying capabilities were read.
TEST_F(NoManagerTest, ResetKeepsTheRightAndBottomOfTheFrame) {
    TTwainParams params;
    params.SetAcquireFrame(TAcquireFrame{1.0, 2.0, 8.5, 11.0});
    params.SetUseAcquireFrame(true);
    params.SourceSettingsData = {1, 2, 3};
    params.LastConditionCode = 6;
    params.LastConditionText = "x";
    params.PixelType().Add(2);
    params.ResetParameters();
    EXPECT_FALSE(params.CapabilitiesRead());
    const TAcquireFrame frame = params.AcquireFrame();
    EXPECT_EQ(frame.Left, 0.0);
    EXPECT_EQ(frame.Top, 0.0);
    EXPECT_EQ(frame.Right, 8.5);
    EXPECT_EQ(frame.Bottom, 11.0);
    EXPECT_FALSE(params.UseAcquireFrame());
    EXPECT_TRUE(params.SourceSettingsData.empty());
    EXPECT_EQ(params.LastConditionCode, 0);
    EXPECT_TRUE(params.LastConditionText.empty());
    EXPECT_EQ(params.PixelType().Count(), 0);
}

using testing::enumeration;
using testing::fix32Slot;
using testing::oneValue;
using testing::range;
using scripted::Capability;

// The parameter set against the scripted source manager, loaded through the real loader.
class ScriptedParamsTest : public testing::ScriptedDsmTest {};

// Empty names are skipped and the rest keep their order with compact indices, so out-of-range
// indices give "". Listing runs once per parameter set, and ResetParameters forces a second
// enumeration on the next SourceCount.
TEST_F(ScriptedParamsTest, EnumerationKeepsOrderSkipsEmptyNamesAndRunsOnce) {
    dsm().Sources = {"ACME Scan", "", "ACME Scan Pro"};
    TTwainParams params;
    EXPECT_EQ(params.SourceCount(), 2);
    EXPECT_TRUE(params.SourcesListed());
    EXPECT_EQ(params.SourceName(0), "ACME Scan");
    EXPECT_EQ(params.SourceName(1), "ACME Scan Pro");
    EXPECT_EQ(params.SourceName(2), "");
    EXPECT_EQ(params.SourceName(-1), "");
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST), 1);
    params.ResetParameters();
    EXPECT_EQ(params.SourceCount(), 2);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST), 2);
}

// DefaultSource indexes the script's list. Each listed name is cut to the default's length before
// comparing, so for the default "Beta" the earlier "Beta Pro" matches first and index 1 is
// returned. With no default, the first source is chosen.
TEST_F(ScriptedParamsTest, DefaultSourceIndexComparesTheDefaultNameAsAPrefix) {
    dsm().Sources = {"Alpha", "Beta Pro", "Beta"};
    dsm().DefaultSource = 0;
    TTwainParams params;
    EXPECT_EQ(params.DefaultSourceIndex(), 0);
    dsm().DefaultSource = 2;
    EXPECT_EQ(params.DefaultSourceIndex(), 1);  // "Beta Pro" cut to the length of "Beta"
    dsm().DefaultSource = -1;                   // no default: the first source
    EXPECT_EQ(params.DefaultSourceIndex(), 0);
}

// The untrimmed name "acme scan pro " still selects index 1. The source is opened once to read its
// capabilities, after which XResolution holds one item whose current value reads 300.0.
TEST_F(ScriptedParamsTest, SelectSourceReadsTheCapabilitiesOfANewSourceOnly) {
    dsm().Sources = {"ACME Scan", "ACME Scan Pro"};
    dsm().Capabilities[ICAP_XRESOLUTION] = {TWON_ONEVALUE, oneValue(TWTY_FIX32, fix32Slot(-1.0))};
    TTwainParams params(true);
    int switches = 0;
    params.OnSelectTwain = [&] { ++switches; };
    ASSERT_TRUE(params.SelectSource("acme scan pro "));
    EXPECT_EQ(params.SelectedSourceIndex(), 1);
    EXPECT_EQ(dsm().OpenedSource, "ACME Scan Pro");
    EXPECT_TRUE(params.CapabilitiesRead());
    EXPECT_EQ(dsm().OpenCount, 1);
    EXPECT_EQ(params.XResolution().Count(), 1);
    EXPECT_EQ(params.XResolution().CurrentValue(), 300.0);
    ASSERT_TRUE(params.SelectSource("ACME SCAN PRO"));  // already selected: not read again
    EXPECT_EQ(dsm().OpenCount, 1);
    EXPECT_EQ(switches, 3);  // both selections switch, the first one twice (index and name)
    ASSERT_TRUE(params.SelectSource("ACME SCAN"));
    EXPECT_EQ(params.SelectedSourceIndex(), 0);
    EXPECT_EQ(dsm().OpenedSource, "ACME Scan");
    // An unknown name fails and leaves the earlier selection in place.
    EXPECT_FALSE(params.SelectSource("Other"));
    EXPECT_EQ(params.SelectedSourceIndex(), 0);
}

// An enumeration block is a 14-byte header followed by its items. Scaling gets 18 bytes, room for
// one FIX32 item, and one item (1.0) is read. Pixel type gets 15 bytes, which hold no whole 16-bit
// item, and its list is empty. Gamma's 4 bytes are shorter than a one-value block, so the default
// 2.2 stays. The intact brightness range is read in full.
TEST_F(ScriptedParamsTest, ShortContainersFallBack) {
    dsm().Sources = {"Scanner"};
    // Blocks shorter than the items they declare.
    Capability scaling{TWON_ENUMERATION, enumeration(TWTY_FIX32, {fix32Slot(1.0), fix32Slot(2.0)}, 1)};
    scaling.HandleSize = 18;
    Capability pixelType{TWON_ENUMERATION, enumeration(TWTY_UINT16, {0, 1, 2}, 2)};
    pixelType.HandleSize = 15;
    Capability gamma{TWON_ONEVALUE, oneValue(TWTY_FIX32, fix32Slot(1.0))};
    gamma.HandleSize = 4;
    dsm().Capabilities[ICAP_XSCALING] = scaling;
    dsm().Capabilities[ICAP_PIXELTYPE] = pixelType;
    dsm().Capabilities[ICAP_GAMMA] = gamma;
    dsm().Capabilities[ICAP_BRIGHTNESS] = {TWON_RANGE, range(TWTY_FIX32, fix32Slot(-100), fix32Slot(100), fix32Slot(1),
                                                             fix32Slot(5))};
    TTwainParams params;
    ASSERT_TRUE(params.ReadSourceCapabilities());
    EXPECT_EQ(params.XScaling().Count(), 1);
    EXPECT_EQ(params.XScaling().Item(0), 1.0);
    EXPECT_EQ(params.PixelType().Count(), 0);
    EXPECT_EQ(params.Gamma(), 2.2);
    EXPECT_EQ(params.Brightness().Count(), 0);
    EXPECT_EQ(params.Brightness().RangeMin(), -100.0);
    EXPECT_EQ(params.Brightness().CurrentValue(), 5.0);
}

// Each query opens the source again, so two queries give two opens. The refused query leaves
// TWCC_CAPUNSUPPORTED as the last condition.
TEST_F(ScriptedParamsTest, SupportsCapabilityAsksTheSelectedSource) {
    dsm().Sources = {"Scanner"};
    dsm().Capabilities[CAP_AUTOFEED] = {TWON_ONEVALUE, oneValue(TWTY_BOOL, 1)};
    TTwainParams params;
    EXPECT_TRUE(params.SupportsCapability(CAP_AUTOFEED));
    EXPECT_FALSE(params.SupportsCapability(CAP_DUPLEX));
    EXPECT_EQ(params.LastConditionCode, TWCC_CAPUNSUPPORTED);
    EXPECT_EQ(dsm().OpenCount, 2);
}

// The scan command's order: default source, reset, select, settings, then the negotiation of
// an acquisition, through the real library.
TEST_F(ScriptedParamsTest, ScanCommandSettingsReachTheSourceInOrder) {
    dsm().Sources = {"Scanner"};
    testing::addStandardCapabilities(dsm());
    dsm().Capabilities[ICAP_SUPPORTEDSIZES] = {TWON_ENUMERATION,
                                               enumeration(TWTY_UINT16, {TWSS_USLETTER, TWSS_USLEGAL}, 0)};
    dsm().Capabilities[CAP_AUTOSCAN] = {TWON_ONEVALUE, oneValue(TWTY_BOOL, 0)};
    dsm().Capabilities[CAP_INDICATORS] = {TWON_ONEVALUE, oneValue(TWTY_BOOL, 1)};
    dsm().Capabilities[CAP_XFERCOUNT] = {TWON_ONEVALUE, oneValue(TWTY_INT16, 1)};
    TTwainParams params(true);
    params.DefaultSourceIndex();
    params.ResetParameters();
    ASSERT_TRUE(params.SelectSource("Scanner"));
    params.PixelType().SetCurrent(TWPT_BW);
    params.XResolution().SetCurrent(200.0);
    // This value equals what the source already reports, and Y resolution does not appear among
    // the sets that follow.
    params.YResolution().SetCurrent(300.0);  // what the source reports
    params.SupportedSizes().SetCurrent(TWSS_USLEGAL);
    params.SetFeederEnabled(true);
    params.SetAutoScan(true);
    params.SetProgressIndicators(false);
    params.SetXferCount(kAllAvailablePages);
    // Drops the sets recorded while selecting, so only the negotiation below is compared.
    dsm().CapabilitySets.clear();
    {
        // The block ends the operation before the recorded sets are read.
        TwainOperation operation(params.ManagerCache, &params);
        ASSERT_TRUE(operation.openSource());
        operation.context().Mode = TransferMode::Memory;
        Twain_SetCapabilities(operation.context(), params);
        EXPECT_EQ(operation.context().Mode, TransferMode::Memory);
    }
    std::vector<TW_UINT16> caps;
    for (const scripted::CapabilitySet& set : dsm().CapabilitySets) caps.push_back(set.Cap);
    // Each capability is set exactly once in this order, including pixel flavor, compression and
    // transfer mechanism, which the test never touched. Every set uses a one-value container.
    EXPECT_EQ(caps, (std::vector<TW_UINT16>{ICAP_PIXELTYPE, ICAP_PIXELFLAVOR, ICAP_COMPRESSION, ICAP_XRESOLUTION,
                                            ICAP_XFERMECH, CAP_FEEDERENABLED, CAP_AUTOSCAN, CAP_XFERCOUNT,
                                            ICAP_SUPPORTEDSIZES, CAP_INDICATORS}));
    for (const scripted::CapabilitySet& set : dsm().CapabilitySets) EXPECT_EQ(set.ConType, TWON_ONEVALUE);
}

}  // namespace
}  // namespace pagimo::twain
