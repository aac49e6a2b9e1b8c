// An option descriptor as the driver host sends it, and the value read back after it, are
// outside input. The decoder must take any bytes whole or refuse them as malformed; the check
// must name a problem or pass the descriptor, and a passed descriptor must keep every rule the
// option set relies on; a value of the descriptor's size must be judged without reading past it.
//
// Input: the descriptor's body (name, title, description, type, unit, size, capabilities,
// constraint), then the value as the host sends one back: its length, then its bytes.

#include "sanedsm/host_protocol.h"
#include "sanedsm/option_check.h"
#include "sanedsm/option_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace pagimo::sanedsm;

void require(bool holds) {
    if (!holds) __builtin_trap();
}

// What a descriptor that passed must hold, or the option set reads out of bounds or divides by
// nothing.
void checkPassed(const OptionDescriptor& d) {
    if (d.type == SANE_TYPE_GROUP) return;
    require(!d.name.empty());
    if (d.type == SANE_TYPE_BOOL) require(d.size == sizeof(SANE_Word));
    if (d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED)
        require(d.size > 0 && d.size % sizeof(SANE_Word) == 0 && d.size <= kMaxOptionBytes);
    if (d.type == SANE_TYPE_STRING) require(d.size >= 1 && d.size <= kMaxOptionBytes);
    if (d.constraintType == SANE_CONSTRAINT_RANGE) require(d.range.min <= d.range.max && d.range.quant >= 0);
    if (d.constraintType == SANE_CONSTRAINT_WORD_LIST) require(!d.words.empty());
    if (d.constraintType == SANE_CONSTRAINT_STRING_LIST)
        for (const std::string& choice : d.texts) require(choice.size() < static_cast<std::size_t>(d.size));
}

void judgeValue(const OptionDescriptor& d, std::string_view bytes) {
    const auto size = static_cast<std::size_t>(d.size);
    if (bytes.size() < size) return;
    if (d.type == SANE_TYPE_STRING) {
        std::string text;
        if (!textProblem(d, bytes.substr(0, size), text)) require(text.size() < size);
    } else if (d.type == SANE_TYPE_BOOL || d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED) {
        std::vector<SANE_Word> words(size / sizeof(SANE_Word));
        std::memcpy(words.data(), bytes.data(), words.size() * sizeof(SANE_Word));
        if (!wordsProblem(d, words) && d.constraintType == SANE_CONSTRAINT_RANGE)
            for (const SANE_Word word : words) require(word >= d.range.min && word <= d.range.max);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MessageReader in(bytes);
    OptionDescriptor d;
    std::string_view value;
    try {
        d = takeDescriptor(in);
        value = in.bytes(kMaxOptionBytes);
    } catch (const MalformedMessage&) {
        return 0;  // refused, as the client refuses it
    }
    if (const auto problem = descriptorProblem(d)) {
        require(problem->rfind(optionLabel(d), 0) == 0);
        return 0;
    }
    checkPassed(d);
    judgeValue(d, value);
    return 0;
}
