// The source's capability table: each row with the item type and access TWAIN gives its
// capability, and against what the source answers for the SANE test device: answers in the
// row's container, read-only rows refusing to be set or reset, and CAP_SUPPORTEDCAPS listing
// exactly the rows that answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "dsm_client.h"
#include "sanedsm/capabilities.h"

namespace pagimo::sanedsm::testing {
namespace {

using namespace twain;

// Each test checks that the library's entry point loads, printing the library path if it does not,
// then opens the source through a DsmClient.
class CapabilityTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(loadEntry(), nullptr) << libraryPath();
        m_client = std::make_unique<DsmClient>();
        ASSERT_TRUE(m_client->openSource());
    }

    // TWQC_ flags the source reports for `cap`.
    TW_INT32 support(TW_UINT16 cap) {
        // Answers MSG_QUERYSUPPORT; a capability with no answer gives 0, the same as having no
        // flags.
        const std::optional<Container> flags = m_client->capability(cap, MSG_QUERYSUPPORT);
        return flags ? static_cast<TW_INT32>(flags->current()) : 0;
    }

    std::unique_ptr<DsmClient> m_client;
};

// Each capability's item type, and whether it is read-only, as TWAIN gives them.
struct TwainCapability {
    TW_UINT16 cap;
    TW_UINT16 itemType;
    bool readOnly;
};
// The reference that the table is checked against; it may list caps the table lacks, but every
// table row must appear here.
constexpr TwainCapability kTwainCapabilities[] = {
    {CAP_SUPPORTEDCAPS, TWTY_UINT16, true},
    {CAP_XFERCOUNT, TWTY_INT16, false},
    {ICAP_COMPRESSION, TWTY_UINT16, false},
    {ICAP_UNITS, TWTY_UINT16, false},
    {ICAP_XFERMECH, TWTY_UINT16, false},
    {ICAP_PIXELFLAVOR, TWTY_UINT16, false},
    {ICAP_PLANARCHUNKY, TWTY_UINT16, false},
    {ICAP_ORIENTATION, TWTY_UINT16, false},
    {ICAP_XSCALING, TWTY_FIX32, false},
    {ICAP_YSCALING, TWTY_FIX32, false},
    {CAP_INDICATORS, TWTY_BOOL, false},
    {CAP_AUTOSCAN, TWTY_BOOL, false},
    {CAP_DEVICEONLINE, TWTY_BOOL, true},
    {CAP_PAPERDETECTABLE, TWTY_BOOL, true},
    {CAP_DUPLEX, TWTY_UINT16, true},
    {ICAP_SUPPORTEDSIZES, TWTY_UINT16, false},
    {ICAP_PHYSICALWIDTH, TWTY_FIX32, true},
    {ICAP_PHYSICALHEIGHT, TWTY_FIX32, true},
    {CAP_FEEDERENABLED, TWTY_BOOL, false},
    {CAP_AUTOFEED, TWTY_BOOL, false},
    {CAP_DUPLEXENABLED, TWTY_BOOL, false},
    {ICAP_PIXELTYPE, TWTY_UINT16, false},
    {ICAP_BITDEPTH, TWTY_UINT16, false},
    {ICAP_XRESOLUTION, TWTY_FIX32, false},
    {ICAP_YRESOLUTION, TWTY_FIX32, false},
    {ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, false},
    {ICAP_AUTOMATICBORDERDETECTION, TWTY_BOOL, false},
    {ICAP_AUTOMATICDESKEW, TWTY_BOOL, false},
    {ICAP_AUTOMATICROTATE, TWTY_BOOL, false},
    {ICAP_AUTODISCARDBLANKPAGES, TWTY_INT32, false},
    {CAP_FEEDERLOADED, TWTY_BOOL, true},
    {ICAP_BRIGHTNESS, TWTY_FIX32, false},
    {ICAP_CONTRAST, TWTY_FIX32, false},
    {ICAP_THRESHOLD, TWTY_FIX32, false},
};

TEST(CapabilityTable, EachRowOnceWithTheItemTypeAndAccessTwainGivesIt) {
    std::set<TW_UINT16> seen;
    for (const CapabilityDescriptor& row : Capabilities::table()) {
        SCOPED_TRACE(row.cap);
        // insert returns false in .second for a cap already seen, which catches a duplicated row.
        EXPECT_TRUE(seen.insert(row.cap).second);
        // Each row is looked up by cap; a row missing from the reference ends that row's check
        // with an assertion.
        const auto twain = std::find_if(std::begin(kTwainCapabilities), std::end(kTwainCapabilities),
                                        [&](const TwainCapability& c) { return c.cap == row.cap; });
        ASSERT_NE(twain, std::end(kTwainCapabilities));
        EXPECT_EQ(row.itemType, twain->itemType);
        EXPECT_EQ(row.readOnly, twain->readOnly);
        // A row has a setter exactly when it is writable.
        EXPECT_EQ(row.set == nullptr, row.readOnly);
    }
}

TEST_F(CapabilityTableTest, AnswersComeInTheRowsItemTypeAndContainer) {
    for (const CapabilityDescriptor& row : Capabilities::table()) {
        SCOPED_TRACE(row.cap);
        const std::optional<Container> answer = m_client->capability(row.cap);
        // A row the source does not answer must say so with TWCC_CAPUNSUPPORTED and report no
        // support flags.
        if (!answer) {
            EXPECT_EQ(m_client->sourceCondition(), TWCC_CAPUNSUPPORTED);
            EXPECT_EQ(support(row.cap), 0);
            continue;
        }
        EXPECT_EQ(answer->itemType(), row.itemType);
        // An enumeration of one possible value is sent as a one value.
        const bool oneOfOne = row.container == TWON_ENUMERATION && answer->conType == TWON_ONEVALUE;
        // TWON_DONTCARE16 in a row means any container is accepted.
        if (row.container != TWON_DONTCARE16 && !oneOfOne) {
            EXPECT_EQ(answer->conType, row.container);
        }
        // The current and default values must answer too, in the row's item type.
        for (TW_UINT16 msg : {MSG_GETCURRENT, MSG_GETDEFAULT}) {
            const std::optional<Container> value = m_client->capability(row.cap, msg);
            ASSERT_TRUE(value) << msg;
            EXPECT_EQ(value->itemType(), row.itemType) << msg;
        }
    }
}

TEST_F(CapabilityTableTest, ReadOnlyRowsRefuseSetAndReset) {
    for (const CapabilityDescriptor& row : Capabilities::table()) {
        SCOPED_TRACE(row.cap);
        // Only rows that answer a get-current are checked.
        const std::optional<Container> answer = m_client->capability(row.cap, MSG_GETCURRENT);
        if (!answer) continue;
        const TW_INT32 flags = support(row.cap);
        // Every answering row supports get, get-current and get-default; set and reset are
        // reported only for writable rows.
        EXPECT_EQ(flags & (TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT),
                  static_cast<TW_INT32>(TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT));
        EXPECT_EQ((flags & TWQC_SET) != 0, !row.readOnly);
        EXPECT_EQ((flags & TWQC_RESET) != 0, !row.readOnly);
        if (!row.readOnly) continue;
        // Even the value it holds now.
        TW_UINT32 slot = 0;
        // A TWAIN one-value container holds a 16-bit item type before the value, so the value
        // starts at byte 2; for other containers the value sent stays 0.
        if (answer->conType == TWON_ONEVALUE) std::memcpy(&slot, answer->bytes.data() + 2, sizeof slot);
        // Setting a read-only capability fails with TWCC_CAPBADOPERATION, and resetting it fails
        // the same way.
        EXPECT_EQ(m_client->setOne(row.cap, row.itemType, slot), TWRC_FAILURE);
        EXPECT_EQ(m_client->sourceCondition(), TWCC_CAPBADOPERATION);
        EXPECT_FALSE(m_client->capability(row.cap, MSG_RESET));
        EXPECT_EQ(m_client->sourceCondition(), TWCC_CAPBADOPERATION);
    }
}

TEST_F(CapabilityTableTest, SupportedCapsAreTheRowsThatAnswer) {
    // Held as doubles so it can be compared directly with items(). The order is the table's, so
    // CAP_SUPPORTEDCAPS must list the answering caps in table order.
    std::vector<double> answering;
    for (const CapabilityDescriptor& row : Capabilities::table())
        if (m_client->capability(row.cap))
            answering.push_back(row.cap);
    const std::optional<Container> all = m_client->capability(CAP_SUPPORTEDCAPS);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->items(), answering);
}

}  // namespace
}  // namespace pagimo::sanedsm::testing
