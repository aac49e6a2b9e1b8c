/*
 * Builds a name-indexed list of a device's value options from descriptors fetched through
 * DeviceHandle. Absent options and options of other types are skipped; descriptors rejected by
 * descriptorProblem are set aside with their reason. Readers fetch values with GET_VALUE and check
 * them with wordsProblem or textProblem. Setters first bring the value within the option's
 * constraint, send it through control, which records the name and reloads the whole list when the
 * backend asks, and then read the value back. Because a reload clears m_entries, an Entry pointer
 * from find is not used after control; the setters look the option up again by name. save and
 * restore carry values as raw words or text, and restore makes two passes.
 */
#include "sanedsm/sane_options.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "sanedsm/sane_session.h"

namespace pagimo::sanedsm {
namespace {

// Limits on what a backend may claim, so a broken descriptor cannot make us allocate wildly.
constexpr SANE_Int kMaxOptions = 4096;

// Buttons and groups have no value to read or set, so reload leaves them out.
bool isValueType(SANE_Value_Type type) {
    return type == SANE_TYPE_BOOL || type == SANE_TYPE_INT || type == SANE_TYPE_FIXED || type == SANE_TYPE_STRING;
}

bool isActive(const OptionDescriptor& d) { return SANE_OPTION_IS_ACTIVE(d.cap); }
bool isReadable(const OptionDescriptor& d) { return isActive(d) && (d.cap & SANE_CAP_SOFT_DETECT); }

// Words in the option's value, at least one: size 12 gives 3, size 4 gives 1, and size 0 still
// gives 1.
std::size_t wordCount(const OptionDescriptor& d) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(d.size) / sizeof(SANE_Word));
}


// Fixed values are clamped to ±32767 to stay within SANE_FIX's 16.16 range. Integers are clamped
// to SANE_Word's range and rounded half away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
SANE_Word toWord(SANE_Value_Type type, double value) {
    constexpr double kFixedLimit = 32767.0;
    if (type == SANE_TYPE_FIXED)
        return SANE_FIX(std::clamp(value, -kFixedLimit, kFixedLimit));
    const double limit = std::numeric_limits<SANE_Word>::max();
    return static_cast<SANE_Word>(std::lround(std::clamp(value, -limit, limit)));
}

}  // namespace

double NumberConstraint::nearest(double v) const {
    if (kind == Kind::Range) {
        // Taking max(min, max) as the upper bound keeps clamp valid when a backend reports max
        // below min; the result is then min.
        double clamped = std::clamp(v, min, std::max(min, max));
        if (quant > 0) {
            // Snaps to min plus a whole number of steps and steps back one when rounding goes past
            // max. With min 0, max 10 and quant 4, a value of 10 gives 2.5 steps, which rounds to
            // 3 (12), so the result is 8.
            clamped = min + std::round((clamped - min) / quant) * quant;
            if (clamped > max)
                clamped -= quant;
        }
        return clamped;
    }
    if (kind == Kind::List && !values.empty()) {
        // On a tie the earlier list value wins, since min_element keeps the first minimum.
        return *std::min_element(values.begin(), values.end(),
                                 [v](double a, double b) { return std::fabs(a - v) < std::fabs(b - v); });
    }
    return v;
}

OptionSet::OptionSet(DeviceHandle handle) : m_handle(handle) { reload(); }

// Both lists are cleared first, so a failed descriptor fetch leaves the device with no options.
void OptionSet::reload() {
    m_entries.clear();
    m_problems.clear();
    std::vector<std::optional<OptionDescriptor>> descriptors;
    if (m_handle.optionDescriptors(descriptors) != SANE_STATUS_GOOD)
        return;
    // Element i is kept as option number i + 1. The bound stops after element 4094 however many
    // descriptors arrive.
    for (std::size_t i = 0; i < descriptors.size() && i + 1 < static_cast<std::size_t>(kMaxOptions); ++i) {
        std::optional<OptionDescriptor>& d = descriptors[i];
        if (!d || !isValueType(d->type))
            continue;
        if (std::optional<std::string> problem = descriptorProblem(*d)) {
            m_problems.push_back(std::move(*problem));
            continue;
        }
        m_entries.push_back({static_cast<SANE_Int>(i + 1), std::move(*d)});
    }
}

// Linear and ignoring whether the option is active; with duplicate names the first wins.
const OptionSet::Entry* OptionSet::find(std::string_view name) const {
    for (const Entry& entry : m_entries)
        if (name == entry.descriptor.name)
            return &entry;
    return nullptr;
}

const OptionSet::Entry* OptionSet::findActive(std::string_view name) const {
    const Entry* entry = find(name);
    return entry && isActive(entry->descriptor) ? entry : nullptr;
}

bool OptionSet::has(std::string_view name) const { return findActive(name) != nullptr; }

bool OptionSet::settable(std::string_view name) const {
    const Entry* entry = find(name);
    return entry && isSettable(entry->descriptor);
}

SANE_Unit OptionSet::unit(std::string_view name) const {
    const Entry* entry = find(name);
    return entry ? entry->descriptor.unit : SANE_UNIT_NONE;
}

std::vector<SANE_Word> OptionSet::readWords(const Entry& entry) const {
    const OptionDescriptor& d = entry.descriptor;
    // An empty result covers unreadable options, strings and failed host calls alike; only a value
    // that breaks its descriptor throws.
    if (!isReadable(d) || d.type == SANE_TYPE_STRING)
        return {};
    std::vector<SANE_Word> words(wordCount(d));
    if (m_handle.controlOption(entry.index, SANE_ACTION_GET_VALUE, words.data(), words.size() * sizeof(SANE_Word),
                               nullptr) != SANE_STATUS_GOOD)
        return {};
    if (std::optional<std::string> problem = wordsProblem(d, words))
        throw BadOptionValue(*problem);
    return words;
}

std::optional<double> OptionSet::number(std::string_view name) const {
    const Entry* entry = find(name);
    if (!entry || (entry->descriptor.type != SANE_TYPE_INT && entry->descriptor.type != SANE_TYPE_FIXED))
        return std::nullopt;
    const std::vector<SANE_Word> words = readWords(*entry);
    if (words.empty())
        return std::nullopt;
    // For an array option only the first element is answered.
    return wordNumber(entry->descriptor.type, words.front());
}

std::optional<bool> OptionSet::flag(std::string_view name) const {
    const Entry* entry = find(name);
    if (!entry || entry->descriptor.type != SANE_TYPE_BOOL)
        return std::nullopt;
    const std::vector<SANE_Word> words = readWords(*entry);
    if (words.empty())
        return std::nullopt;
    return words.front() != SANE_FALSE;
}

std::optional<std::string> OptionSet::text(std::string_view name) const {
    const Entry* entry = find(name);
    if (!entry || entry->descriptor.type != SANE_TYPE_STRING || !isReadable(entry->descriptor))
        return std::nullopt;
    // Zero-filled to the descriptor's full size; textProblem checks the bytes and writes the
    // accepted text into value.
    std::string buffer(static_cast<std::size_t>(entry->descriptor.size), '\0');
    if (m_handle.controlOption(entry->index, SANE_ACTION_GET_VALUE, buffer.data(), buffer.size(), nullptr) !=
        SANE_STATUS_GOOD)
        return std::nullopt;
    std::string value;
    if (std::optional<std::string> problem = textProblem(entry->descriptor, buffer, value))
        throw BadOptionValue(*problem);
    return value;
}

NumberConstraint OptionSet::numberConstraint(std::string_view name) const {
    NumberConstraint c;
    // Inactive options report no constraint, so nearest passes values through unchanged.
    const Entry* entry = findActive(name);
    if (!entry)
        return c;
    const OptionDescriptor& d = entry->descriptor;
    if (d.type != SANE_TYPE_INT && d.type != SANE_TYPE_FIXED)
        return c;
    if (d.constraintType == SANE_CONSTRAINT_RANGE) {
        c.kind = NumberConstraint::Kind::Range;
        c.min = wordNumber(d.type, d.range.min);
        c.max = wordNumber(d.type, d.range.max);
        c.quant = wordNumber(d.type, d.range.quant);
    } else if (d.constraintType == SANE_CONSTRAINT_WORD_LIST) {
        c.kind = NumberConstraint::Kind::List;
        for (const SANE_Word word : d.words)
            c.values.push_back(wordNumber(d.type, word));
    }
    return c;
}

std::vector<std::string> OptionSet::textChoices(std::string_view name) const {
    const Entry* entry = findActive(name);
    if (!entry || entry->descriptor.type != SANE_TYPE_STRING ||
        entry->descriptor.constraintType != SANE_CONSTRAINT_STRING_LIST)
        return {};
    return entry->descriptor.texts;
}

void OptionSet::control(const Entry& entry, void* value, std::size_t size, std::string_view name) {
    SANE_Int info = 0;
    const SANE_Status status = m_handle.controlOption(entry.index, SANE_ACTION_SET_VALUE, value, size, &info);
    if (status != SANE_STATUS_GOOD)
        throw SaneError("setting option \"" + std::string(name) + "\"", status);
    // Recorded only after the backend accepted the value, and before any reload.
    m_setSoFar.emplace(name);
    if (info & SANE_INFO_RELOAD_OPTIONS)
        reload();
}

double OptionSet::setNumber(std::string_view name, double value) {
    const Entry* entry = find(name);
    if (!entry || !isSettable(entry->descriptor) ||
        (entry->descriptor.type != SANE_TYPE_INT && entry->descriptor.type != SANE_TYPE_FIXED))
        throw SaneError("setting option \"" + std::string(name) + "\"", SANE_STATUS_UNSUPPORTED);
    const SANE_Value_Type type = entry->descriptor.type;
    // The constrained value is sent in every element. If reading back fails, the value sent is
    // answered instead.
    const double wanted = numberConstraint(name).nearest(value);
    // Array options (rare for the ones we set) get the value in every element.
    std::vector<SANE_Word> words(wordCount(entry->descriptor), toWord(type, wanted));
    control(*entry, words.data(), words.size() * sizeof(SANE_Word), name);
    return number(name).value_or(wordNumber(type, words.front()));
}

std::string OptionSet::setText(std::string_view name, const std::string& value) {
    const Entry* entry = find(name);
    if (!entry || !isSettable(entry->descriptor) || entry->descriptor.type != SANE_TYPE_STRING)
        throw SaneError("setting option \"" + std::string(name) + "\"", SANE_STATUS_UNSUPPORTED);
    const std::vector<std::string> choices = textChoices(name);
    if (!choices.empty() && std::find(choices.begin(), choices.end(), value) == choices.end())
        throw SaneError("setting option \"" + std::string(name) + "\" to \"" + value + "\"", SANE_STATUS_INVAL);
    // One byte is kept for the terminating NUL: with size 8, "Color" (6 bytes) fits but an
    // 8-character text does not.
    if (value.size() + 1 > static_cast<std::size_t>(entry->descriptor.size))
        throw SaneError("setting option \"" + std::string(name) + "\" to \"" + value + "\"", SANE_STATUS_INVAL);
    std::vector<char> buffer(static_cast<std::size_t>(entry->descriptor.size), '\0');
    std::memcpy(buffer.data(), value.data(), value.size());
    control(*entry, buffer.data(), buffer.size(), name);
    return text(name).value_or(value);
}

bool OptionSet::setFlag(std::string_view name, bool value) {
    const Entry* entry = find(name);
    if (!entry || !isSettable(entry->descriptor) || entry->descriptor.type != SANE_TYPE_BOOL)
        throw SaneError("setting option \"" + std::string(name) + "\"", SANE_STATUS_UNSUPPORTED);
    SANE_Word word = value ? SANE_TRUE : SANE_FALSE;
    control(*entry, &word, sizeof word, name);
    return flag(name).value_or(value);
}

std::vector<SavedOption> OptionSet::save() const {
    std::vector<SavedOption> saved;
    for (const Entry& entry : m_entries) {
        const OptionDescriptor& d = entry.descriptor;
        // An option whose read fails is skipped rather than failing the save; BadOptionValue still
        // propagates.
        if (!isSettable(d) || !isReadable(d))
            continue;
        SavedOption option{d.name, d.type, {}, {}};
        if (d.type == SANE_TYPE_STRING) {
            std::optional<std::string> value = text(d.name);
            if (!value)
                continue;
            option.text = *value;
        } else {
            option.words = readWords(entry);
            if (option.words.empty())
                continue;
        }
        saved.push_back(std::move(option));
    }
    return saved;
}

bool OptionSet::restoreOne(const SavedOption& option) {
    const Entry* entry = find(option.name);
    // A saved value whose type no longer matches, or an option that is missing or not settable, is
    // not attempted.
    if (!entry || !isSettable(entry->descriptor) || entry->descriptor.type != option.type)
        return false;
    try {
        if (option.type == SANE_TYPE_STRING) {
            setText(option.name, option.text);
        } else {
            // A changed array length is refused rather than padded or cut.
            if (option.words.size() != wordCount(entry->descriptor))
                return false;
            // Saved values come from outside: bring each one into the option's constraint.
            std::vector<SANE_Word> words = option.words;
            const NumberConstraint constraint = numberConstraint(option.name);
            for (SANE_Word& word : words) {
                if (option.type == SANE_TYPE_BOOL)
                    word = word != SANE_FALSE ? SANE_TRUE : SANE_FALSE;
                else
                    word = toWord(option.type, constraint.nearest(wordNumber(option.type, word)));
            }
            control(*entry, words.data(), words.size() * sizeof(SANE_Word), option.name);
        }
    } catch (const SaneError&) {
        return false;
    }
    return true;
}

int OptionSet::restore(const std::vector<SavedOption>& saved) {
    // Two passes: an option may only become active once another one (the mode, say) is set.
    int restored = 0;
    // Marks keep an option set in the first pass from being sent again in the second, so each is
    // counted at most once.
    std::vector<bool> done(saved.size(), false);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            if (!done[i] && restoreOne(saved[i])) {
                done[i] = true;
                ++restored;
            }
        }
    }
    return restored;
}

}  // namespace pagimo::sanedsm
