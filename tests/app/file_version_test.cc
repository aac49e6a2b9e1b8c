// The version section: our own executable, hand-made ELF files of both classes and byte orders,
// and files without the section or not ELF at all.

#include "app/file_version.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::app {
namespace {

// FormatVersion fills the four %d fields in order from the high and low 16-bit halves of the two
// 32-bit words. {0x00010002, 0x00030004} gives 1.2.3.4.
constexpr const char* kFormat = "%d.%d.%d.%d";

using Bytes = std::string;

// Writes numbers of `size` bytes in the chosen byte order.
struct Writer {
    // Picks which end of each number gets written first.
    bool bigEndian;
    Bytes bytes;
    // Appends the low `size` bytes of `value`. 0x0102 with size 2 is written as 01 02 when
    // big-endian and as 02 01 otherwise.
    void number(std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t shift = 8 * (bigEndian ? size - 1 - i : i);
            bytes += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    // Overwrites `size` bytes at `offset` in place, for fields whose value is only known once
    // later bytes exist and for damaging a finished file.
    void put(std::size_t offset, std::uint64_t value, std::size_t size) {
        Writer part{bigEndian, {}};
        part.number(value, size);
        bytes.replace(offset, size, part.bytes);
    }
};

struct ElfOptions {
    bool is64 = true;
    bool bigEndian = false;
    std::uint32_t ms = 0x00020003;
    std::uint32_t ls = 0x00040005;
    std::string sectionName = ".pagimo_version";
    std::string magic = "PAGIMOV1";
    // With extended numbering, e_shnum is 0 and e_shstrndx is 0xFFFF, so a reader must take the
    // count from sh_size and the index from sh_link of section 0, as the ELF standard allows.
    bool extendedNumbering = false;  // count and name-table index in section 0
};

// An ELF file: header, name table, version record, then the section headers
// [null, .shstrtab, version section].
Bytes makeElf(const ElfOptions& o) {
    // Address-sized fields take 8 bytes in ELF64 and 4 in ELF32. The header is 64 or 52 bytes, and
    // each section header is 64 or 40 bytes.
    const std::size_t w = o.is64 ? 8 : 4;
    const std::size_t headerSize = o.is64 ? 64 : 52;
    const std::size_t entrySize = o.is64 ? 64 : 40;
    Writer out{o.bigEndian, {}};
    // e_ident: the magic, the class (1 for 32-bit, 2 for 64-bit), the data encoding (1 for
    // little-endian, 2 for big-endian), version 1, and zero padding up to 16 bytes.
    out.bytes = Bytes("\x7F" "ELF", 4);
    out.bytes += static_cast<char>(o.is64 ? 2 : 1);
    out.bytes += static_cast<char>(o.bigEndian ? 2 : 1);
    out.bytes += '\1';
    out.bytes.resize(16, '\0');
    out.number(1, 2);   // e_type: relocatable
    out.number(62, 2);  // e_machine
    out.number(1, 4);   // e_version
    out.number(0, w);   // e_entry
    out.number(0, w);   // e_phoff
    // Remembers where e_shoff lies so that put can fill it in once the table offset is known.
    const std::size_t shoffAt = out.bytes.size();
    out.number(0, w);  // e_shoff, set below
    out.number(0, 4);  // e_flags
    // e_ehsize.
    out.number(headerSize, 2);
    out.number(0, 2);  // e_phentsize
    out.number(0, 2);  // e_phnum
    // e_shentsize.
    out.number(entrySize, 2);
    out.number(o.extendedNumbering ? 0 : 3, 2);
    out.number(o.extendedNumbering ? 0xFFFF : 1, 2);
    // Checks that the writes add up to exactly one ELF header for the chosen class.
    EXPECT_EQ(out.bytes.size(), headerSize);

    const std::size_t namesAt = out.bytes.size();
    // The string table holds ".shstrtab" at offset 1 and the version section name at offset 11 (1
    // + 9 + 1), which is why the third section header uses name 11.
    const Bytes names = Bytes("\0.shstrtab\0", 11) + o.sectionName + Bytes(1, '\0');
    out.bytes += names;
    const std::size_t recordAt = out.bytes.size();
    // The record is an 8-byte magic and two 4-byte words, 16 bytes in all, which matches the size
    // the version section header declares.
    out.bytes += o.magic;
    out.number(o.ms, 4);
    out.number(o.ls, 4);
    const std::size_t tableAt = out.bytes.size();
    // The section headers follow the record directly, so e_shoff is the current length.
    out.put(shoffAt, tableAt, w);

    // Writes one section header in the Elf32/Elf64_Shdr field order. Only the address-sized fields
    // change width between classes.
    const auto section = [&](std::uint32_t name, std::uint32_t type, std::uint64_t offset, std::uint64_t size,
                             std::uint32_t link) {
        out.number(name, 4);
        out.number(type, 4);
        out.number(0, w);  // sh_flags
        out.number(0, w);  // sh_addr
        out.number(offset, w);
        out.number(size, w);
        out.number(link, 4);
        out.number(0, 4);  // sh_info
        out.number(1, w);  // sh_addralign
        out.number(0, w);  // sh_entsize
    };
    // The null section 0. Under extended numbering it holds the count 3 in sh_size and the name
    // table index 1 in sh_link.
    section(0, 0, 0, o.extendedNumbering ? 3 : 0, o.extendedNumbering ? 1 : 0);
    // Type 3 is SHT_STRTAB, covering the whole name table.
    section(1, 3, namesAt, names.size(), 0);
    // Type 1 is SHT_PROGBITS, covering the 16-byte record.
    section(11, 1, recordAt, 16, 0);
    return out.bytes;
}

class FileVersionTest : public ::testing::Test {
protected:
    // Each call writes a fresh numbered file in the temporary folder, so cases never read one
    // another's bytes.
    std::string versionOf(const Bytes& bytes) {
        const std::string path = m_folder.file("file" + std::to_string(m_count++));
        pagimo::testing::writeFile(path, bytes);
        return GetFileVersion(path, kFormat);
    }
    pagimo::testing::TempDir m_folder;
    int m_count = 0;
};

TEST_F(FileVersionTest, OwnExecutableCarriesTheProjectVersion) {
    // An empty path means the running executable. Its text is the project version with a fourth
    // field of 0 appended.
    EXPECT_EQ(GetFileVersion("", kFormat), std::string(PAGIMO_PROJECT_VERSION) + ".0");
    EXPECT_EQ(GetFileVersion("/proc/self/exe", kFormat), GetFileVersion("", kFormat));
}

TEST_F(FileVersionTest, CopyWithoutTheSectionGivesEmptyText) {
    Bytes own = pagimo::testing::readFile("/proc/self/exe");
    const std::string name = kVersionSectionName;
    std::size_t renamed = 0;
    // Changes the last character of every occurrence of the section name to 'x'. The length stays
    // the same, so every offset in the copy still holds and only the name lookup fails.
    for (std::size_t at = own.find(name); at != Bytes::npos; at = own.find(name, at + 1), ++renamed)
        own[at + name.size() - 1] = 'x';
    ASSERT_GT(renamed, 0u);
    EXPECT_EQ(versionOf(own), "");
}

struct ElfCase {
    const char* what;
    ElfOptions options;
    const char* version;
};

class HandMadeElf : public FileVersionTest, public ::testing::WithParamInterface<ElfCase> {};

TEST_P(HandMadeElf, ReadsTheVersionSection) {
    EXPECT_EQ(versionOf(makeElf(GetParam().options)), GetParam().version) << GetParam().what;
}

// Builds default options changed by one function, so each case lists only what sets it apart.
ElfOptions with(void (*change)(ElfOptions&)) {
    ElfOptions o;
    change(o);
    return o;
}

// ms 0xFFFF0001 splits into 65535 and 1, and ls 0x8000FFFE into 32768 and 65534, showing each half
// is printed as an unsigned 16-bit number. A name one character shorter or longer, or another
// magic, gives empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandMadeElf,
    ::testing::Values(ElfCase{"64-bit little-endian", {}, "2.3.4.5"},
                      ElfCase{"64-bit big-endian", with([](ElfOptions& o) { o.bigEndian = true; }), "2.3.4.5"},
                      ElfCase{"32-bit little-endian", with([](ElfOptions& o) { o.is64 = false; }), "2.3.4.5"},
                      ElfCase{"32-bit big-endian", with([](ElfOptions& o) { o.is64 = false; o.bigEndian = true; }),
                              "2.3.4.5"},
                      ElfCase{"16-bit halves", with([](ElfOptions& o) { o.ms = 0xFFFF0001; o.ls = 0x8000FFFE; }),
                              "65535.1.32768.65534"},
                      ElfCase{"extended numbering", with([](ElfOptions& o) { o.extendedNumbering = true; }),
                              "2.3.4.5"},
                      ElfCase{"other section name", with([](ElfOptions& o) { o.sectionName = ".pagimo_versio"; }), ""},
                      ElfCase{"longer section name", with([](ElfOptions& o) { o.sectionName = ".pagimo_version2"; }),
                              ""},
                      ElfCase{"wrong magic", with([](ElfOptions& o) { o.magic = "PAGIMOV2"; }), ""}));

// Every proper prefix of a valid file, down to zero bytes, must give empty text in both classes.
TEST_F(FileVersionTest, EveryTruncationGivesEmptyText) {
    for (const bool is64 : {true, false}) {
        ElfOptions options;
        options.is64 = is64;
        const Bytes whole = makeElf(options);
        for (std::size_t size = 0; size < whole.size(); ++size)
            EXPECT_EQ(versionOf(whole.substr(0, size)), "") << "64-bit " << is64 << ", " << size << " bytes";
    }
}

// Each damage overwrites one field of a valid little-endian 64-bit file. The section headers are
// the last three 64-byte entries, so the table starts at size - 3 * 64.
TEST_F(FileVersionTest, OffsetsOutsideTheFileAreRefused) {
    const ElfOptions options;
    const Bytes good = makeElf(options);
    const std::size_t table = good.size() - 3 * 64;
    struct Damage {
        const char* what;
        std::size_t offset;
        std::uint64_t value;
        std::size_t size;
    };
    // Header offsets: 40 is e_shoff, 58 is e_shentsize and 62 is e_shstrndx. Within an entry, +4
    // is sh_type, +24 is sh_offset and +32 is sh_size. Type 8 is SHT_NOBITS, and 15 is one byte
    // short of the 16-byte record.
    const Damage damages[] = {
        {"section table beyond the end", 40, good.size(), 8},
        {"section table offset wraps", 40, ~std::uint64_t{0} - 8, 8},
        {"entry size too small", 58, 16, 2},
        {"name table index beyond the count", 62, 7, 2},
        {"name table index 0", 62, 0, 2},
        {"record beyond the end", table + 2 * 64 + 24, good.size() - 8, 8},
        {"record offset wraps", table + 2 * 64 + 24, ~std::uint64_t{0}, 8},
        {"name beyond the name table", table + 2 * 64, 1000, 4},
        {"name table beyond the end", table + 64 + 24, good.size(), 8},
        {"name table size huge", table + 64 + 32, ~std::uint64_t{0}, 8},
        {"record size too small", table + 2 * 64 + 32, 15, 8},
        {"record section without bits", table + 2 * 64 + 4, 8, 4},
    };
    for (const Damage& damage : damages) {
        // Little-endian writing matches the default options `good` was built from.
        Writer bad{false, good};
        bad.put(damage.offset, damage.value, damage.size);
        EXPECT_EQ(versionOf(bad.bytes), "") << damage.what;
    }
}

TEST_F(FileVersionTest, FilesThatAreNotElfGiveEmptyText) {
    EXPECT_EQ(versionOf("Langue=ANG\n"), "");
    EXPECT_EQ(versionOf(""), "");
    // Class byte 3 is neither 32-bit nor 64-bit.
    EXPECT_EQ(versionOf(Bytes("\x7F" "ELF\x03\x01", 6) + Bytes(64, '\0')), "");  // unknown class
    EXPECT_EQ(GetFileVersion(m_folder.file("missing"), kFormat), "");
    EXPECT_EQ(GetFileVersion(m_folder.path(), kFormat), "");  // a folder
}

TEST_F(FileVersionTest, LabelWithAndWithoutVersion) {
    // With an empty path the label carries the executable's own version. A file without the
    // section leaves the version text empty, leaving "v." directly before "(c)".
    EXPECT_EQ(VersionLabel(""), std::string("Pagimo v.") + PAGIMO_PROJECT_VERSION + ".0 (c) Pagimo developers");
    const std::string plain = m_folder.file("plain.txt");
    pagimo::testing::writeFile(plain, "no version here");
    EXPECT_EQ(VersionLabel(plain), "Pagimo v. (c) Pagimo developers");
}

TEST(FormatVersion, FillsTheNumbersInTurn) {
    const TFileVersion version{0x00010002, 0x00030004};
    // %% becomes a single %. Once the four numbers are used up, a fifth %d stays as written. %s
    // and a trailing lone % are copied unchanged.
    EXPECT_EQ(FormatVersion("%d.%d.%d.%d", version), "1.2.3.4");
    EXPECT_EQ(FormatVersion("v%d-%d (100%%)", version), "v1-2 (100%)");
    EXPECT_EQ(FormatVersion("%d%d%d%d%d", version), "1234%d");
    EXPECT_EQ(FormatVersion("%s %", version), "%s %");
}

}  // namespace
}  // namespace pagimo::app
