/*
 * Maps a device name to its settings file and reads or replaces that file. Loading never fails
 * outward: no folder, a missing file, a file over 1 MiB or one that does not decode all give an
 * empty list. Storing creates the folders, writes the encoded settings through an AtomicOutputFile
 * and commits only after a full write, throwing platform::Error on the way if something fails.
 */
#include "sanedsm/kept_settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/error.h"
#include "platform/hex.h"
#include "platform/temp_file.h"
#include "sanedsm/custom_data.h"

namespace pagimo::sanedsm {
namespace {

// A settings file is small; anything much larger is not ours.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// Every other byte, '.' and '/' included, becomes %XX in upper-case hex, so
// "epson2:libusb:001:004" gives "epson2%3Alibusb%3A001%3A004.settings".
std::string fileNameOf(const std::string& deviceName) {
    std::string name;
    for (const unsigned char c : deviceName) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            name += static_cast<char>(c);
        } else {
            name += '%' + platform::toHex(c, 2, platform::HexCase::Upper);
        }
    }
    return name + ".settings";
}

}  // namespace

std::optional<std::filesystem::path> keptSettingsFile(const std::string& deviceName) {
    std::filesystem::path folder;
    // Only absolute values are used; a relative XDG_CONFIG_HOME falls through to HOME, and a
    // relative HOME gives no file.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        folder = std::filesystem::path(home) / ".config";
    else
        return std::nullopt;
    return folder / "pagimo" / "scanners" / fileNameOf(deviceName);
}

std::vector<SavedOption> loadKeptSettings(const std::string& deviceName) {
    const std::optional<std::filesystem::path> file = keptSettingsFile(deviceName);
    std::error_code error;
    // A missing file sets `error`; on either that or a size over the limit, the file is never
    // opened.
    if (!file || std::filesystem::file_size(*file, error) > kMaxFileBytes || error)
        return {};
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Settings that do not decode give an empty list, the same as no file.
    return decodeSettings(bytes.str()).value_or(std::vector<SavedOption>{});
}

void storeKeptSettings(const std::string& deviceName, const std::vector<SavedOption>& options) {
    const std::optional<std::filesystem::path> file = keptSettingsFile(deviceName);
    if (!file)
        return;
    std::error_code error;
    std::filesystem::create_directories(file->parent_path(), error);
    // Failing to create the folder stops the store before anything is written.
    if (error)
        throw platform::Error("creating the folder \"" + file->parent_path().string() + "\": " + error.message());
    platform::AtomicOutputFile written(file->string());
    const std::string bytes = encodeSettings(options);
    platform::RunWriteStep(written, "writing \"" + file->string() + "\"", [&] {
        // A partial write is turned into an error, so the commit below is never reached.
        if (!written.stream().writeAll(bytes.data(), bytes.size()))
            throw platform::Error("short write");
    });
    // The kept file is only replaced here, after the whole encoding has been written.
    written.commit();
}

}  // namespace pagimo::sanedsm
