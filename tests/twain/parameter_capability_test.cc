// The parameter set's capability table held to what its walks rely on: one row a capability,
// one row a place in the negotiation and in the report, and members of the kind their item
// type and container are read into (a reader meeting another kind would leave it untouched).

#include "twain/twain_params.h"

#include <gtest/gtest.h>

#include <set>
#include <variant>

namespace pagimo::twain {
namespace {

// The kind of member a row's item type and container are read into and sent from.
enum class Kind { None, DoubleList, IntegerList, Flag, Number, Integer, Byte };

Kind kindOf(const TParameterMember& member) {
    if (std::holds_alternative<TDoubleList TTwainParams::*>(member)) return Kind::DoubleList;
    if (std::holds_alternative<TIntegerList TTwainParams::*>(member)) return Kind::IntegerList;
    if (std::holds_alternative<bool TTwainParams::*>(member)) return Kind::Flag;
    if (std::holds_alternative<double TTwainParams::*>(member)) return Kind::Number;
    if (std::holds_alternative<std::int32_t TTwainParams::*>(member)) return Kind::Integer;
    if (std::holds_alternative<std::uint8_t TTwainParams::*>(member)) return Kind::Byte;
    return Kind::None;
}

struct KindCase {
    TW_UINT16 itemType;
    TW_UINT16 container;
    std::set<Kind> kinds;
};

const KindCase kKinds[] = {
    {TWTY_FIX32, TWON_ENUMERATION, {Kind::DoubleList}},
    {TWTY_UINT16, TWON_ENUMERATION, {Kind::IntegerList}},
    {TWTY_BOOL, TWON_ONEVALUE, {Kind::Flag}},
    {TWTY_FIX32, TWON_ONEVALUE, {Kind::Number}},
    {TWTY_INT16, TWON_ONEVALUE, {Kind::Integer}},
    {TWTY_INT32, TWON_ONEVALUE, {Kind::Integer}},
    // A filter kept as its value plus one; a duplex mode kept as whether there is one.
    {TWTY_UINT16, TWON_ONEVALUE, {Kind::Byte, Kind::Flag}},
};

TEST(ParameterCapabilityTable, EachCapabilityAndEachPlaceOnce) {
    std::set<TW_UINT16> capabilities;
    std::set<int> steps;
    std::set<int> lines;
    for (const TParameterCapability& row : TTwainParams::CapabilityTable()) {
        SCOPED_TRACE(row.Name);
        EXPECT_TRUE(capabilities.insert(row.Capability).second);
        if (row.SendStep != 0) {
            EXPECT_TRUE(steps.insert(row.SendStep).second) << "step " << int(row.SendStep);
        }
        if (row.Report.Line != 0) {
            EXPECT_TRUE(lines.insert(row.Report.Line).second) << "line " << int(row.Report.Line);
        }
        EXPECT_EQ(row.SendStep != 0, row.Send != nullptr);
        EXPECT_EQ(row.Report.Line != 0, row.Report.Label != nullptr);
        if (row.ReadOnly) {
            EXPECT_EQ(row.Send, nullptr);
        }
    }
}

TEST(ParameterCapabilityTable, MembersAreOfTheKindTheirItemTypeAndContainerTake) {
    for (const TParameterCapability& row : TTwainParams::CapabilityTable()) {
        SCOPED_TRACE(row.Name);
        const Kind kind = kindOf(row.Member);
        if (kind == Kind::None) continue;
        bool matched = false;
        for (const KindCase& c : kKinds) {
            if (c.itemType == row.ItemType && c.container == row.Container) matched = c.kinds.count(kind) != 0;
        }
        EXPECT_TRUE(matched) << "member kind " << static_cast<int>(kind);
    }
}

}  // namespace
}  // namespace pagimo::twain
