// The library as an application meets it: DSM_Entry calls against the SANE test device.

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "dsm_client.h"
#include "process_census.h"
#include "platform/global_memory.h"

namespace pagimo::sanedsm::testing {
namespace {

using namespace twain;

// Reads at most 34 bytes of the name field, so a name with no terminator still ends at the edge of
// the field instead of running past it.
std::string productName(const TW_IDENTITY& id) { return std::string(id.ProductName, strnlen(id.ProductName, 34)); }

class DsmEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library path goes into the failure message so a load failure shows which file was
        // tried, and the fatal assertion stops the test before a client is built on a null entry.
        ASSERT_NE(loadEntry(), nullptr) << libraryPath();
        // Each test gets its own client, which goes away with the fixture, so no test inherits
        // another's open manager or source.
        m_client = std::make_unique<DsmClient>();
    }
    // Grey at 25 dpi on US Letter keeps pages small: 8.5 in x 25 = 212 pixels wide and 11 in x 25
    // = 275 rows, so 58300 bytes at 8 bits. Later tests rely on these numbers. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void openSmallGreySource() {
        ASSERT_TRUE(m_client->openSource());
        ASSERT_EQ(m_client->setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
        ASSERT_EQ(m_client->setFix32(ICAP_XRESOLUTION, 25), TWRC_SUCCESS);
        ASSERT_EQ(m_client->setOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_USLETTER), TWRC_SUCCESS);
    }
    std::unique_ptr<DsmClient> m_client;
};

// Both test devices must be listed, the second with the suffix " #2". Every name must be non-empty
// and unique, and every Id must be unique.
TEST_F(DsmEntryTest, ListsOneSourcePerDeviceWithUniqueShortNames) {
    const std::vector<TW_IDENTITY> sources = m_client->listSources();
    std::set<std::string> names;
    std::set<TW_UINT32> ids;
    for (const TW_IDENTITY& id : sources) {
        const std::string name = productName(id);
        EXPECT_FALSE(name.empty());
        // 33 characters plus a terminator fill the 34-byte name field exactly.
        EXPECT_LE(name.size(), 33u);
        names.insert(name);
        ids.insert(id.Id);
    }
    EXPECT_EQ(names.size(), sources.size());
    EXPECT_EQ(ids.size(), sources.size());
    ASSERT_TRUE(names.count("frontend-tester"));
    ASSERT_TRUE(names.count("frontend-tester #2"));
    for (const TW_IDENTITY& id : sources) {
        // rfind at position 0 is a prefix test, so it matches "frontend-tester" and
        // "frontend-tester #2" alike.
        if (productName(id).rfind("frontend-tester", 0) == 0) {
            EXPECT_STREQ(id.Manufacturer, "Noname");
            EXPECT_STREQ(id.ProductFamily, "frontend-tester");
            // Masking with both group bits and comparing against both requires the image group and
            // the control group to be advertised, not just one of them.
            EXPECT_EQ(id.SupportedGroups & (DG_CONTROL | DG_IMAGE), DG_CONTROL | DG_IMAGE);
        }
    }
    TW_IDENTITY def{};
    ASSERT_EQ(m_client->manager(DAT_IDENTITY, MSG_GETDEFAULT, &def), TWRC_SUCCESS);
    // The default source is the first one in the list.
    EXPECT_EQ(productName(def), productName(sources.front()));
}

// A driver host takes tens of milliseconds to start: a manager opened while its device list is
// fresh starts none until a source opens, and every host ends with its manager.
TEST_F(DsmEntryTest, AHostStartsOnlyForAnOldListOrAnOpenSource) {
    ASSERT_FALSE(m_client->listSources().empty());  // listed now, if not a moment ago
    // Destroying the client ends its manager; after that no host process may remain.
    m_client.reset();
    EXPECT_EQ(childProcessCount(), 0);

    // The new manager opens right after the list above, so the device list is still fresh and
    // nothing should be started for it.
    m_client = std::make_unique<DsmClient>();
    EXPECT_EQ(childProcessCount(), 0) << "a host started for a list that is still fresh";
    EXPECT_FALSE(m_client->listSources().empty());
    ASSERT_TRUE(m_client->openSource());
    // Opening a source starts exactly one host, even though the list was already known.
    EXPECT_EQ(childProcessCount(), 1);
    m_client->closeSource();
    m_client.reset();
    // Closing the source and then the manager leaves no host behind.
    EXPECT_EQ(childProcessCount(), 0);
}

TEST_F(DsmEntryTest, UnknownSourcesAndCallsOutOfOrderFailWithTheirCondition) {
    TW_IDENTITY missing{};
    // 16 bytes are the 15 characters plus their terminator; the rest of the zero-initialised
    // identity stays empty.
    std::memcpy(missing.ProductName, "No such scanner", 16);
    EXPECT_EQ(m_client->manager(DAT_IDENTITY, MSG_OPENDS, &missing), TWRC_FAILURE);
    EXPECT_EQ(m_client->managerCondition(), TWCC_NODS);
    TW_HANDLE none = nullptr;
    // The client's constructor already opened the manager, so a second open is out of sequence.
    EXPECT_EQ(m_client->manager(DAT_PARENT, MSG_OPENDSM, &none), TWRC_FAILURE);  // already open
    EXPECT_EQ(m_client->managerCondition(), TWCC_SEQERROR);
    ASSERT_TRUE(m_client->openSource());
    TW_PENDINGXFERS pending{};
    // No transfer has taken place yet, so ending one is a sequence error rather than a bad
    // argument.
    EXPECT_EQ(m_client->source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_FAILURE);
    EXPECT_EQ(m_client->sourceCondition(), TWCC_SEQERROR);
    // The file-transfer triplet is refused as an unknown protocol, in line with the file transfer
    // mechanism being refused further down.
    EXPECT_EQ(m_client->source(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &pending), TWRC_FAILURE);
    EXPECT_EQ(m_client->sourceCondition(), TWCC_BADPROTOCOL);
}

TEST_F(DsmEntryTest, PixelTypesMapOntoModesAndDepths) {
    ASSERT_TRUE(m_client->openSource());
    const std::optional<Container> types = m_client->capability(ICAP_PIXELTYPE);
    ASSERT_TRUE(types);
    EXPECT_EQ(types->conType, TWON_ENUMERATION);
    // items() returns doubles, so the enumeration is compared in order against the pixel-type
    // constants: black-and-white, grey, colour.
    EXPECT_EQ(types->items(), (std::vector<double>{TWPT_BW, TWPT_GRAY, TWPT_RGB}));
    struct Case {
        TW_UINT16 type;
        std::vector<double> depths;
    };
    // The bit depths allowed for each pixel type: 1 for black-and-white, 8 or 16 for grey, 24 or
    // 48 for colour.
    for (const Case& c : {Case{TWPT_BW, {1}}, Case{TWPT_GRAY, {8, 16}}, Case{TWPT_RGB, {24, 48}}}) {
        ASSERT_EQ(m_client->setOne(ICAP_PIXELTYPE, TWTY_UINT16, c.type), TWRC_SUCCESS);
        EXPECT_EQ(m_client->capability(ICAP_PIXELTYPE, MSG_GETCURRENT)->current(), c.type);
        const std::optional<Container> depths = m_client->capability(ICAP_BITDEPTH);
        ASSERT_TRUE(depths);
        // A type with a single depth may come back as a one-value container, so both shapes are
        // turned into a list before comparing.
        EXPECT_EQ(depths->conType == TWON_ONEVALUE ? std::vector<double>{depths->current()} : depths->items(), c.depths);
    }
    // The loop ends on colour, so 48 is allowed while 12 is in neither list and fails with a bad
    // value.
    EXPECT_EQ(m_client->setOne(ICAP_BITDEPTH, TWTY_UINT16, 48), TWRC_SUCCESS);
    EXPECT_EQ(m_client->setOne(ICAP_BITDEPTH, TWTY_UINT16, 12), TWRC_FAILURE);
    EXPECT_EQ(m_client->sourceCondition(), TWCC_BADVALUE);
    // CMYK is not in the enumeration checked above.
    EXPECT_EQ(m_client->setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_CMYK), TWRC_FAILURE);
    EXPECT_EQ(m_client->sourceCondition(), TWCC_BADVALUE);
}

TEST_F(DsmEntryTest, ResolutionIsTheDevicesRange) {
    ASSERT_TRUE(m_client->openSource());
    const std::optional<Container> x = m_client->capability(ICAP_XRESOLUTION);
    ASSERT_TRUE(x);
    ASSERT_EQ(x->conType, TWON_RANGE);
    EXPECT_EQ(x->itemType(), TWTY_FIX32);
    TW_RANGE range;
    // The container bytes hold a whole range record; copying them out avoids reading fields in
    // place from the byte vector.
    std::memcpy(&range, x->bytes.data(), sizeof range);
    EXPECT_DOUBLE_EQ(fix32ToDouble(slotToFix32(range.MinValue)), 1.0);
    EXPECT_DOUBLE_EQ(fix32ToDouble(slotToFix32(range.MaxValue)), 1200.0);
    ASSERT_EQ(m_client->setFix32(ICAP_XRESOLUTION, 150), TWRC_SUCCESS);
    // Setting X resolution also moves Y to the same value.
    EXPECT_DOUBLE_EQ(m_client->capability(ICAP_YRESOLUTION, MSG_GETCURRENT)->current(), 150);
    // 99.5 is inside the range but off the 1 dpi step, so the source keeps a value of its own and
    // answers check-status rather than failure.
    EXPECT_EQ(m_client->setFix32(ICAP_YRESOLUTION, 99.5), TWRC_CHECKSTATUS);  // steps of 1 dpi
    // -3 is below the range minimum of 1.
    EXPECT_EQ(m_client->setFix32(ICAP_XRESOLUTION, -3), TWRC_FAILURE);
}

TEST_F(DsmEntryTest, ScanAreaSizesFeederAndFixedCapabilities) {
    ASSERT_TRUE(m_client->openSource());
    const std::optional<Container> sizes = m_client->capability(ICAP_SUPPORTEDSIZES);
    ASSERT_TRUE(sizes);
    const std::vector<double> items = sizes->items();
    EXPECT_NE(std::find(items.begin(), items.end(), TWSS_USLETTER), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), TWSS_USLEGAL), items.end());
    // The test device's 360 mm height in inches is about 14.1732. A tolerance of 1e-4 covers FIX32
    // rounding, which is at most about 1.5e-5.
    EXPECT_NEAR(m_client->capability(ICAP_PHYSICALHEIGHT)->current(), 360 / 25.4, 1e-4);
    EXPECT_EQ(m_client->capability(ICAP_UNITS)->current(), TWUN_INCHES);
    EXPECT_EQ(m_client->setOne(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES), TWRC_SUCCESS);
    EXPECT_EQ(m_client->setOne(ICAP_COMPRESSION, TWTY_UINT16, TWCP_NONE), TWRC_SUCCESS);
    EXPECT_EQ(m_client->setOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    // Only the memory mechanism is accepted here; native transfer is used as a message later, not
    // set as a capability.
    EXPECT_EQ(m_client->setOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE), TWRC_FAILURE);
    EXPECT_EQ(m_client->capability(CAP_FEEDERENABLED)->current(), 0);
    EXPECT_EQ(m_client->setOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    EXPECT_EQ(m_client->capability(CAP_FEEDERENABLED)->current(), 1);
    EXPECT_EQ(m_client->capability(CAP_DUPLEX)->current(), 0);
    // The INT16 value -1 travels in an unsigned 16-bit slot as 0xFFFF, and current() reads it back
    // signed as -1, meaning as many pages as there are.
    EXPECT_EQ(m_client->setOne(CAP_XFERCOUNT, TWTY_INT16, static_cast<TW_UINT16>(-1)), TWRC_SUCCESS);
    EXPECT_EQ(m_client->capability(CAP_XFERCOUNT)->current(), -1);
    // A count of zero is refused.
    EXPECT_EQ(m_client->setOne(CAP_XFERCOUNT, TWTY_INT16, 0), TWRC_FAILURE);
    // Read-only capabilities refuse a set; a reset brings the default back.
    EXPECT_EQ(m_client->setOne(CAP_DEVICEONLINE, TWTY_BOOL, 0), TWRC_FAILURE);
    // The condition separates a refused operation from an unsupported capability.
    EXPECT_EQ(m_client->sourceCondition(), TWCC_CAPBADOPERATION);
    ASSERT_EQ(m_client->setOne(ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_VANILLA), TWRC_SUCCESS);
    // MSG_RESET answers with the container after the reset, so its current item shows the default,
    // chocolate.
    const std::optional<Container> reset = m_client->capability(ICAP_PIXELFLAVOR, MSG_RESET);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->current(), TWPF_CHOCOLATE);
}

// What the capability report asks, answered as the test device allows.
TEST_F(DsmEntryTest, CapabilityReportCodesAnsweredAsTheDeviceAllows) {
    ASSERT_TRUE(m_client->openSource());
    struct Case {
        TW_UINT16 cap;
        bool supported;
    };
    // Supported capabilities must answer MSG_GET with a container; the others must fail.
    const Case cases[] = {
        {ACAP_XFERMECH, false},       {CAP_AUTOFEED, true},         {CAP_AUTOSCAN, true},
        {CAP_DUPLEX, true},           {CAP_DUPLEXENABLED, false},   {CAP_MAXBATCHBUFFERS, false},
        {CAP_PAGEMULTIPLEACQUIRE, false}, {CAP_PAPERDETECTABLE, true}, {ICAP_AUTOMATICBORDERDETECTION, false},
        {ICAP_AUTOMATICROTATE, false}, {ICAP_UNDEFINEDIMAGESIZE, true}, {ICAP_AUTODISCARDBLANKPAGES, false},
    };
    for (const Case& c : cases) {
        // Labels any failure with the capability's number, since the loop checks many
        // capabilities.
        SCOPED_TRACE(c.cap);
        EXPECT_EQ(m_client->capability(c.cap).has_value(), c.supported);
        if (!c.supported) {
            // Each refusal must name the capability as unsupported, not as a bad value or a
            // sequence error.
            EXPECT_EQ(m_client->sourceCondition(), TWCC_CAPUNSUPPORTED);
        }
    }
    // Setting an unsupported capability is refused the same way as getting it.
    EXPECT_EQ(m_client->setOne(ICAP_AUTOMATICBORDERDETECTION, TWTY_BOOL, 1), TWRC_FAILURE);
    EXPECT_EQ(m_client->sourceCondition(), TWCC_CAPUNSUPPORTED);
    const std::optional<Container> all = m_client->capability(CAP_SUPPORTEDCAPS);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->conType, TWON_ARRAY);
    const std::vector<double> caps = all->items();
    EXPECT_NE(std::find(caps.begin(), caps.end(), ICAP_XRESOLUTION), caps.end());
    // The supported-capabilities array must agree with the answers above: resolution is listed and
    // border detection is not.
    EXPECT_EQ(std::find(caps.begin(), caps.end(), ICAP_AUTOMATICBORDERDETECTION), caps.end());
}

TEST_F(DsmEntryTest, MalformedContainersAreRefused) {
    ASSERT_TRUE(m_client->openSource());
    // An enumeration claiming more items than its block holds.
    platform::GlobalMemory block = platform::GlobalMemory::allocate(16);
    {
        // The lock ends at the closing brace, so the block is unlocked before the source gets its
        // handle.
        platform::GlobalLock lock(block.get());
        // The first 14 bytes are the enumeration header (2 + 4 + 4 + 4), leaving 2 of the 16 bytes
        // for one UINT16 item. A claim of 1000 items would need 2000 bytes.
        TW_ENUMERATION e{TWTY_UINT16, 1000, 999, 0, {0}};
        std::memcpy(lock.data(), &e, 14);
    }
    // The request names the block by handle; the source must check the item count against the
    // block's size before reading items.
    TW_CAPABILITY request{ICAP_PIXELTYPE, TWON_ENUMERATION, block.get()};
    EXPECT_EQ(m_client->source(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request), TWRC_FAILURE);
    EXPECT_EQ(m_client->sourceCondition(), TWCC_BADVALUE);
    // A null container handle must fail.
    TW_CAPABILITY dead{ICAP_PIXELTYPE, TWON_ONEVALUE, nullptr};
    EXPECT_EQ(m_client->source(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &dead), TWRC_FAILURE);
    // So must a null data pointer for the whole request.
    EXPECT_EQ(m_client->source(DG_CONTROL, DAT_CAPABILITY, MSG_SET, nullptr), TWRC_FAILURE);
}

TEST_F(DsmEntryTest, MemoryTransferOfOneFlatbedPage) {
    openSmallGreySource();
    ASSERT_EQ(m_client->enable(), TWRC_SUCCESS);
    // With no user interface, the source reports a transfer ready as soon as it is enabled.
    EXPECT_EQ(m_client->nextNotification(), MSG_XFERREADY);
    // Capabilities are fixed while the source is enabled.
    EXPECT_EQ(m_client->setFix32(ICAP_XRESOLUTION, 50), TWRC_FAILURE);
    // The refusal is a sequence error because the source is enabled, not a bad value.
    EXPECT_EQ(m_client->sourceCondition(), TWCC_SEQERROR);
    TW_SETUPMEMXFER setup{};
    ASSERT_EQ(m_client->source(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    EXPECT_GT(setup.Preferred, 0u);
    // The preferred buffer size is a whole multiple of the minimum.
    EXPECT_EQ(setup.Preferred % setup.MinBufSize, 0u);
    // With a 2000-byte buffer, the 58300-byte page needs at least 30 strips.
    const MemoryPage page = transferMemoryPage(*m_client, 2000);
    EXPECT_EQ(page.rc, TWRC_XFERDONE);
    // 8.5 x 11 in at 25 dpi.
    const TW_INT32 width = page.info.ImageWidth, length = page.info.ImageLength;
    // The fields are copied into locals before the EXPECT macros, which take their arguments by
    // reference.
    const TW_INT16 bits = page.info.BitsPerPixel, type = page.info.PixelType;
    // 8.5 in x 25 dpi is 212.5, which comes out as 212 pixels.
    EXPECT_EQ(width, 212);
    EXPECT_EQ(length, 275);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(type, TWPT_GRAY);
    EXPECT_DOUBLE_EQ(fix32ToDouble(page.info.XResolution), 25);
    EXPECT_EQ(page.rowCount, 275u);
    // Solid black, zero is darkest.
    EXPECT_EQ(std::count(page.rows.begin(), page.rows.end(), 0), static_cast<long>(page.rows.size()));
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(m_client->source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    const TW_UINT16 count = pending.Count;
    // A flatbed has one page, so no transfers remain.
    EXPECT_EQ(count, 0);
    // After the last transfer the source asks the application to close it.
    EXPECT_EQ(m_client->nextNotification(), MSG_CLOSEDSREQ);
    EXPECT_EQ(m_client->disable(), TWRC_SUCCESS);
}

// SANE sends one-bit data with 1 for black and grey with 0 for black; the application gets
// whichever its pixel flavor says.
TEST_F(DsmEntryTest, DataComesInTheNegotiatedPixelFlavor) {
    struct Case {
        TW_UINT16 pixelType;
        TW_UINT16 flavor;
        std::uint8_t blackByte;
    };
    // For each pixel type, chocolate makes black 0x00 and vanilla makes it 0xff. The source must
    // invert black-and-white for chocolate and grey for vanilla.
    for (const Case c : {Case{TWPT_BW, TWPF_CHOCOLATE, 0x00}, Case{TWPT_BW, TWPF_VANILLA, 0xff},
                         Case{TWPT_GRAY, TWPF_CHOCOLATE, 0x00}, Case{TWPT_GRAY, TWPF_VANILLA, 0xff}}) {
        // Black-and-white and grey are types 0 and 1, chocolate and vanilla flavors 0 and 1, so
        // the four cases are traced as 0, 1, 10 and 11.
        SCOPED_TRACE(c.pixelType * 10 + c.flavor);
        // Each pass opens the source again, and the open restores the first settings, so one
        // case's flavor cannot carry into the next.
        openSmallGreySource();
        ASSERT_EQ(m_client->setOne(ICAP_PIXELTYPE, TWTY_UINT16, c.pixelType), TWRC_SUCCESS);
        ASSERT_EQ(m_client->setOne(ICAP_PIXELFLAVOR, TWTY_UINT16, c.flavor), TWRC_SUCCESS);
        ASSERT_EQ(m_client->setDeviceOptions({{"test-picture", 's', "Solid black"}}), TWRC_SUCCESS);
        ASSERT_EQ(m_client->enable(), TWRC_SUCCESS);
        const MemoryPage page = transferMemoryPage(*m_client);
        ASSERT_EQ(page.rc, TWRC_XFERDONE);
        // 212 / 8 gives 26 whole bytes holding 208 pixels. The last 4 pixels and any row padding
        // are left unchecked.
        const std::size_t usedBytes = c.pixelType == TWPT_BW ? 212 / 8 : 212;  // whole bytes of pixels
        // Rows are indexed by bytesPerRow because a row can hold more bytes than its pixels use.
        for (std::uint32_t row = 0; row < page.rowCount; ++row)
            for (std::size_t i = 0; i < usedBytes; ++i)
                ASSERT_EQ(page.rows[row * page.bytesPerRow + i], c.blackByte) << row << "," << i;
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(m_client->source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(m_client->disable(), TWRC_SUCCESS);
        m_client->closeSource();
    }
}

TEST_F(DsmEntryTest, NativeTransferIsAPackedBitmap) {
    openSmallGreySource();
    ASSERT_EQ(m_client->setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_SUCCESS);
    ASSERT_EQ(m_client->setDeviceOptions({{"test-picture", 's', "Solid white"}}), TWRC_SUCCESS);
    ASSERT_EQ(m_client->enable(), TWRC_SUCCESS);
    TW_HANDLE dib = nullptr;
    // A native transfer hands back a memory handle holding a packed bitmap.
    ASSERT_EQ(m_client->source(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
    platform::GlobalMemory block(dib);
    platform::GlobalLock lock(block.get());
    const auto* bytes = static_cast<const std::uint8_t*>(lock.data());
    std::int32_t width, height;
    std::uint16_t bits;
    // In the bitmap header, width is at byte 4, height at byte 8 and bits per pixel at byte 14.
    std::memcpy(&width, bytes + 4, 4);
    std::memcpy(&height, bytes + 8, 4);
    std::memcpy(&bits, bytes + 14, 2);
    EXPECT_EQ(width, 212);
    EXPECT_EQ(height, 275);
    EXPECT_EQ(bits, 1);
    // Rows are padded to 32 bits: (212 + 31) / 32 = 7 words, so 28 bytes per row.
    const std::size_t stride = ((212 + 31) / 32) * 4;
    // 40 header bytes, plus 8 for two colour-table entries, plus 28 x 275 bytes of pixels, is 7748
    // bytes in all.
    ASSERT_EQ(lock.size(), 40 + 8 + stride * 275);
    // Chocolate: 0 is black in the colour table, so white pages are all ones.
    EXPECT_EQ(bytes[40], 0);
    // The first blue byte of each colour-table entry: entry 0 is black, entry 1 is white.
    EXPECT_EQ(bytes[44], 255);
    // The first pixel byte, right after the colour table, is all ones.
    EXPECT_EQ(bytes[48], 0xff);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(m_client->source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
}

TEST_F(DsmEntryTest, FeederBatchEndsWhenTheFeederIsEmptyOrTheCountIsReached) {
    struct Case {
        TW_INT16 count;
        int pages;
    };
    // A count of -1 runs until the test device's feeder is empty after 10 pages; a count of 3
    // stops after three.
    for (const Case c : {Case{-1, 10}, Case{3, 3}}) {
        SCOPED_TRACE(c.count);
        openSmallGreySource();
        ASSERT_EQ(m_client->setOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
        ASSERT_EQ(m_client->setOne(CAP_XFERCOUNT, TWTY_INT16, static_cast<TW_UINT16>(c.count)), TWRC_SUCCESS);
        ASSERT_EQ(m_client->enable(), TWRC_SUCCESS);
        int pages = 0;
        TW_PENDINGXFERS pending{};
        do {
            // A 1 MiB buffer is far larger than the 58300-byte page.
            const MemoryPage page = transferMemoryPage(*m_client, 1 << 20);
            ASSERT_EQ(page.rc, TWRC_XFERDONE);
            ++pages;
            ASSERT_EQ(m_client->source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        } while (pending.Count != 0 && pages < 20);
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(m_client->disable(), TWRC_SUCCESS);
        m_client->closeSource();
    }
}

TEST_F(DsmEntryTest, ForcedDeviceStatusesBecomeConditions) {
    struct Case {
        const char* status;
        TW_UINT16 rc;
        TW_UINT16 condition;
    };
    // Each forced SANE status must surface as a return code and condition. Cancelled is not a
    // failure, so its condition stays success.
    for (const Case c : {Case{"SANE_STATUS_JAMMED", TWRC_FAILURE, TWCC_PAPERJAM},
                         Case{"SANE_STATUS_NO_DOCS", TWRC_FAILURE, TWCC_NOMEDIA},
                         Case{"SANE_STATUS_IO_ERROR", TWRC_FAILURE, TWCC_CHECKDEVICEONLINE},
                         Case{"SANE_STATUS_CANCELLED", TWRC_CANCEL, TWCC_SUCCESS}}) {
        SCOPED_TRACE(c.status);
        openSmallGreySource();
        // The test device answers reads with this status instead of data.
        ASSERT_EQ(m_client->setDeviceOptions({{"read-return-value", 's', c.status}}), TWRC_SUCCESS);
        ASSERT_EQ(m_client->enable(), TWRC_SUCCESS);
        const MemoryPage page = transferMemoryPage(*m_client);
        EXPECT_EQ(page.rc, c.rc);
        EXPECT_EQ(m_client->sourceCondition(), c.condition);
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(m_client->source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        const TW_UINT16 count = pending.Count;
        // After a failed or cancelled page, no transfers remain pending.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(m_client->disable(), TWRC_SUCCESS);
        m_client->closeSource();
    }
}

// A page given up halfway, while the device is still sending it (quickly, or slowly so a read
// is under way) or has sent more than the source holds ahead: the device comes back ready and
// the next page arrives whole.
TEST_F(DsmEntryTest, PageGivenUpHalfwayLeavesTheDeviceReadyForTheNextPage) {
    struct Case {
        bool reset;  // otherwise disabled at once
        bool slowDevice;
    };
    // Every pairing of reset or immediate disable with a fast or slow device.
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(std::string(c.reset ? "reset" : "disable") + (c.slowDevice ? ", slow device" : ""));
        ASSERT_TRUE(m_client->openSource());
        ASSERT_EQ(m_client->setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
        // 300 dpi grey US Letter: 8.4 MB, more than is read ahead.
        ASSERT_EQ(m_client->setFix32(ICAP_XRESOLUTION, 300), TWRC_SUCCESS);
        ASSERT_EQ(m_client->setOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_USLETTER), TWRC_SUCCESS);
        ASSERT_EQ(m_client->setDeviceOptions({{"read-delay", 'b', c.slowDevice ? "1" : "0"},
                                              {"read-delay-duration", 'i', "200000"}}),
                  TWRC_SUCCESS);
        ASSERT_EQ(m_client->enable(), TWRC_SUCCESS);
        // Only one 64 KiB strip is taken before the page is given up.
        std::vector<std::uint8_t> buffer(1 << 16);
        TW_IMAGEMEMXFER xfer{};
        // The buffer belongs to the application and is passed as a plain pointer.
        xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
        ASSERT_EQ(m_client->source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
        if (c.reset) {
            TW_PENDINGXFERS pending{};
            // Resetting the pending transfers drops the rest of the page and any that follow.
            ASSERT_EQ(m_client->source(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
            const TW_UINT16 count = pending.Count;
            EXPECT_EQ(count, 0);
        }
        // In the disable cases this comes straight after the single strip, with the device still
        // sending.
        EXPECT_EQ(m_client->disable(), TWRC_SUCCESS);
        m_client->closeSource();

        // A small black page at 25 dpi follows; it must arrive whole, 275 rows of zeros, with
        // nothing left over from the abandoned page.
        openSmallGreySource();
        ASSERT_EQ(m_client->setDeviceOptions({{"test-picture", 's', "Solid black"}}), TWRC_SUCCESS);
        ASSERT_EQ(m_client->enable(), TWRC_SUCCESS);
        const MemoryPage page = transferMemoryPage(*m_client);
        ASSERT_EQ(page.rc, TWRC_XFERDONE);
        EXPECT_EQ(page.rowCount, 275u);
        EXPECT_EQ(std::count(page.rows.begin(), page.rows.end(), 0), static_cast<long>(page.rows.size()));
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(m_client->source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(m_client->disable(), TWRC_SUCCESS);
        m_client->closeSource();
    }
}

// Options read from the device between strips while the host reads the page ahead (here more
// than its ring holds): the page arrives as it does without them.
TEST_F(DsmEntryTest, CapabilitiesAskedBetweenStripsLeaveThePageIntact) {
    // Both passes are kept so the page read with asks in between can be compared with the page
    // read without them.
    std::vector<MemoryPage> pages;
    for (const bool ask : {false, true}) {
        SCOPED_TRACE(ask ? "resolution asked between strips" : "strips alone");
        ASSERT_TRUE(m_client->openSource());
        ASSERT_EQ(m_client->setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
        ASSERT_EQ(m_client->setFix32(ICAP_XRESOLUTION, 300), TWRC_SUCCESS);
        ASSERT_EQ(m_client->setOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_USLETTER), TWRC_SUCCESS);
        ASSERT_EQ(m_client->setDeviceOptions({{"test-picture", 's', "Grid"}}), TWRC_SUCCESS);
        ASSERT_EQ(m_client->enable(), TWRC_SUCCESS);
        // Each ask reaches the device through the host, whatever the device answers mid-page.
        const auto askResolution = [&] { m_client->capability(ICAP_XRESOLUTION, MSG_GETCURRENT); };
        // nullptr becomes an empty function, so the pass without asks runs no callback.
        pages.push_back(transferMemoryPage(*m_client, 1 << 16, ask ? std::function<void()>(askResolution) : nullptr));
        EXPECT_EQ(pages.back().rc, TWRC_XFERDONE);
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(m_client->source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(m_client->disable(), TWRC_SUCCESS);
        m_client->closeSource();
    }
    // 11 in x 300 dpi gives 3300 rows.
    EXPECT_EQ(pages[0].rowCount, 3300u);
    EXPECT_EQ(pages[1].rowCount, pages[0].rowCount);
    // The two pages must match byte for byte.
    EXPECT_TRUE(pages[1].rows == pages[0].rows);
}

TEST_F(DsmEntryTest, CustomDataComesBackAndBadBlocksAreRefused) {
    ASSERT_TRUE(m_client->openSource());
    // 77 dpi is saved in the custom data, then overwritten with 120, then brought back by
    // restoring the block.
    ASSERT_EQ(m_client->setFix32(ICAP_XRESOLUTION, 77), TWRC_SUCCESS);
    TW_CUSTOMDSDATA data{};
    ASSERT_EQ(m_client->source(DG_CONTROL, DAT_CUSTOMDSDATA, MSG_GET, &data), TWRC_SUCCESS);
    // The returned block is kept wrapped for the rest of the test, so data.hData stays usable for
    // the set that follows.
    platform::GlobalMemory saved(data.hData);
    ASSERT_EQ(m_client->setFix32(ICAP_XRESOLUTION, 120), TWRC_SUCCESS);
    ASSERT_EQ(m_client->source(DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, &data), TWRC_SUCCESS);
    EXPECT_DOUBLE_EQ(m_client->capability(ICAP_XRESOLUTION, MSG_GETCURRENT)->current(), 77);

    // A length beyond the block, or a broken line: refused, nothing changed.
    TW_CUSTOMDSDATA tooLong{data.InfoLength + 1, data.hData};
    // One byte more than the block holds must be refused.
    EXPECT_EQ(m_client->source(DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, &tooLong), TWRC_FAILURE);
    EXPECT_EQ(m_client->sourceCondition(), TWCC_BADVALUE);
    // The tab inside an option name breaks the block's line format. The whole block is refused,
    // including the valid colour mode before it.
    EXPECT_EQ(m_client->setDeviceOptions({{"mode", 's', "Color"}, {"resolution\tx", 'i', "5"}}), TWRC_FAILURE);
    EXPECT_EQ(m_client->sourceCondition(), TWCC_BADVALUE);
    // The pixel type is not colour, showing that nothing from the refused block was applied.
    EXPECT_NE(m_client->capability(ICAP_PIXELTYPE, MSG_GETCURRENT)->current(), TWPT_RGB);
}

}  // namespace
}  // namespace pagimo::sanedsm::testing
