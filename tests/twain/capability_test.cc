/*
 * Tests the building and parsing of capability containers, and the helpers that read a capability
 * from a source through a TwainContext and send values back to it. The container tests build
 * blocks with MakeOneValue, MakeEnumeration, MakeArray and MakeRange and compare their raw bytes,
 * and they feed short or odd byte lists to ParseContainer, which must refuse them. The fixture
 * hooks a FakeCapabilitySource to a context. Each fixture test first stores the source's answers
 * (raw, enumeration, array, range, oneValue, fix32), then calls a reader or setter, then checks
 * the result or the fake's recorded gets and sets. An answer must be stored before the call that
 * reads it.
 */
#include "twain/capability.h"

#include "capability_source.h"
#include "twain/capability_container.h"
#include "twain/dsm_loader.h"
#include "twain/twain_context.h"
#include "twain/twain_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pagimo::twain {
namespace {

using test::FakeCapabilitySource;

// Turns a double into the 32-bit slot a container holds for a FIX32, so expected items match what
// the parser returns. The slot keeps Whole in its low 16 bits and Frac in its high 16: 300.0 gives
// Whole 0x012c and Frac 0, and -0.5 gives Whole -1 (0xffff) and Frac 0x8000, which is 0x8000ffff.
TW_UINT32 fixSlot(double value) { return fix32ToSlot(doubleToFix32(value)); }

// Copies every byte the lock reports, so any trailing padding is compared too, not just the
// declared items.
std::vector<std::uint8_t> blockBytes(const platform::GlobalMemory& block) {
    platform::GlobalLock lock(block.get());
    const auto* data = static_cast<const std::uint8_t*>(lock.data());
    return std::vector<std::uint8_t>(data, data + lock.size());
}

TEST(CapabilityContainerTest, BuildsTheStandardsBytes) {
    // A one value is a 2-byte item type followed by a 4-byte slot, so a UINT16 of 2 still takes 6
    // bytes.
    EXPECT_EQ(blockBytes(MakeOneValue(TWTY_UINT16, 2)), (std::vector<std::uint8_t>{4, 0, 2, 0, 0, 0}));
    // Item type, count 2, current 1, default 0, items 0 and 2, then the record's padding.
    EXPECT_EQ(blockBytes(MakeEnumeration(TWTY_UINT16, {0, 2}, 1, 0)),
              (std::vector<std::uint8_t>{4, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));
    // FIX32 300.0: Whole 300 (0x012c), Frac 0.
    EXPECT_EQ(blockBytes(MakeEnumeration(TWTY_FIX32, {fixSlot(300.0)}, 0, 0)),
              (std::vector<std::uint8_t>{7, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2c, 0x01, 0, 0, 0, 0}));
    // Item type, count 1, then item 5 in two bytes and two bytes of padding, so the block is 10
    // bytes rather than 8.
    EXPECT_EQ(blockBytes(MakeArray(TWTY_UINT16, {5})), (std::vector<std::uint8_t>{4, 0, 1, 0, 0, 0, 5, 0, 0, 0}));
    // A range is the 2-byte item type plus five 4-byte slots (min, max, step, default, current): 2
    // + 5 × 4 = 22. The arguments are raw slots, not converted with fixSlot, so each byte reads
    // back as the number passed.
    const std::vector<std::uint8_t> range = blockBytes(MakeRange(TWTY_FIX32, 1, 2, 3, 0, 5));
    ASSERT_EQ(range.size(), 22u);
    EXPECT_EQ(range[0], 7);
    EXPECT_EQ(range[2], 1);
    EXPECT_EQ(range[6], 2);
    EXPECT_EQ(range[10], 3);
    EXPECT_EQ(range[14], 0);
    EXPECT_EQ(range[18], 5);
}

// A labelled block and the container type it claims to be. The same list feeds the parser test and
// the fixture test, so both levels must refuse the same inputs.
struct MalformedCase {
    const char* what;
    TW_UINT16 conType;
    std::vector<std::uint8_t> bytes;
};

// A 6-byte array header (item type TWTY_STR32, count 1) followed by one zeroed string slot. The
// byte count matches exactly, so the refusal can only come from the item type.
std::vector<std::uint8_t> stringArray() {
    std::vector<std::uint8_t> bytes(6 + sizeof(TW_STR32), 0);
    bytes[0] = TWTY_STR32;
    bytes[2] = 1;
    return bytes;
}

// Blocks shorter than what they declare, or of shapes no reader handles.
const std::vector<MalformedCase>& malformedContainers() {
    // Built once and kept static, so both tests can loop over the same reference. Most cases miss
    // their needed size by one byte: a one value needs 6 bytes, an enumeration header 14, an array
    // of two FIX32 6 + 8 = 14, and a range 22. The 2^32-1 count declares far more items than the
    // 18 bytes hold.
    static const std::vector<MalformedCase> cases{
        {"one value of 5 bytes", TWON_ONEVALUE, {7, 0, 0, 0, 1}},
        {"item type only", TWON_ONEVALUE, {7}},
        {"enumeration header cut short", TWON_ENUMERATION, {7, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"enumeration of 3 items holding 2", TWON_ENUMERATION,
         {4, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0}},
        {"enumeration declaring 2^32-1 items", TWON_ENUMERATION,
         {7, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"array of 2 FIX32 holding 7 bytes", TWON_ARRAY, {7, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0}},
        {"array header cut short", TWON_ARRAY, {7, 0, 1, 0, 0}},
        {"range of 21 bytes", TWON_RANGE, std::vector<std::uint8_t>(21, 0)},
        {"unknown container type", 9, {7, 0, 0, 0, 0, 0}},
        {"list of 34-byte strings", TWON_ARRAY, stringArray()},
    };
    return cases;
}

// Each case must fail with its real length. A null pointer with a nonzero length, and
// ReadContainer given a null handle, must fail as well.
TEST(CapabilityContainerTest, MalformedBlocksAreRefused) {
    for (const MalformedCase& c : malformedContainers()) {
        TContainerValues values;
        EXPECT_FALSE(ParseContainer(c.conType, c.bytes.data(), c.bytes.size(), values)) << c.what;
    }
    TContainerValues values;
    EXPECT_FALSE(ParseContainer(TWON_ONEVALUE, nullptr, 6, values));
    EXPECT_FALSE(ReadContainer(TWON_ONEVALUE, nullptr, values));
}

// Exactly 18 bytes: the 14-byte header plus two UINT16 items, without the two padding bytes
// MakeEnumeration adds. The parse still succeeds, so the length check counts the items but not the
// padding.
TEST(CapabilityContainerTest, ExactSizeEnumerationWithoutPaddingIsRead) {
    const std::vector<std::uint8_t> bytes{4, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 4, 0};
    TContainerValues values;
    ASSERT_TRUE(ParseContainer(TWON_ENUMERATION, bytes.data(), bytes.size(), values));
    EXPECT_EQ(values.Items, (std::vector<TW_UINT32>{3, 4}));
    EXPECT_EQ(values.CurrentIndex, 1u);
}

// Members are built in declaration order, so the cache exists before the context that takes it,
// and the context exists before the source is attached to it.
class CapabilityTest : public testing::Test {
protected:
    CapabilityTest() : context(cache) { source.attach(context); }

    TManagerCache cache;
    TwainContext context;
    FakeCapabilitySource source;
};

// Each malformed block is served for both a FIX32 and a UINT16 capability. All three readers must
// report failure, not just the parser. Finally a source that answers with no container at all must
// also fail the one-value read.
TEST_F(CapabilityTest, ShortContainersFromTheSourceAreFailedReads) {
    for (const MalformedCase& c : malformedContainers()) {
        source.raw(ICAP_XRESOLUTION, c.conType, c.bytes);
        source.raw(ICAP_PIXELTYPE, c.conType, c.bytes);
        TDoubleList resolution;
        TIntegerList pixelType;
        EXPECT_FALSE(GetFix32asDouble(context, ICAP_XRESOLUTION, resolution)) << c.what;
        EXPECT_FALSE(GetUINT16asInteger(context, ICAP_PIXELTYPE, pixelType)) << c.what;
        double one = 0.0;
        EXPECT_FALSE(GetOneFIX32asDouble(context, ICAP_XRESOLUTION, one)) << c.what;
    }
    source.noContainer(ICAP_GAMMA);
    double gamma = 0.0;
    EXPECT_FALSE(GetOneFIX32asDouble(context, ICAP_GAMMA, gamma));
}

// A negative FIX32 one value for X or Y resolution, -1 as well as -5.5, becomes a one-item list of
// 300 whose current is 300. Brightness gets no such substitution.
TEST_F(CapabilityTest, NegativeOneValueResolutionReadsAs300) {
    source.fix32(ICAP_XRESOLUTION, -1.0);
    source.fix32(ICAP_YRESOLUTION, -5.5);
    source.fix32(ICAP_BRIGHTNESS, -1.0);
    TDoubleList x, y, brightness;
    ASSERT_TRUE(GetFix32asDouble(context, ICAP_XRESOLUTION, x));
    ASSERT_TRUE(GetFix32asDouble(context, ICAP_YRESOLUTION, y));
    ASSERT_TRUE(GetFix32asDouble(context, ICAP_BRIGHTNESS, brightness));
    for (TDoubleList* list : {&x, &y}) {
        ASSERT_EQ(list->Count(), 1);
        EXPECT_EQ(list->Item(0), 300.0);
        EXPECT_EQ(list->CurrentValue(), 300.0);
    }
    EXPECT_EQ(brightness.Item(0), -1.0);  // only resolutions get the rule
}

// Every container shape must be accepted. An enumeration with current index 1 gives current 200.
// An array gives its items. A range gives no items, only min, max, step, and current -0.5 taken
// from the range's current slot. A one value gives a single item that is also the current.
TEST_F(CapabilityTest, ListReadersTakeEveryContainerShape) {
    source.enumeration(ICAP_XRESOLUTION, TWTY_FIX32, {fixSlot(100), fixSlot(200), fixSlot(300)}, 1);
    source.array(ICAP_YRESOLUTION, TWTY_FIX32, {fixSlot(75), fixSlot(150)});
    // Arguments after the item type: min, max, step, default, current.
    source.range(ICAP_BRIGHTNESS, TWTY_FIX32, fixSlot(-1000), fixSlot(1000), fixSlot(1), 0, fixSlot(-0.5));
    source.enumeration(ICAP_PIXELTYPE, TWTY_UINT16, {0, 1, 2}, 2);
    source.oneValue(ICAP_BITDEPTH, TWTY_UINT16, 8);

    TDoubleList x, y, brightness;
    TIntegerList pixelType, bitDepth;
    x.Add(1.0);  // a successful read replaces what was there
    ASSERT_TRUE(GetFix32asDouble(context, ICAP_XRESOLUTION, x));
    EXPECT_EQ(x.Count(), 3);
    EXPECT_EQ(x.Item(0), 100.0);
    EXPECT_EQ(x.CurrentValue(), 200.0);
    ASSERT_TRUE(GetFix32asDouble(context, ICAP_YRESOLUTION, y));
    EXPECT_EQ(y.Count(), 2);
    EXPECT_EQ(y.Item(1), 150.0);
    ASSERT_TRUE(GetFix32asDouble(context, ICAP_BRIGHTNESS, brightness));
    // A range answer leaves the list without items; the bounds travel separately.
    EXPECT_EQ(brightness.Count(), 0);
    EXPECT_EQ(brightness.RangeMin(), -1000.0);
    EXPECT_EQ(brightness.RangeMax(), 1000.0);
    EXPECT_EQ(brightness.RangeStep(), 1.0);
    EXPECT_EQ(brightness.CurrentValue(), -0.5);
    ASSERT_TRUE(GetUINT16asInteger(context, ICAP_PIXELTYPE, pixelType));
    EXPECT_EQ(pixelType.Count(), 3);
    EXPECT_EQ(pixelType.CurrentValue(), 2);
    ASSERT_TRUE(GetUINT16asInteger(context, ICAP_BITDEPTH, bitDepth));
    EXPECT_EQ(bitDepth.Count(), 1);
    EXPECT_EQ(bitDepth.CurrentValue(), 8);
}

// An empty enumeration fails the FIX32 reader but is a successful, empty read for the UINT16
// reader. A current index equal to the item count (1 of 1 item) fails, and INT32 items fail the
// UINT16 reader.
TEST_F(CapabilityTest, EnumerationEdgeCases) {
    TDoubleList doubles;
    TIntegerList integers;
    // Arguments: item type, items, current index.
    source.enumeration(ICAP_XRESOLUTION, TWTY_FIX32, {}, 0);
    source.enumeration(ICAP_PIXELTYPE, TWTY_UINT16, {}, 0);
    EXPECT_FALSE(GetFix32asDouble(context, ICAP_XRESOLUTION, doubles));
    EXPECT_TRUE(GetUINT16asInteger(context, ICAP_PIXELTYPE, integers));
    EXPECT_EQ(integers.Count(), 0);
    // A current index beyond the items, and items of the wrong width.
    source.enumeration(ICAP_XRESOLUTION, TWTY_FIX32, {fixSlot(100)}, 1);
    source.enumeration(ICAP_PIXELTYPE, TWTY_INT32, {0, 1}, 0);
    EXPECT_FALSE(GetFix32asDouble(context, ICAP_XRESOLUTION, doubles));
    EXPECT_FALSE(GetUINT16asInteger(context, ICAP_PIXELTYPE, integers));
}

// The source never answers ICAP_CONTRAST. A failed read keeps the list's earlier item, whereas a
// successful read replaces what was there.
TEST_F(CapabilityTest, UnansweredGetLeavesTheListAlone) {
    TDoubleList list;
    list.Add(42.0);
    EXPECT_FALSE(GetFix32asDouble(context, ICAP_CONTRAST, list));
    EXPECT_EQ(list.Count(), 1);
}

// Each reader reinterprets the slot at its own width: 0xffff as INT16 is -1 and 0xfffffffe as
// INT32 is -2. Gamma 1.8 comes back within 1/65536, one unit of FIX32's 16-bit fraction. An
// enumeration answer is refused and leaves the output at 7.
TEST_F(CapabilityTest, OneValueReaders) {
    source.oneValue(CAP_FEEDERENABLED, TWTY_BOOL, 1);
    source.oneValue(CAP_XFERCOUNT, TWTY_INT16, 0xffff);
    source.oneValue(ICAP_AUTODISCARDBLANKPAGES, TWTY_INT32, 0xfffffffe);
    source.oneValue(CAP_DUPLEX, TWTY_UINT16, 2);
    source.fix32(ICAP_GAMMA, 1.8);
    source.enumeration(ICAP_FILTER, TWTY_UINT16, {0, 1}, 0);
    bool feeder = false;
    TW_INT16 count = 0;
    TW_INT32 discard = 0;
    TW_UINT16 duplex = 0;
    double gamma = 0.0;
    EXPECT_TRUE(GetOneBoolean(context, CAP_FEEDERENABLED, feeder));
    EXPECT_TRUE(feeder);
    EXPECT_TRUE(GetOneINT16(context, CAP_XFERCOUNT, count));
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(GetOneINT32(context, ICAP_AUTODISCARDBLANKPAGES, discard));
    EXPECT_EQ(discard, -2);
    EXPECT_TRUE(GetOneUINT16(context, CAP_DUPLEX, duplex));
    EXPECT_EQ(duplex, 2);
    EXPECT_TRUE(GetOneFIX32asDouble(context, ICAP_GAMMA, gamma));
    EXPECT_NEAR(gamma, 1.8, 1.0 / 65536);
    TW_UINT16 filter = 7;
    EXPECT_FALSE(GetOneUINT16(context, ICAP_FILTER, filter));  // an enumeration is not a one value
    EXPECT_EQ(filter, 7);
}

// Each capability is first answered as a UINT16 one value, because a setter sends nothing unless
// its preceding get succeeds. The item type that goes out is the setter's own, not the UINT16 the
// source answered with.
TEST_F(CapabilityTest, OneValueSettersSendTheirItemType) {
    for (TW_UINT16 cap : {CAP_AUTOSCAN, CAP_XFERCOUNT, ICAP_AUTODISCARDBLANKPAGES, ICAP_FILTER, ICAP_HIGHLIGHT}) {
        source.oneValue(cap, TWTY_UINT16, 0);
    }
    EXPECT_TRUE(SetOnBoolCapability(context, true, CAP_AUTOSCAN));
    EXPECT_TRUE(SetOneINT16Capability(context, -1, CAP_XFERCOUNT));
    EXPECT_TRUE(SetOneINT32Capability(context, -1, ICAP_AUTODISCARDBLANKPAGES));
    EXPECT_TRUE(SetOneUINT16Capability(context, 3, ICAP_FILTER));
    EXPECT_TRUE(SetOneDoubleAsFIX32Capability(context, ICAP_HIGHLIGHT, -0.5));
    const auto& sets = source.sets();
    ASSERT_EQ(sets.size(), 5u);
    // -1 as INT16 fills the low 16 bits (0xffff) and as INT32 all 32. FIX32 -0.5 is Whole -1 and
    // Frac 0x8000, which gives 0x8000ffff.
    const std::pair<TW_UINT16, TW_UINT32> expected[] = {
        {TWTY_BOOL, 1}, {TWTY_INT16, 0xffff}, {TWTY_INT32, 0xffffffff}, {TWTY_UINT16, 3}, {TWTY_FIX32, 0x8000ffff}};
    for (std::size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].Values.ConType, TWON_ONEVALUE) << i;
        EXPECT_EQ(sets[i].Values.ItemType, expected[i].first) << i;
        EXPECT_EQ(sets[i].Values.CurrentValue, expected[i].second) << i;
    }
}

// With nothing answered, both setters fail before sending, and gets records one request for each
// setter in call order. An answered get followed by a rejected set also returns false.
TEST_F(CapabilityTest, SettersSendNothingWhenTheGetFails) {
    TIntegerList list;
    list.Add(1);
    EXPECT_FALSE(SetOnBoolCapability(context, true, CAP_AUTOSCAN));
    EXPECT_FALSE(SetIntegerAsUINT16Capability(context, list, ICAP_PIXELTYPE));
    EXPECT_TRUE(source.sets().empty());
    EXPECT_EQ(source.gets, (std::vector<TW_UINT16>{CAP_AUTOSCAN, ICAP_PIXELTYPE}));
    source.oneValue(CAP_AUTOSCAN, TWTY_BOOL, 0);
    source.rejectSets(CAP_AUTOSCAN);
    EXPECT_FALSE(SetOnBoolCapability(context, true, CAP_AUTOSCAN));
}

// An empty list sends nothing and still succeeds. A list with items and a current sends an
// enumeration and then a one value. Adding a range sends a third container after those two.
TEST_F(CapabilityTest, ListSettersFollowTheChangeMask) {
    source.enumeration(ICAP_PIXELTYPE, TWTY_UINT16, {0, 1, 2}, 0);
    // All zeros, only so that the get before the set succeeds.
    source.range(ICAP_BRIGHTNESS, TWTY_FIX32, 0, 0, 0, 0, 0);
    TIntegerList pixelType;
    EXPECT_TRUE(SetIntegerAsUINT16Capability(context, pixelType, ICAP_PIXELTYPE));  // nothing to send
    EXPECT_TRUE(source.sets().empty());

    pixelType.Add(0);
    pixelType.Add(2);
    pixelType.SetCurrent(1);  // not among the items
    ASSERT_TRUE(SetIntegerAsUINT16Capability(context, pixelType, ICAP_PIXELTYPE));
    ASSERT_EQ(source.sets().size(), 2u);
    EXPECT_EQ(source.sets()[0].Values.ConType, TWON_ENUMERATION);
    EXPECT_EQ(source.sets()[0].Values.Items, (std::vector<TW_UINT32>{0, 2}));
    // The current value 1 is not among items {0, 2}, so the index goes out as 0xffffffff while the
    // value itself goes in the one value that follows.
    EXPECT_EQ(source.sets()[0].Values.CurrentIndex, 0xffffffffu);
    EXPECT_EQ(source.sets()[1].Values.ConType, TWON_ONEVALUE);
    EXPECT_EQ(source.sets()[1].Values.CurrentValue, 1u);

    source.clearSets();
    TDoubleList brightness;
    brightness.Add(10.0);
    brightness.Add(20.0);
    brightness.SetRangeMin(-100.0);
    brightness.SetRangeMax(100.0);
    brightness.SetRangeStep(0.5);
    brightness.SetCurrent(20.0);
    ASSERT_TRUE(SetDoubleAsFIX32Capability(context, brightness, ICAP_BRIGHTNESS));
    ASSERT_EQ(source.sets().size(), 3u);
    EXPECT_EQ(source.sets()[0].Values.ConType, TWON_ENUMERATION);
    // 20.0 is item 1 of {10, 20}.
    EXPECT_EQ(source.sets()[0].Values.CurrentIndex, 1u);
    EXPECT_EQ(source.sets()[1].Values.ConType, TWON_ONEVALUE);
    EXPECT_EQ(source.sets()[1].Values.CurrentValue, fixSlot(20.0));
    const TContainerValues& range = source.sets()[2].Values;
    EXPECT_EQ(range.ConType, TWON_RANGE);
    EXPECT_EQ(range.ItemType, TWTY_FIX32);
    EXPECT_EQ(range.MinValue, fixSlot(-100.0));
    EXPECT_EQ(range.StepSize, fixSlot(0.5));
    // No default was set on the list, so the range's default slot goes out as 0.
    EXPECT_EQ(range.DefaultValue, 0u);
    EXPECT_EQ(range.CurrentValue, fixSlot(20.0));
}

// After a range read, with the mask cleared and only the current changed, a single FIX32 one value
// of 50 is sent rather than the range.
TEST_F(CapabilityTest, RangeAnswerIsSentBackAsOneValue) {
    source.range(ICAP_BRIGHTNESS, TWTY_FIX32, fixSlot(-1000), fixSlot(1000), fixSlot(1), 0, 0);
    TDoubleList brightness;
    ASSERT_TRUE(GetFix32asDouble(context, ICAP_BRIGHTNESS, brightness));
    brightness.SetChangeMask(0);  // as the capability read leaves it
    brightness.SetCurrent(50.0);
    ASSERT_TRUE(SetDoubleAsFIX32Capability(context, brightness, ICAP_BRIGHTNESS));
    ASSERT_EQ(source.sets().size(), 1u);
    EXPECT_EQ(source.sets()[0].Values.ConType, TWON_ONEVALUE);
    EXPECT_EQ(source.sets()[0].Values.ItemType, TWTY_FIX32);
    EXPECT_EQ(source.sets()[0].Values.CurrentValue, fixSlot(50.0));
}

// The frame's edges go out and come back as FIX32. 0.25, 0.5, 8.5, 14 and 4.5 are exact in a
// 16-bit fraction, so exact equality holds. The layout that is sent carries document number 0.
TEST_F(CapabilityTest, AcquireFrameTravelsAsFix32) {
    source.Layout.Frame = TW_FRAME{doubleToFix32(0.5), doubleToFix32(0.25), doubleToFix32(8.5), doubleToFix32(14.0)};
    TAcquireFrame frame;
    ASSERT_TRUE(GetAcquireFrame(context, frame));
    EXPECT_EQ(frame.Left, 0.5);
    EXPECT_EQ(frame.Top, 0.25);
    EXPECT_EQ(frame.Right, 8.5);
    EXPECT_EQ(frame.Bottom, 14.0);
    SetAcquireFrame(context, TAcquireFrame{1.0, 2.0, 3.0, 4.5});
    ASSERT_EQ(source.layoutSets.size(), 1u);
    EXPECT_EQ(fix32ToDouble(source.layoutSets[0].Frame.Bottom), 4.5);
    EXPECT_EQ(source.layoutSets[0].DocumentNumber, 0u);
}

}  // namespace
}  // namespace pagimo::twain
