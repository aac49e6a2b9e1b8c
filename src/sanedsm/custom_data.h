#pragma once
// The device's option values as the bytes a source hands out for DAT_CUSTOMDSDATA and takes
// back later. The bytes come back from outside (the application keeps them in its settings),
// so decoding checks every part and refuses the whole block on the first fault.
//
// Text, one option a line after a header line:
//   pagimo-sane-settings 1
//   <name> TAB <b|i|f> TAB <word>[,<word>...]     flags, integers, fixed point (raw SANE words)
//   <name> TAB s TAB <hex bytes>                   strings

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sanedsm/sane_options.h"

namespace pagimo::sanedsm {

std::string encodeSettings(const std::vector<SavedOption>& options);
// Empty when the block is malformed; `reason` then says why.
std::optional<std::vector<SavedOption>> decodeSettings(std::string_view bytes, std::string* reason = nullptr);

}  // namespace pagimo::sanedsm
