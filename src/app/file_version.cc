/*
 * Finds a file's version by walking its ELF section table for a section named kVersionSectionName,
 * and embeds the running program's own version in such a section so it can be found the same way.
 * BoundedFile turns every read into an offset-and-size request that is refused past the end of the
 * file. ElfLayout decodes header fields in the file's own word size and byte order. ElfFile
 * fetches one section header at a time. ReadFileVersion validates the ELF header, locates the
 * section-name table, then scans the sections. FormatVersion and the label functions turn the two
 * packed numbers into text.
 */
#include "app/file_version.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>

#ifndef PAGIMO_VERSION_MAJOR
#define PAGIMO_VERSION_MAJOR 0
#endif
#ifndef PAGIMO_VERSION_MINOR
#define PAGIMO_VERSION_MINOR 0
#endif
#ifndef PAGIMO_VERSION_PATCH
#define PAGIMO_VERSION_PATCH 0
#endif
#ifndef PAGIMO_VERSION_TWEAK
#define PAGIMO_VERSION_TWEAK 0
#endif

namespace pagimo::app {

namespace {

// The version record: 8 bytes of magic, then the two numbers in the file's byte order.
constexpr std::array<char, 8> kVersionMagic = {'P', 'A', 'G', 'I', 'M', 'O', 'V', '1'};
constexpr std::size_t kVersionRecordSize = 16;

// Each number packs two 16-bit parts: high half major or patch, low half minor or tweak.
struct VersionRecord {
    std::array<char, 8> Magic;
    std::uint32_t VersionMS;
    std::uint32_t VersionLS;
};
// The reader takes the numbers at bytes 8 and 12 of the record, so the struct must have no
// padding.
static_assert(sizeof(VersionRecord) == kVersionRecordSize);

// Carried by every program that can show its version.
[[gnu::section(".pagimo_version"), gnu::used]] const VersionRecord kOwnVersion = {
    kVersionMagic,
    (std::uint32_t{PAGIMO_VERSION_MAJOR} << 16) | std::uint32_t{PAGIMO_VERSION_MINOR},
    (std::uint32_t{PAGIMO_VERSION_PATCH} << 16) | std::uint32_t{PAGIMO_VERSION_TWEAK}};

// ELF identification and layout (System V ABI).
constexpr std::array<std::uint8_t, 4> kElfMagic = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t kIdentSize = 16;
constexpr std::size_t EI_CLASS = 4;
constexpr std::size_t EI_DATA = 5;
constexpr std::uint8_t ELFCLASS32 = 1;
constexpr std::uint8_t ELFCLASS64 = 2;
constexpr std::uint8_t ELFDATA2LSB = 1;
constexpr std::uint8_t ELFDATA2MSB = 2;
constexpr std::uint32_t SHT_NOBITS = 8;
constexpr std::uint32_t SHN_UNDEF = 0;
constexpr std::uint32_t SHN_XINDEX = 0xFFFF;
// Upper bound on the section count, so a corrupt count cannot make the scan loop run for a very
// long time.
constexpr std::uint64_t kMaxSections = 1u << 20;
// Names longer than this, terminator included, are never matched, because sectionNameIs reads into
// a fixed buffer of this size.
constexpr std::size_t kMaxSectionName = 256;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A file read only where the bytes exist: every read names its offset and size and is
// refused when it would pass the end.
class BoundedFile {
public:
    // Only regular files are kept. For a directory, a pipe or a failed fstat, the handle is
    // dropped and open() reports false.
    explicit BoundedFile(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {
        struct stat info {};
        if (m_file && fstat(fileno(m_file.get()), &info) == 0 && S_ISREG(info.st_mode))
            m_size = static_cast<std::uint64_t>(info.st_size);
        else
            m_file.reset();
    }
    bool open() const { return m_file != nullptr; }
    // Whether size bytes from offset lie within the file.
    bool contains(std::uint64_t offset, std::uint64_t size) const { return offset <= m_size && size <= m_size - offset; }

    // A read either fills all size bytes or returns false. A partial read counts as failure.
    bool read(std::uint64_t offset, void* data, std::size_t size) {
        if (!m_file || !contains(offset, size)) return false;
        // The offset was already checked against the file size, so it fits the file's range before
        // the cast to off_t.
        if (fseeko(m_file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return false;
        return std::fread(data, 1, size, m_file.get()) == size;
    }

private:
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::uint64_t m_size = 0;
};

// Fields of an ELF header or section header, decoded in the file's class and byte order.
class ElfLayout {
public:
    ElfLayout(bool is64, bool bigEndian) : m_is64(is64), m_bigEndian(bigEndian) {}
    bool is64() const { return m_is64; }

    // Assembles size bytes into an integer, most significant byte first. For little-endian files
    // the bytes are walked from the end. Example: bytes {0x01, 0x02} give 0x0201 in little-endian
    // and 0x0102 in big-endian.
    std::uint64_t number(const std::uint8_t* bytes, std::size_t size) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t k = m_bigEndian ? i : size - 1 - i;
            value = (value << 8) | bytes[k];
        }
        return value;
    }
    // A word that is 4 bytes in ELF32 and 8 in ELF64.
    std::size_t wordSize() const { return m_is64 ? 8 : 4; }

private:
    bool m_is64;
    bool m_bigEndian;
};

struct SectionHeader {
    std::uint32_t Name = 0;
    std::uint32_t Type = 0;
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint32_t Link = 0;
};

struct ElfFile {
    BoundedFile& File;
    ElfLayout Layout;
    std::uint64_t SectionTable = 0;
    std::uint64_t EntrySize = 0;
    std::uint64_t SectionCount = 0;
    std::uint64_t NameTableIndex = 0;

    // Reads only the fields used (name, type, offset, size, link), in the 40-byte ELF32 or 64-byte
    // ELF64 entry layout.
    bool section(std::uint64_t index, SectionHeader& header) {
        const std::size_t needed = Layout.is64() ? 64 : 40;
        // While SectionCount is still 0, any index passes. This lets section 0 be read to learn
        // the real count.
        if (index >= SectionCount && SectionCount != 0) return false;
        std::array<std::uint8_t, 64> bytes{};
        // An entry smaller than the fields read is rejected. The division guard keeps SectionTable
        // + index * EntrySize from overflowing 64 bits.
        if (EntrySize < needed || index > (UINT64_MAX - SectionTable) / EntrySize) return false;
        if (!File.read(SectionTable + index * EntrySize, bytes.data(), needed)) return false;
        const std::size_t w = Layout.wordSize();
        header.Name = static_cast<std::uint32_t>(Layout.number(&bytes[0], 4));
        header.Type = static_cast<std::uint32_t>(Layout.number(&bytes[4], 4));
        // Offset sits at byte 16 in ELF32 and 24 in ELF64, size one word later, link one word
        // after that.
        const std::size_t offsetAt = 8 + 2 * w;  // after sh_flags and sh_addr
        header.Offset = Layout.number(&bytes[offsetAt], w);
        header.Size = Layout.number(&bytes[offsetAt + w], w);
        header.Link = static_cast<std::uint32_t>(Layout.number(&bytes[offsetAt + 2 * w], 4));
        return true;
    }
};

// Reads the identification bytes first, because the class they hold decides how long the full
// header is (52 or 64 bytes).
bool readElfHeader(BoundedFile& file, std::array<std::uint8_t, 64>& header, ElfLayout& layout) {
    if (!file.read(0, header.data(), kIdentSize)) return false;
    if (std::memcmp(header.data(), kElfMagic.data(), kElfMagic.size()) != 0) return false;
    const std::uint8_t elfClass = header[EI_CLASS];
    const std::uint8_t data = header[EI_DATA];
    if ((elfClass != ELFCLASS32 && elfClass != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB))
        return false;
    layout = ElfLayout(elfClass == ELFCLASS64, data == ELFDATA2MSB);
    const std::size_t headerSize = layout.is64() ? 64 : 52;
    // Rereads from offset 0 so that header holds the whole header, identification included.
    return file.read(0, header.data(), headerSize);
}

// The section name at `offset` of the name table, read within that table only.
bool sectionNameIs(BoundedFile& file, const SectionHeader& names, std::uint32_t offset, std::string_view wanted) {
    // An offset past the table, a table without file bytes (SHT_NOBITS), or a table extending
    // beyond the file all mean no match.
    if (offset >= names.Size || names.Type == SHT_NOBITS || !file.contains(names.Offset, names.Size)) return false;
    const std::uint64_t available = names.Size - offset;
    const std::size_t length = wanted.size() + 1;  // with the terminating zero
    if (available < length || length > kMaxSectionName) return false;
    std::array<char, kMaxSectionName> text{};
    if (!file.read(names.Offset + offset, text.data(), length)) return false;
    // Exactly wanted.size() characters are compared, then a zero terminator is required. A longer
    // name that merely starts with wanted does not match.
    return text[wanted.size()] == '\0' && std::string_view(text.data(), wanted.size()) == wanted;
}

}  // namespace

// Every malformed or absent piece yields nullopt rather than an error. Only a section with the
// right name and the right leading magic gives a version.
std::optional<TFileVersion> ReadFileVersion(const std::string& fileName) {
    // An empty name reads the running executable through /proc/self/exe, which is how
    // VersionLabel("") finds the program's own version.
    BoundedFile file(fileName.empty() ? std::string("/proc/self/exe") : fileName);
    if (!file.open()) return std::nullopt;
    std::array<std::uint8_t, 64> header{};
    ElfLayout layout(false, false);
    if (!readElfHeader(file, header, layout)) return std::nullopt;
    const std::size_t w = layout.wordSize();
    // e_shoff sits at byte 32 in ELF32 and 40 in ELF64. e_shentsize sits at 46 and 58, and the
    // count and name-table index follow in 2-byte steps.
    const std::size_t shoffAt = 24 + 2 * w;       // after e_entry and e_phoff
    const std::size_t shentsizeAt = shoffAt + w + 10;  // after e_shoff, e_flags, e_ehsize, e_phentsize, e_phnum
    ElfFile elf{file, layout};
    elf.SectionTable = layout.number(&header[shoffAt], w);
    elf.EntrySize = layout.number(&header[shentsizeAt], 2);
    elf.SectionCount = layout.number(&header[shentsizeAt + 2], 2);
    elf.NameTableIndex = layout.number(&header[shentsizeAt + 4], 2);
    // A section-table offset of 0 means the file has no section table, so there is nothing to
    // search.
    if (elf.SectionTable == 0) return std::nullopt;

    // Many sections: the real count and name-table index stand in section 0.
    if (elf.SectionCount == 0 || elf.NameTableIndex == SHN_XINDEX) {
        SectionHeader first;
        if (!elf.section(0, first)) return std::nullopt;
        if (elf.SectionCount == 0) elf.SectionCount = first.Size;
        if (elf.NameTableIndex == SHN_XINDEX) elf.NameTableIndex = first.Link;
    }
    // A name-table index of SHN_UNDEF means the file has no section names, so no section can be
    // identified by name.
    if (elf.SectionCount > kMaxSections || elf.NameTableIndex == SHN_UNDEF) return std::nullopt;
    SectionHeader names;
    if (elf.NameTableIndex >= elf.SectionCount || !elf.section(elf.NameTableIndex, names)) return std::nullopt;

    // The scan starts at 1 because section 0 is the reserved null entry.
    for (std::uint64_t i = 1; i < elf.SectionCount; ++i) {
        SectionHeader section;
        if (!elf.section(i, section)) return std::nullopt;
        // Sections too small for the record, or without file bytes, are skipped before their names
        // are read.
        if (section.Type == SHT_NOBITS || section.Size < kVersionRecordSize) continue;
        if (!file.contains(section.Offset, section.Size)) continue;
        if (!sectionNameIs(file, names, section.Name, kVersionSectionName)) continue;
        std::array<std::uint8_t, kVersionRecordSize> record{};
        if (!file.read(section.Offset, record.data(), record.size())) return std::nullopt;
        // A section with the right name but the wrong magic is skipped, and the scan continues
        // with later sections.
        if (std::memcmp(record.data(), kVersionMagic.data(), kVersionMagic.size()) != 0) continue;
        // The numbers are decoded in the file's byte order, which is how a program built for that
        // target stores its own record.
        return TFileVersion{static_cast<std::uint32_t>(layout.number(&record[8], 4)),
                            static_cast<std::uint32_t>(layout.number(&record[12], 4))};
    }
    return std::nullopt;
}

std::string FormatVersion(const std::string& format, const TFileVersion& version) {
    const std::array<std::uint32_t, 4> numbers = {version.VersionMS >> 16, version.VersionMS & 0xFFFF,
                                                  version.VersionLS >> 16, version.VersionLS & 0xFFFF};
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            // A fifth %d, or a % at the very end, is copied as literal text.
            if (format[i + 1] == 'd' && next < numbers.size()) {
                text += std::to_string(numbers[next++]);
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

std::string VersionLabel(const std::string& executable) {
    return std::string(kVersionPrefix) + GetFileVersion(executable, kVersionFormat) + " " + kMakerNotice;
}

// A file without readable version information gives an empty string, whatever the format.
std::string GetFileVersion(const std::string& fileName, const std::string& format) {
    const std::optional<TFileVersion> version = ReadFileVersion(fileName);
    return version ? FormatVersion(format, *version) : std::string();
}

}  // namespace pagimo::app
