#pragma once
// The version information of an executable. Ours is an ELF section, ".pagimo_version", that
// holds a magic text and the two 32-bit numbers of the file version; any ELF file carrying that
// section can be read.

#include <cstdint>
#include <optional>
#include <string>

namespace pagimo::app {

inline constexpr const char* kVersionSectionName = ".pagimo_version";
inline constexpr const char* kVersionFormat = "%d.%d.%d.%d";
inline constexpr const char* kVersionPrefix = "Pagimo v.";
inline constexpr const char* kMakerNotice = "(c) Pagimo developers";

struct TFileVersion {
    std::uint32_t VersionMS = 0;  // major << 16 | minor
    std::uint32_t VersionLS = 0;  // patch << 16 | build
    bool operator==(const TFileVersion&) const = default;
};

// The file version of an ELF file; nothing for a file that cannot be read, is not ELF, is
// malformed, or has no version section. An empty name means the running executable.
std::optional<TFileVersion> ReadFileVersion(const std::string& fileName);

// The version formatted with a pattern holding four "%d": the high and low 16 bits of
// VersionMS, then of VersionLS. Empty when the file has no version information.
std::string GetFileVersion(const std::string& fileName, const std::string& format);

// The window's version label: "Pagimo v." + the executable's version + " " + the maker's
// notice; an executable without version information gives "Pagimo v." + " " + the notice.
std::string VersionLabel(const std::string& executable);

// Four numbers into a pattern's "%d" in turn; other text is copied ("%%" gives "%").
std::string FormatVersion(const std::string& format, const TFileVersion& version);

}  // namespace pagimo::app
