#include "twain/twain_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pagimo::twain {
namespace {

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
    for (const SelectCase& c : cases) EXPECT_EQ(MatchSourceName(sources, c.name), c.expected) << '"' << c.name << '"';
    EXPECT_EQ(MatchSourceName({}, "ACME"), -1);
}

TEST(SelectSourceTest, ProductNameStopsAtTheFieldEnd) {
    TW_IDENTITY identity{};
    std::memset(identity.ProductName, 'X', sizeof(identity.ProductName));  // no terminating zero
    EXPECT_EQ(ProductNameOf(identity), std::string(sizeof(identity.ProductName), 'X'));
    EXPECT_EQ(ProductNameOf(identityNamed("Scanner")), "Scanner");
}

// No source manager library at the configured path.
class NoManagerTest : public testing::Test {
protected:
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

TEST_F(NoManagerTest, NothingIsListedAndNothingSelected) {
    TTwainParams params(true);
    int switches = 0;
    params.OnSelectTwain = [&] { ++switches; };
    EXPECT_EQ(params.SourceCount(), 0);
    EXPECT_FALSE(params.SourcesListed());  // the next use tries again
    EXPECT_EQ(params.SourceName(0), "");
    EXPECT_EQ(params.DefaultSourceIndex(), -1);
    EXPECT_FALSE(params.SelectSource("ACME Scan"));
    EXPECT_FALSE(params.SelectSource(""));
    EXPECT_EQ(switches, 0);
    EXPECT_FALSE(params.SupportsCapability(CAP_AUTOFEED));
}

TEST_F(NoManagerTest, FailedCapabilityReadLeavesMembersAndIsNotRetried) {
    TTwainParams params(false);
    params.SetGamma(1.0);
    params.SetXferCount(5);
    EXPECT_FALSE(params.ReadSourceCapabilities());
    EXPECT_TRUE(params.CapabilitiesRead());
    EXPECT_EQ(params.Gamma(), 1.0);
    EXPECT_EQ(params.XferCount(), 5);
    EXPECT_EQ(params.PixelType().Count(), 0);
}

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

}  // namespace
}  // namespace pagimo::twain
