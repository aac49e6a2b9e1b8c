/*
 * Carries option descriptors between processes: putDescriptor serialises a SANE_Option_Descriptor
 * and takeDescriptor rebuilds it as an OptionDescriptor. The fields go in one fixed order: name,
 * title, description, type, unit, size, capabilities, then the constraint tagged by its kind. The
 * writer clips texts to kMaxTextBytes and lists to kMaxListItems, the same limits the reader
 * passes to MessageReader. Unknown types and units are mapped on reading, while an unknown
 * constraint kind throws MalformedMessage.
 */
#include "sanedsm/option_descriptor.h"

#include <algorithm>

#include "sanedsm/host_protocol.h"

namespace pagimo::sanedsm {
namespace {

// A null text goes over as an empty one.
std::string_view orEmpty(const char* text) { return text ? std::string_view(text) : std::string_view(); }

void putConstraint(MessageWriter& out, const SANE_Option_Descriptor& d) {
    // A constraint whose pointer is null goes over as no constraint at all.
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
        out.u32(SANE_CONSTRAINT_RANGE).i32(d.constraint.range->min).i32(d.constraint.range->max);
        out.i32(d.constraint.range->quant);
    } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list) {
        // The first word is the count.
        const SANE_Int count = std::clamp<SANE_Int>(d.constraint.word_list[0], 0, kMaxListItems);
        out.u32(SANE_CONSTRAINT_WORD_LIST).u32(static_cast<std::uint32_t>(count));
        for (SANE_Int i = 1; i <= count; ++i)
            out.i32(d.constraint.word_list[i]);
    } else if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list) {
        std::uint32_t count = 0;
        // The list ends at its null pointer; counting also stops at the item limit.
        while (count < kMaxListItems && d.constraint.string_list[count])
            ++count;
        out.u32(SANE_CONSTRAINT_STRING_LIST).u32(count);
        for (std::uint32_t i = 0; i < count; ++i)
            out.text(orEmpty(d.constraint.string_list[i]).substr(0, kMaxTextBytes));
    } else {
        out.u32(SANE_CONSTRAINT_NONE);
    }
}

void takeConstraint(MessageReader& in, OptionDescriptor& d) {
    const std::uint32_t kind = in.u32();
    if (kind == SANE_CONSTRAINT_RANGE) {
        d.range.min = in.i32();
        d.range.max = in.i32();
        d.range.quant = in.i32();
    } else if (kind == SANE_CONSTRAINT_WORD_LIST) {
        const std::uint32_t count = in.count(kMaxListItems, sizeof(SANE_Word));
        d.words.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            d.words.push_back(in.i32());
    } else if (kind == SANE_CONSTRAINT_STRING_LIST) {
        const std::uint32_t count = in.count(kMaxListItems, sizeof(std::uint32_t));
        d.texts.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            d.texts.push_back(in.text(kMaxTextBytes));
    } else if (kind != SANE_CONSTRAINT_NONE) {
        // Any kind besides the four SANE defines is refused. NONE leaves the range and both lists
        // empty.
        throw MalformedMessage("driver host option descriptor: constraint kind " + std::to_string(kind));
    }
    d.constraintType = static_cast<SANE_Constraint_Type>(kind);
}

}  // namespace

void putDescriptor(MessageWriter& out, const SANE_Option_Descriptor& d) {
    out.text(orEmpty(d.name).substr(0, kMaxTextBytes));
    out.text(orEmpty(d.title).substr(0, kMaxTextBytes));
    out.text(orEmpty(d.desc).substr(0, kMaxTextBytes));
    out.u32(static_cast<std::uint32_t>(d.type)).u32(static_cast<std::uint32_t>(d.unit));
    out.i32(d.size).i32(d.cap);
    putConstraint(out, d);
}

OptionDescriptor takeDescriptor(MessageReader& in) {
    OptionDescriptor d;
    d.name = in.text(kMaxTextBytes);
    d.title = in.text(kMaxTextBytes);
    d.description = in.text(kMaxTextBytes);
    const std::uint32_t type = in.u32();
    const std::uint32_t unit = in.u32();
    // Types past GROUP are read as GROUP, and units past microseconds as NONE.
    d.type = type <= SANE_TYPE_GROUP ? static_cast<SANE_Value_Type>(type) : SANE_TYPE_GROUP;
    d.unit = unit <= SANE_UNIT_MICROSECOND ? static_cast<SANE_Unit>(unit) : SANE_UNIT_NONE;
    d.size = in.i32();
    d.cap = in.i32();
    takeConstraint(in, d);
    return d;
}

}  // namespace pagimo::sanedsm
