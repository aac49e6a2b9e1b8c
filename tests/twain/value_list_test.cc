/*
 * Checks the value lists that hold capability values: that each edit sets its own bit in the
 * change mask, how Clear, SetCount, Delete and Assign reshape the items, range and current value,
 * that double lists compare exactly, and that the read and change notifications fire. Most tests
 * start from fill, which sets items, range and current and then zeroes the mask. A test therefore
 * sees only the bits its own operation sets. Assign is checked both between two lists of one kind
 * and between an integer and a double list.
 */
#include "twain/value_list.h"

#include <gtest/gtest.h>

#include <functional>

namespace pagimo::twain {
namespace {

// One table row: a label printed when the check fails, the operation run on a freshly filled list,
// and the exact mask expected afterwards.
struct MaskCase {
    const char* operation;
    std::function<void(TIntegerList&)> apply;
    std::uint8_t mask;
};

// A list of three items (10, 20, 30), current 20, range 0..100 step 5, mask cleared.
void fill(TIntegerList& list) {
    for (int v : {10, 20, 30}) list.Add(v);
    list.SetRangeMin(0);
    list.SetRangeMax(100);
    list.SetRangeStep(5);
    list.SetCurrent(20);
    // The setters above have already set their bits, so the mask is cleared last and each case
    // starts from 0.
    list.SetChangeMask(0);
}

// Index 3 is one past the three items, so SetItem and Delete there change nothing and leave the
// mask at 0. SetCurrent(20) repeats the current value and sets nothing, yet SetRangeMin(0) sets
// its bit although the minimum is already 0.
TEST(ValueListTest, EachOperationSetsItsMaskBit) {
    const MaskCase cases[] = {
        {"Add", [](TIntegerList& l) { l.Add(40); }, kItemsChanged},
        {"SetItem", [](TIntegerList& l) { l.SetItem(1, 21); }, kItemsChanged},
        {"SetItem beyond the count", [](TIntegerList& l) { l.SetItem(3, 21); }, 0},
        {"SetCount", [](TIntegerList& l) { l.SetCount(5); }, kItemsChanged},
        {"Delete", [](TIntegerList& l) { l.Delete(0); }, kItemsChanged},
        {"Delete beyond the count", [](TIntegerList& l) { l.Delete(3); }, 0},
        {"SetRangeMin", [](TIntegerList& l) { l.SetRangeMin(0); }, kRangeChanged},
        {"SetRangeMax", [](TIntegerList& l) { l.SetRangeMax(50); }, kRangeChanged},
        {"SetRangeStep", [](TIntegerList& l) { l.SetRangeStep(1); }, kRangeChanged},
        {"SetCurrent to another value", [](TIntegerList& l) { l.SetCurrent(30); }, kCurrentChanged},
        {"SetCurrent to the same value", [](TIntegerList& l) { l.SetCurrent(20); }, 0},
        {"Add then SetCurrent",
         [](TIntegerList& l) {
             // Two different kinds of change on one list OR their bits together, giving
             // kItemsChanged | kCurrentChanged.
             l.Add(1);
             l.SetCurrent(1);
         },
         kItemsChanged | kCurrentChanged},
    };
    // A new list for each case keeps bits set by one case out of the next.
    for (const MaskCase& c : cases) {
        TIntegerList list;
        fill(list);
        c.apply(list);
        EXPECT_EQ(list.ChangeMask(), c.mask) << c.operation;
    }
}

// Clear resets the range and the current value to zero as well as the items, and leaves the mask
// at 0 instead of marking a change.
TEST(ValueListTest, ClearEmptiesEverything) {
    TIntegerList list;
    fill(list);
    list.Add(40);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.ChangeMask(), 0);
    EXPECT_EQ(list.RangeMin(), 0);
    EXPECT_EQ(list.RangeMax(), 0);
    EXPECT_EQ(list.RangeStep(), 0);
    EXPECT_EQ(list.CurrentValue(), 0);
    EXPECT_EQ(list.IndexOf(10), -1);
}

TEST(ValueListTest, SetCountKeepsItemsAndZeroFillsNewOnes) {
    TIntegerList list;
    fill(list);
    list.SetCount(6);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Item(2), 30);
    EXPECT_EQ(list.Item(5), 0);
    // Shrinking to 1 and growing back to 3 gives zeros at 1 and 2, not the old 20 and 30.
    list.SetCount(1);
    list.SetCount(3);
    EXPECT_EQ(list.Item(0), 10);
    EXPECT_EQ(list.Item(1), 0);  // shrinking forgot the old items
    // A negative count is ignored and the count stays 3.
    list.SetCount(-1);
    EXPECT_EQ(list.Count(), 3);
    // Appending 1000 items to 3 gives 1003, with the last one, 999, at index 1002.
    for (int i = 0; i < 1000; ++i) list.Add(i);
    EXPECT_EQ(list.Count(), 1003);
    EXPECT_EQ(list.Item(1002), 999);
    // Reads past either end return 0 instead of failing.
    EXPECT_EQ(list.Item(1003), 0);
    EXPECT_EQ(list.Item(-1), 0);
}

TEST(ValueListTest, DeleteClosesTheGap) {
    TIntegerList list;
    fill(list);
    list.Delete(0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(0), 20);
    EXPECT_EQ(list.Item(1), 30);
    EXPECT_EQ(list.IndexOf(30), 1);
    EXPECT_EQ(list.IndexOf(10), -1);
}

TEST(ValueListTest, DoubleListComparesExactlyAndIndexOfComparesBytes) {
    TDoubleList list;
    list.Add(0.0);
    list.Add(300.0);
    list.Add(0.1 + 0.2);
    EXPECT_EQ(list.IndexOf(300.0), 1);
    EXPECT_EQ(list.IndexOf(-0.0), -1);  // equal as numbers, not as bytes
    EXPECT_EQ(list.IndexOf(0.3), -1);
    // 0.1 + 0.2 is not bitwise equal to 0.3, so only the same computed sum is found.
    EXPECT_EQ(list.IndexOf(0.1 + 0.2), 2);
    list.SetChangeMask(0);
    list.SetCurrent(300.0);
    EXPECT_EQ(list.ChangeMask(), kCurrentChanged);
    list.SetChangeMask(0);
    list.SetCurrent(300.0);
    EXPECT_EQ(list.ChangeMask(), 0);
    // A difference of 1e-7 still counts as a change, because values are compared with no
    // tolerance.
    list.SetCurrent(300.0000001);
    EXPECT_EQ(list.ChangeMask(), kCurrentChanged);
}

TEST(ValueListTest, AssignCopiesItemsRangeCurrentAndMask) {
    TDoubleList source;
    source.Add(1.5);
    source.Add(2.5);
    source.SetRangeMin(-1.0);
    source.SetRangeMax(1.0);
    source.SetRangeStep(0.25);
    source.SetCurrent(2.5);
    TDoubleList copy;
    copy.Add(9.0);
    copy.Assign(source);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Item(1), 2.5);
    EXPECT_EQ(copy.RangeStep(), 0.25);
    EXPECT_EQ(copy.CurrentValue(), 2.5);
    EXPECT_EQ(copy.ChangeMask(), source.ChangeMask());
}

// Assigning from a list with a different item type empties the target, keeps its own item size and
// resets its current value.
TEST(ValueListTest, AssignFromAnotherKindOfListEmptiesTheList) {
    TIntegerList integers;
    integers.Add(7);
    TDoubleList doubles;
    doubles.Add(1.0);
    doubles.SetCurrent(1.0);
    doubles.Assign(integers);
    EXPECT_EQ(doubles.Count(), 0);
    EXPECT_EQ(doubles.ItemSize(), sizeof(double));
    EXPECT_EQ(doubles.CurrentValue(), 0.0);
}

TEST(ValueListTest, NotificationsRunBeforeReadingAndAfterAChange) {
    TIntegerList list;
    int reads = 0;
    int changes = 0;
    list.OnBeforeReadCurrent = [&](TValueList&) { ++reads; };
    list.OnAfterChangeCurrent = [&](TValueList& changed) {
        ++changes;
        EXPECT_EQ(changed.ChangeMask() & kCurrentChanged, kCurrentChanged);
    };
    list.SetCurrent(3);
    // The repeat sets the same value, so the change notification runs once; CurrentValue below
    // runs the read notification once.
    list.SetCurrent(3);
    EXPECT_EQ(list.CurrentValue(), 3);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace pagimo::twain
