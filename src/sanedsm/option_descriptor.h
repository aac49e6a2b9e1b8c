#pragma once
// An option's descriptor as the source manager keeps it: a copy of the backend's record, made
// by the driver host and sent over, so it stays valid whatever the backend does with its own.

#include <sane/sane.h>

#include <string>
#include <vector>

#include "sanedsm/wire.h"

namespace pagimo::sanedsm {

struct OptionDescriptor {
    std::string name;
    std::string title;
    std::string description;
    SANE_Value_Type type = SANE_TYPE_GROUP;
    SANE_Unit unit = SANE_UNIT_NONE;
    SANE_Int size = 0;
    SANE_Int cap = 0;
    SANE_Constraint_Type constraintType = SANE_CONSTRAINT_NONE;
    SANE_Range range{};              // SANE_CONSTRAINT_RANGE
    std::vector<SANE_Word> words;    // SANE_CONSTRAINT_WORD_LIST, without the leading count
    std::vector<std::string> texts;  // SANE_CONSTRAINT_STRING_LIST
};

// Active, and set by software.
inline bool isSettable(const OptionDescriptor& d) { return SANE_OPTION_IS_ACTIVE(d.cap) && SANE_OPTION_IS_SETTABLE(d.cap); }
// One word of an int or fixed-point option as the number it stands for.
inline double wordNumber(SANE_Value_Type type, SANE_Word word) {
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

// The host's side: the backend's record, its null pointers and over-long lists made safe.
void putDescriptor(MessageWriter& out, const SANE_Option_Descriptor& descriptor);
// The manager's side: values SANE does not define become harmless ones (a type no option has,
// no unit, no constraint); lengths and counts beyond the limits are MalformedMessage.
OptionDescriptor takeDescriptor(MessageReader& in);

}  // namespace pagimo::sanedsm
