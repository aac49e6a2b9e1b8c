/*
 * Checks option descriptors and values that come from the backend against SANE's rules, each
 * answer being a sentence that starts with optionLabel. descriptorProblem runs its checks in order
 * and returns the first that fails: a name, a size that suits the type, no constraint on a button,
 * the constraint's contents, then the capabilities. wordsProblem and textProblem judge values read
 * back under a descriptor that has already passed. wordFault is the numeric constraint test they
 * share, and it is exported for use elsewhere.
 */
#include "sanedsm/option_check.h"

#include <algorithm>
#include <cstdint>

#include "sanedsm/host_protocol.h"

namespace pagimo::sanedsm {
namespace {

// Sizes are in bytes; one word is this many of them.
constexpr SANE_Int kWordBytes = sizeof(SANE_Word);

// Whole numbers print as they are. Fixed-point words are unfixed to a decimal and their trailing
// zeros dropped.
std::string number(SANE_Value_Type type, SANE_Word word) {
    if (type != SANE_TYPE_FIXED)
        return std::to_string(word);
    std::string text = std::to_string(SANE_UNFIX(word));
    // "2.500000" reads as "2.5".
    text.erase(text.find_last_not_of('0') + 1);
    // "3.000000" trims to "3." and then to "3".
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string problem(const OptionDescriptor& d, const std::string& reason) { return optionLabel(d) + ": " + reason; }

// Buttons and groups carry no value, so their size means nothing.
std::optional<std::string> sizeProblem(const OptionDescriptor& d) {
    if (d.type == SANE_TYPE_BUTTON || d.type == SANE_TYPE_GROUP)
        return std::nullopt;
    if (d.size > kMaxOptionBytes)
        return problem(d, "its value of " + std::to_string(d.size) + " bytes is larger than " +
                              std::to_string(kMaxOptionBytes) + " bytes");
    // A string's size must at least hold its closing NUL.
    if (d.type == SANE_TYPE_STRING && d.size < 1)
        return problem(d, "a text with room for " + std::to_string(d.size) + " bytes holds not even its end");
    if (d.type == SANE_TYPE_BOOL && d.size != kWordBytes)
        return problem(d, "an on/off value of " + std::to_string(d.size) + " bytes, not one word");
    // Sizes count whole words: 8 bytes is two numbers, and 6 is refused.
    if ((d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED) && (d.size < kWordBytes || d.size % kWordBytes != 0))
        return problem(d, "a number of " + std::to_string(d.size) + " bytes, not a whole number of words");
    return std::nullopt;
}

std::optional<std::string> capabilityProblem(const OptionDescriptor& d) {
    if ((d.cap & SANE_CAP_SOFT_SELECT) && (d.cap & SANE_CAP_HARD_SELECT))
        return problem(d, "it claims to be set both by software and by hand on the device");
    // A button has nothing to read back.
    if (d.type != SANE_TYPE_BUTTON && (d.cap & SANE_CAP_SOFT_SELECT) && !(d.cap & SANE_CAP_SOFT_DETECT))
        return problem(d, "it can be set by software but its value cannot be read");
    return std::nullopt;
}

bool isNumberType(SANE_Value_Type type) { return type == SANE_TYPE_INT || type == SANE_TYPE_FIXED; }

std::optional<std::string> constraintProblem(const OptionDescriptor& d) {
    switch (d.constraintType) {
    case SANE_CONSTRAINT_NONE:
        return std::nullopt;
    case SANE_CONSTRAINT_RANGE:
        if (!isNumberType(d.type))
            return problem(d, "a range limits only numbers");
        // Both ends are shown in the option's own type, so fixed ranges read as decimals.
        if (d.range.min > d.range.max)
            return problem(d, "its range's lowest value " + number(d.type, d.range.min) + " is above its highest " +
                                  number(d.type, d.range.max));
        // A step of zero is allowed and means any value in range; wordFault skips steps when quant
        // is 0.
        if (d.range.quant < 0)
            return problem(d, "its range's step " + number(d.type, d.range.quant) + " is negative");
        return std::nullopt;
    case SANE_CONSTRAINT_WORD_LIST:
        if (!isNumberType(d.type))
            return problem(d, "a list of numbers limits only numbers");
        if (d.words.empty())
            return problem(d, "its list of values is empty");
        return std::nullopt;
    case SANE_CONSTRAINT_STRING_LIST:
        if (d.type != SANE_TYPE_STRING)
            return problem(d, "a list of texts limits only texts");
        if (d.texts.empty())
            return problem(d, "its list of choices is empty");
        for (const std::string& choice : d.texts) {
            if (choice.find('\0') != std::string::npos)
                return problem(d, "a choice holds a zero byte");
            // Each choice needs room for its NUL as well: a size of 8 admits choices of at most 7
            // bytes.
            if (choice.size() >= static_cast<std::size_t>(d.size))
                return problem(d, "the choice \"" + choice + "\" is longer than its " + std::to_string(d.size) +
                                      " bytes allow");
        }
        return std::nullopt;
    }
    // Reached by any constraint value outside the four kinds handled above.
    return problem(d, "an unknown kind of constraint");
}

std::optional<std::string> numberProblem(const OptionDescriptor& d, SANE_Word word) {
    if (d.type == SANE_TYPE_BOOL) {
        if (word != SANE_TRUE && word != SANE_FALSE)
            return problem(d, "the on/off value " + std::to_string(word) + " is neither on nor off");
        return std::nullopt;
    }
    // Only bool, int and fixed words come here; bools were judged above, so numbers go through the
    // same test as wordFault's other callers.
    switch (wordFault(d, word)) {
    case WordFault::None:
        return std::nullopt;
    case WordFault::OutOfRange:
        return problem(d, "the value " + number(d.type, word) + " is outside " + number(d.type, d.range.min) + " to " +
                              number(d.type, d.range.max));
    case WordFault::OffStep:
        // Raw words are printed here, because only int options ever report OffStep.
        return problem(d, "the value " + std::to_string(word) + " is not on its steps of " +
                              std::to_string(d.range.quant) + " from " + std::to_string(d.range.min));
    case WordFault::NotListed:
        return problem(d, "the value " + number(d.type, word) + " is not in its list");
    }
    return std::nullopt;
}

}  // namespace

// A range test comes first, then steps for whole numbers; a word list needs an exact match. With
// min 50 and quant 25, 100 is offset 50 and passes, while 110 is offset 60 and is OffStep.
WordFault wordFault(const OptionDescriptor& d, SANE_Word word) {
    if (d.constraintType == SANE_CONSTRAINT_RANGE) {
        if (word < d.range.min || word > d.range.max)
            return WordFault::OutOfRange;
        // Fixed-point values are the device's own units converted, and backends round them: only
        // whole numbers are held to their steps.
        const std::int64_t offset = std::int64_t{word} - d.range.min;
        if (d.type == SANE_TYPE_INT && d.range.quant > 0 && offset % d.range.quant != 0)
            return WordFault::OffStep;
    } else if (d.constraintType == SANE_CONSTRAINT_WORD_LIST) {
        if (std::find(d.words.begin(), d.words.end(), word) == d.words.end())
            return WordFault::NotListed;
    }
    return WordFault::None;
}

// Title "Scan resolution" with name "resolution" gives option "Scan resolution" (resolution); a
// title equal to the name, or a missing title, gives just option "resolution".
std::string optionLabel(const OptionDescriptor& d) {
    if (d.name.empty() && d.title.empty())
        return "an option without a name";
    if (d.title.empty() || d.title == d.name)
        return "option \"" + (d.name.empty() ? d.title : d.name) + "\"";
    if (d.name.empty())
        return "option \"" + d.title + "\"";
    return "option \"" + d.title + "\" (" + d.name + ")";
}

std::optional<std::string> descriptorProblem(const OptionDescriptor& d) {
    if (d.type == SANE_TYPE_GROUP)
        return std::nullopt;
    // Every option but a group needs a name, checked before the rest.
    if (d.name.empty())
        return problem(d, "it has no name to find it by");
    if (auto p = sizeProblem(d))
        return p;
    if (d.type == SANE_TYPE_BUTTON && d.constraintType != SANE_CONSTRAINT_NONE)
        return problem(d, "a button has no value to limit");
    if (auto p = constraintProblem(d))
        return p;
    return capabilityProblem(d);
}

std::optional<std::string> wordsProblem(const OptionDescriptor& d, const std::vector<SANE_Word>& words) {
    // One value per word of size: a size of 12 expects 3.
    const auto expected = static_cast<std::size_t>(d.size / kWordBytes);
    if (words.size() != expected)
        return problem(d, std::to_string(words.size()) + " values came back, " + std::to_string(expected) +
                              " expected");
    for (const SANE_Word word : words)
        if (auto p = numberProblem(d, word))
            return p;
    return std::nullopt;
}

std::optional<std::string> textProblem(const OptionDescriptor& d, std::string_view bytes, std::string& text) {
    // Only bytes up to the first NUL count; with no NUL at all, the value is refused.
    const std::size_t end = bytes.find('\0');
    if (end == std::string_view::npos)
        return problem(d, "its text does not end within its " + std::to_string(bytes.size()) + " bytes");
    // `text` is filled before the list check, so a caller has it even when a problem comes back.
    text.assign(bytes.substr(0, end));
    if (d.constraintType == SANE_CONSTRAINT_STRING_LIST &&
        std::find(d.texts.begin(), d.texts.end(), text) == d.texts.end())
        return problem(d, "the text \"" + text + "\" is none of its choices");
    return std::nullopt;
}

}  // namespace pagimo::sanedsm
