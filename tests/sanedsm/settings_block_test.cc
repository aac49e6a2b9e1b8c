// The settings block a source hands out and takes back (outside input when it comes back), the
// identities made from the device list, and the capability containers read from a set.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/global_memory.h"
#include "sanedsm/containers.h"
#include "sanedsm/custom_data.h"
#include "sanedsm/source_manager.h"

namespace pagimo::sanedsm {
namespace {

using namespace twain;

// encodeSettings followed by decodeSettings must give back each option's name, type, words and
// text. The prefix check pins the format: a header line, then one tab-separated line per option
// with name, a type letter and the value, where ints are written in decimal and strings as hex
// digits.
TEST(SettingsBlockTest, RoundTripsEveryKindOfOption) {
    const std::vector<SavedOption> options = {
        {"mode", SANE_TYPE_STRING, {}, "Color"},
        {"resolution", SANE_TYPE_INT, {300}, ""},
        {"br-x", SANE_TYPE_FIXED, {SANE_FIX(215.9)}, ""},
        {"gamma-table", SANE_TYPE_INT, {0, 1, -7, 255}, ""},
        {"three-pass", SANE_TYPE_BOOL, {SANE_TRUE}, ""},
        {"string", SANE_TYPE_STRING, {}, "tab\there, newline\nthere"},
    };
    const std::string block = encodeSettings(options);
    EXPECT_EQ(block.rfind("pagimo-sane-settings 1\nmode\ts\t436f6c6f72\nresolution\ti\t300\n", 0), 0u);
    const std::optional<std::vector<SavedOption>> back = decodeSettings(block);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ((*back)[i].name, options[i].name);
        EXPECT_EQ((*back)[i].type, options[i].type);
        EXPECT_EQ((*back)[i].words, options[i].words);
        EXPECT_EQ((*back)[i].text, options[i].text);
    }
}

TEST(SettingsBlockTest, RefusesMalformedBlocksWithTheLine) {
    struct Case {
        const char* name;
        std::string block;
        const char* reason;
    };
    const std::string header = "pagimo-sane-settings 1\n";
    const Case cases[] = {
        {"no header", "mode\ts\t41\n", "header"},
        {"other version", "pagimo-sane-settings 2\n", "header"},
        {"unknown type", header + "mode\tx\t41\n", "line 2"},
        {"bad name", header + "mo de\ts\t41\n", "line 2"},
        {"odd hex", header + "mode\ts\t4\n", "line 2"},
        {"zero byte in a string", header + "mode\ts\t4100\n", "line 2"},
        {"word beyond 32 bits", header + "resolution\ti\t99999999999\n", "line 2"},
        {"trailing comma", header + "gamma\ti\t1,2,\n", "line 2"},
        {"missing value", header + "resolution\ti\n", "line 2"},
        {"third line", header + "resolution\ti\t5\nx\ti\tfive\n", "line 3"},
        {"too large", header + std::string(2 << 20, 'a'), "larger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(decodeSettings(c.block, &reason).has_value());
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// A product name is the model cut to 33 characters. A repeated name gets " #2", so the second
// 40-character model is cut to 30 characters to make room for those 3. An empty model falls back
// to the device name. Ids count from 1 in list order.
TEST(SourceEntriesTest, ProductNamesAreUniqueAndFitTheField) {
    const std::string longModel(40, 'M');
    const std::vector<DeviceInfo> devices = {
        {"test:0", "Noname", "frontend-tester", "virtual device"},
        {"test:1", "Noname", "frontend-tester", "virtual device"},
        {"usb:1", "ACME", longModel, "flatbed scanner"},
        {"usb:2", "ACME", longModel, "flatbed scanner"},
        {"net:3", "", "", "scanner"},
    };
    const std::vector<SourceEntry> entries = makeSourceEntries(devices);
    ASSERT_EQ(entries.size(), devices.size());
    const std::string expected[] = {"frontend-tester", "frontend-tester #2", std::string(33, 'M'),
                                    std::string(30, 'M') + " #2", "net:3"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TW_IDENTITY& id = entries[i].identity;
        EXPECT_EQ(std::string(id.ProductName), expected[i]);
        // ProductName must end at byte 33, so 33 characters plus the terminator fit the field.
        EXPECT_EQ(id.ProductName[33], '\0');
        EXPECT_EQ(id.Id, i + 1);
        EXPECT_EQ(entries[i].deviceName, devices[i].name);
        EXPECT_EQ(std::string(id.Manufacturer), devices[i].vendor);
    }
}

// A container in global memory with exactly these bytes.
platform::GlobalMemory block(const void* bytes, std::size_t size) {
    platform::GlobalMemory memory = platform::GlobalMemory::allocate(size);
    platform::GlobalLock lock(memory.get());
    std::memcpy(lock.data(), bytes, size);
    return memory;
}

TEST(ContainersTest, ReadsTheValueASetAsksFor) {
    // The item is UINT16, so only the low 16 bits count: 0xabcd0002 must read as slot 2.
    const TW_ONEVALUE one{TWTY_UINT16, 0xabcd0002u};  // a narrow item in the low bytes
    platform::GlobalMemory oneBlock = block(&one, sizeof one);
    std::optional<RequestedValue> v = readRequestedValue(TW_CAPABILITY{ICAP_PIXELTYPE, TWON_ONEVALUE, oneBlock.get()});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->slot, 2u);

    // The enumeration head takes 14 bytes: item type (2), item count (4), current index (4) and
    // default index (4). Three 4-byte items follow at once. Only 14 bytes of the struct are
    // copied, so the items start right after the head.
    std::uint8_t enumeration[14 + 3 * 4] = {};
    // The current index is 2, so the item asked for is the third, 300.
    const TW_ENUMERATION head{TWTY_FIX32, 3, 2, 0, {0}};
    std::memcpy(enumeration, &head, 14);
    const TW_UINT32 items[] = {fix32ToSlot(doubleToFix32(75)), fix32ToSlot(doubleToFix32(150)),
                               fix32ToSlot(doubleToFix32(300))};
    std::memcpy(enumeration + 14, items, sizeof items);
    platform::GlobalMemory enumBlock = block(enumeration, sizeof enumeration);
    v = readRequestedValue(TW_CAPABILITY{ICAP_XRESOLUTION, TWON_ENUMERATION, enumBlock.get()});
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(slotAsNumber(v->itemType, v->slot), 300);

    // Refused: an index past the items, more items than the block holds, a short block, an
    // unknown item type, no block at all.
    TW_ENUMERATION bad = head;
    // With 3 items, the valid indexes are 0 to 2, so index 3 is past the end.
    bad.CurrentIndex = 3;
    std::memcpy(enumeration, &bad, 14);
    platform::GlobalMemory badIndex = block(enumeration, sizeof enumeration);
    EXPECT_FALSE(readRequestedValue(TW_CAPABILITY{ICAP_XRESOLUTION, TWON_ENUMERATION, badIndex.get()}));
    bad = head;
    // The block holds room for only 3 items, but the head claims 4.
    bad.NumItems = 4;
    std::memcpy(enumeration, &bad, 14);
    platform::GlobalMemory tooMany = block(enumeration, sizeof enumeration);
    EXPECT_FALSE(readRequestedValue(TW_CAPABILITY{ICAP_XRESOLUTION, TWON_ENUMERATION, tooMany.get()}));
    // 4 bytes cannot hold the 2-byte item type plus the 4-byte item.
    platform::GlobalMemory shortBlock = block(&one, 4);
    EXPECT_FALSE(readRequestedValue(TW_CAPABILITY{ICAP_PIXELTYPE, TWON_ONEVALUE, shortBlock.get()}));
    const TW_ONEVALUE frame{TWTY_FRAME, 0};
    platform::GlobalMemory frameBlock = block(&frame, sizeof frame);
    EXPECT_FALSE(readRequestedValue(TW_CAPABILITY{ICAP_PIXELTYPE, TWON_ONEVALUE, frameBlock.get()}));
    EXPECT_FALSE(readRequestedValue(TW_CAPABILITY{ICAP_PIXELTYPE, TWON_ONEVALUE, nullptr}));
}

// A list with a current value becomes an enumeration of 14 + 3*2 = 20 bytes, little-endian. The
// current and default values are stored as their positions in the items: USLEGAL is at 2 and NONE
// is at 0.
TEST(ContainersTest, BuildsTheShapesTheStandardLaysOut) {
    CapabilityValue sizes;
    sizes.itemType = TWTY_UINT16;
    sizes.items = {TWSS_NONE, TWSS_USLETTER, TWSS_USLEGAL};
    sizes.current = TWSS_USLEGAL;
    sizes.defaultValue = TWSS_NONE;
    TW_UINT16 conType = 0;
    platform::GlobalMemory memory(makeFullContainer(sizes, conType));
    ASSERT_EQ(conType, TWON_ENUMERATION);
    ASSERT_EQ(memory.size(), 14u + 3 * 2);
    platform::GlobalLock lock(memory.get());
    const std::uint8_t expected[] = {4, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 4, 0};
    EXPECT_EQ(std::memcmp(lock.data(), expected, sizeof expected), 0);
}

}  // namespace
}  // namespace pagimo::sanedsm
