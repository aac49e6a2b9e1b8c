#pragma once
// A device's options, looked up by name, read and written with their types and constraints
// checked. Descriptors come from the backend through the driver host (outside input): each is
// held against SANE's rules (option_check.h) before use, and all are reloaded whenever a set
// says the option set changed. An option whose descriptor breaks them is left out, as if the
// device had none, and the reason kept for a message: one broken option must not cost the user
// the whole device. Values read back are checked the same way; one that breaks its descriptor
// throws BadOptionValue naming the option, rather than being shown or used.

#include <sane/sane.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sanedsm/device_handle.h"
#include "sanedsm/option_check.h"
#include "sanedsm/option_descriptor.h"

namespace pagimo::sanedsm {

// The values a numeric option accepts: anything (None), a range, or a list.
struct NumberConstraint {
    enum class Kind { None, Range, List } kind = Kind::None;
    double min = 0;
    double max = 0;
    double quant = 0;
    std::vector<double> values;

    // The accepted value nearest to v.
    double nearest(double v) const;
};

// One option's saved value: raw words for numbers and flags, bytes for a string.
struct SavedOption {
    std::string name;
    SANE_Value_Type type = SANE_TYPE_INT;
    std::vector<SANE_Word> words;
    std::string text;
};

class OptionSet {
public:
    explicit OptionSet(DeviceHandle handle);

    void reload();

    // Present and active.
    bool has(std::string_view name) const;
    // Present, active and settable by software.
    bool settable(std::string_view name) const;
    SANE_Unit unit(std::string_view name) const;

    // Why options were left out at the last reload, one line each.
    const std::vector<std::string>& problems() const { return m_problems; }

    // Empty when the option is missing, inactive, unreadable or of another type; BadOptionValue
    // when the device's value breaks its descriptor.
    std::optional<double> number(std::string_view name) const;
    std::optional<std::string> text(std::string_view name) const;
    std::optional<bool> flag(std::string_view name) const;

    NumberConstraint numberConstraint(std::string_view name) const;
    std::vector<std::string> textChoices(std::string_view name) const;

    // Each set brings the value into the option's constraint first and answers the value in
    // force afterwards (the backend may round: SANE_INFO_INEXACT). Throws SaneError.
    double setNumber(std::string_view name, double value);
    std::string setText(std::string_view name, const std::string& value);
    bool setFlag(std::string_view name, bool value);

    // Every active, settable value option, in the device's order. BadOptionValue as above.
    std::vector<SavedOption> save() const;
    // Sets what it can of a saved list; answers how many options were set.
    int restore(const std::vector<SavedOption>& saved);
    // The names of the options set through this set so far.
    const std::set<std::string>& setSoFar() const { return m_setSoFar; }

private:
    struct Entry {
        SANE_Int index;
        OptionDescriptor descriptor;
    };
    const Entry* find(std::string_view name) const;
    const Entry* findActive(std::string_view name) const;
    std::vector<SANE_Word> readWords(const Entry& entry) const;
    void control(const Entry& entry, void* value, std::size_t size, std::string_view name);
    bool restoreOne(const SavedOption& option);

    DeviceHandle m_handle;
    std::vector<Entry> m_entries;
    std::vector<std::string> m_problems;
    std::set<std::string> m_setSoFar;
};

}  // namespace pagimo::sanedsm
