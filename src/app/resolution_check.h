#pragma once
// The resolution a scan asks for, checked before the scanner starts: a caption of the language
// file or a setting can hold any text, and a device given a resolution it cannot do scans at a
// default of its own (or at nothing) without a word.

#include "twain/value_list.h"

#include <string>
#include <variant>

namespace pagimo::app {

// The resolution in dots per inch, or why it cannot be used (a journal line, in the window's
// language). `device` is what the source offers: items, a range, or nothing known. Text that is
// not a whole number throws platform::Error (StrToInt's message).
std::variant<int, std::string> CheckedResolution(const std::string& text, const twain::TDoubleList& device, bool english);

}  // namespace pagimo::app
