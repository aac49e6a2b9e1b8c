#pragma once
// An option's descriptor and its values held against SANE's rules. Both come from the backend
// (outside input), so nothing is shown or used before it passes. Each answer names the option
// and the reason in words a user can pass on; empty when all is well.

#include <sane/sane.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sanedsm/option_descriptor.h"
#include "sanedsm/sane_session.h"

namespace pagimo::sanedsm {

// A value the device sent that its own descriptor rules out: to the source, a device fault.
class BadOptionValue : public SaneError {
public:
    explicit BadOptionValue(const std::string& reason) : SaneError(reason, SANE_STATUS_IO_ERROR) {}
};

// How one word of an int or fixed option breaks its constraint.
enum class WordFault { None, OutOfRange, OffStep, NotListed };
WordFault wordFault(const OptionDescriptor& d, SANE_Word word);

// "option "Scan resolution" (resolution)": how messages name an option.
std::string optionLabel(const OptionDescriptor& d);

// Why `d` breaks SANE's rules for a descriptor: its size for its type, its constraint's kind and
// contents, its capabilities. Groups carry only a title, so any group passes.
std::optional<std::string> descriptorProblem(const OptionDescriptor& d);

// Why words read back from a bool, int or fixed option of a sound descriptor cannot stand: one
// word for each element, bools SANE_TRUE or SANE_FALSE, numbers within the range (an int's on
// its steps) or in the list.
std::optional<std::string> wordsProblem(const OptionDescriptor& d, const std::vector<SANE_Word>& words);
// Why the `d.size` bytes read back from a string option cannot stand: no NUL within them, or,
// with a list, text that is none of its choices. `text` gets the text up to the NUL.
std::optional<std::string> textProblem(const OptionDescriptor& d, std::string_view bytes, std::string& text);

}  // namespace pagimo::sanedsm
