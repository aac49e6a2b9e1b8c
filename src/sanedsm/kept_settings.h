#pragma once
// A device's settings as its dialog left them, kept for the next time the dialog opens: one file
// a device in the user's configuration folder ($XDG_CONFIG_HOME/pagimo/scanners, or
// ~/.config/pagimo/scanners), in the custom data's text form. The device's name comes from its
// backend, so it never becomes part of a path as it stands: every byte but letters, digits,
// '-' and '_' is written as %XX.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sanedsm/sane_options.h"

namespace pagimo::sanedsm {

// Empty when there is no configuration folder to keep them in.
std::optional<std::filesystem::path> keptSettingsFile(const std::string& deviceName);

// Nothing when none are kept or the file does not read as settings.
std::vector<SavedOption> loadKeptSettings(const std::string& deviceName);
// Replaces the kept file whole (written beside it, then renamed). Throws platform::Error naming
// the file and the reason.
void storeKeptSettings(const std::string& deviceName, const std::vector<SavedOption>& options);

}  // namespace pagimo::sanedsm
