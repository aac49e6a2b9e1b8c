/*
 * Round-trip tests for the page file store: pages are written with WritePageFile and read back
 * with ReadPageFile and ReadPageFileHeader, and must match every stored byte, including row
 * padding, palette and alpha plane. randomPage builds the same content from the same kind and
 * seed, so a page can be rebuilt to compare with a stored corpus file. Damage cases edit a good
 * file's bytes through put and packedLength, then expect an error naming the file and its reason.
 * Failed writes run in a child process under a file size limit. Crash points are recorded in the
 * global g_pointsReached while a CrashHook is alive.
 */
#include "imaging/page_file.h"

#include "image_fixtures.h"
#include "imaging/store_faults.h"
#include "platform/error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <utility>

namespace pagimo::imaging {
namespace {

using pagimo::testing::readFile;
using pagimo::testing::TempDir;
using pagimo::testing::writeFile;

// Where the header's fields are; the layout is what older sessions' files hold.
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kWidthAt = 12;
constexpr std::size_t kHeightAt = 16;
constexpr std::size_t kFormatAt = 20;
constexpr std::size_t kAlphaAt = 22;
constexpr std::size_t kCodecAt = 23;
constexpr std::size_t kPackedAt = 32;
// A stored pf1g file is exactly kPayloadAt bytes longer than its bitmap's ByteSize, as
// GreyPagesArePackedAndBilevelPagesStored checks.
constexpr std::size_t kPayloadAt = 44;

// Describes a page for randomPage to build; Name only labels the SCOPED_TRACE.
struct PageKind {
    const char* Name;
    std::int32_t Width;
    std::int32_t Height;
    TPixelFormat Format;
    bool Alpha;
    TBilevelMethod Bilevel;
};

// Every stored byte random, row padding included, palette and alpha plane too.
TPageBitmap randomPage(const PageKind& kind, unsigned seed)
{
    TPageBitmap page(kind.Width, kind.Height, kind.Format);
    // Seeded, so a kind and a seed always give the same bytes; kStoredPages depends on this to
    // rebuild its corpus files.
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < page.ByteSize(); ++i) page.Bits()[i] = static_cast<std::uint8_t>(random());
    // The palette is filled for every format, so it also uses up random values ahead of the alpha
    // plane.
    for (auto& entry : page.Palette) entry = {static_cast<std::uint8_t>(random()), 7, static_cast<std::uint8_t>(random()), 0};
    if (kind.Alpha) {
        TPageBitmap& alpha = page.AlphaChannel();
        for (std::size_t i = 0; i < alpha.ByteSize(); ++i) alpha.Bits()[i] = static_cast<std::uint8_t>(random());
    }
    page.BilevelConversionMethod = kind.Bilevel;
    return page;
}

// The memcmp over the full ByteSize also compares row padding. An ASSERT failure here returns from
// this helper only, not from the calling test.
void expectSamePage(const TPageBitmap& actual, const TPageBitmap& expected)
{
    ASSERT_TRUE(actual.SameContent(expected));
    ASSERT_EQ(actual.ByteSize(), expected.ByteSize());
    EXPECT_EQ(std::memcmp(actual.Bits(), expected.Bits(), expected.ByteSize()), 0) << "row padding differs";
    EXPECT_EQ(actual.BilevelConversionMethod, expected.BilevelConversionMethod);
    // Only palette pages are compared on the palette, because randomPage fills one for every
    // format.
    if (expected.PixelFormat() == pf8p) {
        EXPECT_EQ(std::memcmp(actual.Palette, expected.Palette, sizeof actual.Palette), 0);
    }
    ASSERT_EQ(actual.HasAlphaChannel(), expected.HasAlphaChannel());
    if (expected.HasAlphaChannel()) {
        const TPageBitmap& alpha = *expected.AlphaChannelOrNull();
        EXPECT_EQ(std::memcmp(actual.AlphaChannelOrNull()->Bits(), alpha.Bits(), alpha.ByteSize()), 0);
    }
}

// The error names the file and says why.
void expectError(const std::function<void()>& action, const std::string& path, const std::string& reason)
{
    // Passes only if action throws platform::Error whose message holds the path in double quotes
    // and the reason as a substring; any other exception type fails the test outright.
    try {
        action();
        ADD_FAILURE() << "no error; expected one that says \"" << reason << "\"";
    } catch (const platform::Error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
}

template <typename T>
void put(std::string& bytes, std::size_t at, T value)
{
    // Writes value little-endian, one byte per step, over bytes[at] to bytes[at + sizeof(T) - 1];
    // bytes must already reach that far.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[at + i] = static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i));
}

std::uint64_t packedLength(const std::string& bytes)
{
    std::uint64_t value = 0;
    // Reads the 8-byte little-endian length at kPackedAt, the field that put<std::uint64_t>
    // writes.
    for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<std::uint8_t>(bytes[kPackedAt + i])} << (8 * i);
    return value;
}

TEST(PageFile, EveryKindOfPageReadsBackAsItWas)
{
    const PageKind kinds[] = {
        {"bilevel, odd width", 77, 13, pf1g, false, bmThreshold},
        {"bilevel with alpha", 9, 5, pf1g, true, bmFloydSteinberg},
        {"grey", 64, 30, pf8g, false, bmThreshold},
        {"16-bit grey", 15, 11, pf16g, false, bmFloydSteinberg},
        {"colour", 33, 21, pf24RGB, false, bmFloydSteinberg},
        {"palette", 20, 10, pf8p, false, bmThreshold},
        {"colour with alpha", 19, 7, pf24RGB, true, bmThreshold},
        {"palette with alpha", 6, 6, pf8p, true, bmFloydSteinberg},
        {"48-bit colour", 5, 3, pfRGB48, false, bmFloydSteinberg},
        {"CMYK", 7, 2, pfCMYK, false, bmFloydSteinberg},
        // Several megabytes that do not pack: the writer's and reader's buffers fill many times.
        {"large noisy colour with alpha", 1100, 1000, pf24RGB, true, bmThreshold},
    };
    TempDir dir;
    // Taken after increment, seed alternates the sync mode: the first kind uses seed 1, seed
    // becomes 2, and 2 % 2 == 0 gives Yes; the second uses seed 2 and gets No.
    unsigned seed = 1;
    for (const PageKind& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        // The same path is reused, so each write replaces the previous kind's file.
        const std::string path = dir.file("page");
        const TPageBitmap page = randomPage(kind, seed++);
        WritePageFile(path, page, seed % 2 == 0 ? TPageFileSync::Yes : TPageFileSync::No);
        expectSamePage(ReadPageFile(path), page);
        const TPageFileHeader header = ReadPageFileHeader(path);
        EXPECT_EQ(header.Width, kind.Width);
        EXPECT_EQ(header.Height, kind.Height);
        EXPECT_EQ(header.Format, kind.Format);
        EXPECT_EQ(header.HasAlpha, kind.Alpha);
    }
}

// The stored fuzz inputs, as this version wrote them: pages of this format must read back as
// long as sessions that hold them may be reopened.
struct StoredPage {
    const char* Name;
    PageKind Kind;
    unsigned Seed;
};
const StoredPage kStoredPages[] = {
    {"colour", {"colour", 8, 4, pf24RGB, false, bmThreshold}, 11},
    {"bilevel_alpha", {"bilevel with alpha", 13, 3, pf1g, true, bmFloydSteinberg}, 12},
    {"palette", {"palette", 4, 3, pf8p, false, bmFloydSteinberg}, 13},
};

TEST(PageFile, PagesOfTheFirstFormatStillRead)
{
    for (const StoredPage& stored : kStoredPages) {
        SCOPED_TRACE(stored.Name);
        const std::string path = testing::sourceTreeFile(std::string("fuzz/corpus/page_file/") + stored.Name);
        expectSamePage(ReadPageFile(path), randomPage(stored.Kind, stored.Seed));
    }
}

TEST(PageFile, GreyPagesArePackedAndBilevelPagesStored)
{
    TempDir dir;
    TPageBitmap grey(500, 400, pf8g);
    grey.Fill(0xF0);
    WritePageFile(dir.file("grey"), grey, TPageFileSync::No);
    // A page of a single repeated byte must pack to under a hundredth of its ByteSize.
    EXPECT_LT(std::filesystem::file_size(dir.file("grey")), grey.ByteSize() / 100);
    TPageBitmap bilevel(500, 400, pf1g);
    bilevel.Fill(0xFF);
    WritePageFile(dir.file("bilevel"), bilevel, TPageFileSync::No);
    // The exact size shows stored pages are not packed and nothing follows their bits.
    EXPECT_EQ(std::filesystem::file_size(dir.file("bilevel")), kPayloadAt + bilevel.ByteSize());
}

TEST(PageFile, ANewPageReplacesTheFile)
{
    TempDir dir;
    const std::string path = dir.file("page");
    WritePageFile(path, randomPage({"large", 300, 200, pf24RGB, true, bmThreshold}, 1), TPageFileSync::No);
    const TPageBitmap second = randomPage({"small", 3, 2, pf8g, false, bmThreshold}, 2);
    WritePageFile(path, second, TPageFileSync::Yes);
    // Reading back the small page with no "longer than its header gives" error shows the larger
    // file's bytes are not left behind.
    expectSamePage(ReadPageFile(path), second);
}

struct Damage {
    const char* Name;
    // Each case edits a fresh copy of the good file of this format.
    TPixelFormat Format;  // of the good file it starts from: pf1g pages are stored, others packed
    std::function<void(std::string&)> Apply;
    const char* Reason;
    bool HeaderSeesIt;  // ReadPageFileHeader reports it too
};

TEST(PageFile, DamagedFilesAreRefusedWithTheirReason)
{
    TempDir dir;
    const std::string good24 = dir.file("good24");
    const std::string good1 = dir.file("good1");
    WritePageFile(good24, randomPage({"colour", 33, 21, pf24RGB, false, bmThreshold}, 3), TPageFileSync::No);
    WritePageFile(good1, randomPage({"bilevel", 77, 13, pf1g, false, bmThreshold}, 4), TPageFileSync::No);
    // Same seed and height as good24 but one pixel narrower; its payload is spliced under good24's
    // header below.
    WritePageFile(dir.file("narrower"), randomPage({"narrower", 32, 21, pf24RGB, false, bmThreshold}, 3), TPageFileSync::No);
    const std::string narrowerPayload = readFile(dir.file("narrower")).substr(kPayloadAt);
    // The byte halfway through the payload: for a 1044-byte file, 44 + 1000 / 2, byte 544.
    const auto payloadMiddle = [](std::string& bytes) -> char& { return bytes[kPayloadAt + (bytes.size() - kPayloadAt) / 2]; };
    const std::vector<Damage> damages = {
        {"empty", pf24RGB, [](std::string& b) { b.clear(); }, "is empty", true},
        {"cut in the magic", pf24RGB, [](std::string& b) { b.resize(5); }, "is cut short", true},
        {"cut in the header", pf24RGB, [](std::string& b) { b.resize(30); }, "is cut short", true},
        {"cut after the header", pf24RGB, [](std::string& b) { b.resize(kPayloadAt); }, "is cut short", true},
        {"cut in the packed payload", pf24RGB, [](std::string& b) { b.resize(b.size() - 9); }, "is cut short", true},
        {"cut in the stored payload", pf1g, [](std::string& b) { b.resize(b.size() - 1); }, "is cut short", true},
        {"packed length beyond the file", pf24RGB,
         [](std::string& b) { put<std::uint64_t>(b, kPackedAt, packedLength(b) + 1); }, "is cut short", true},
        {"packed payload byte flipped", pf24RGB, [&](std::string& b) { payloadMiddle(b) ^= 0x10; }, "is damaged", false},
        {"packed checksum flipped", pf24RGB, [](std::string& b) { b.back() ^= 0x01; },
         "is damaged (its check value does not match)", false},
        {"stored payload byte flipped", pf1g, [&](std::string& b) { payloadMiddle(b) ^= 0x10; },
         "is damaged (its check value does not match)", false},
        {"data after the packed frame", pf24RGB,
         [](std::string& b) {
             // The length is raised by exactly the bytes appended, so it still matches the file
             // size and only the packed frame itself ends early.
             put<std::uint64_t>(b, kPackedAt, packedLength(b) + 4);
             b += "more";
         },
         "is damaged (it goes on after its data)", false},
        {"an extra byte", pf24RGB, [](std::string& b) { b += '\0'; }, "is longer than its header gives", true},
        {"an extra stored byte", pf1g, [](std::string& b) { b += '\0'; }, "is longer than its header gives", true},
        {"width changed", pf24RGB, [](std::string& b) { put<std::int32_t>(b, kWidthAt, 34); },
         "does not hold the size its header gives", true},
        {"alpha plane claimed", pf1g, [](std::string& b) { b[kAlphaAt] = 1; }, "does not hold the size its header gives",
         true},
        {"version raised", pf24RGB, [](std::string& b) { put<std::uint32_t>(b, kVersionAt, 2); },
         "was written by a newer version of Pagimo (format 2)", true},
        {"wrong magic", pf24RGB, [](std::string& b) { b[1] = 'Q'; }, "is not a page file", true},
        {"another kind of file", pf24RGB, [](std::string& b) { b = "%PDF-1.7\n"; }, "is not a page file", true},
        {"absurd width", pf24RGB, [](std::string& b) { put<std::int32_t>(b, kWidthAt, 0x7fffffff); },
         "gives an impossible page size, 2147483647 x", true},
        {"zero height", pf24RGB, [](std::string& b) { put<std::int32_t>(b, kHeightAt, 0); },
         "gives an impossible page size", true},
        {"sides too large together", pf24RGB,
         [](std::string& b) {
             // Unlike the absurd width case, each side on its own is not reported as an impossible
             // size; only the two together are too large.
             put<std::int32_t>(b, kWidthAt, 1 << 20);
             put<std::int32_t>(b, kHeightAt, 1 << 20);
         },
         "gives a page too large to hold", true},
        {"unknown pixel format", pf24RGB, [](std::string& b) { b[kFormatAt] = 99; }, "gives an unknown pixel format, 99",
         true},
        {"no pixel format", pf24RGB, [](std::string& b) { b[kFormatAt] = 0; }, "gives an unknown pixel format, 0", true},
        {"unknown codec", pf24RGB, [](std::string& b) { b[kCodecAt] = 7; }, "is packed in an unknown way", true},
        {"stored page said to be packed", pf1g, [](std::string& b) { b[kCodecAt] = 1; }, "is damaged", true},
        {"version 0", pf24RGB, [](std::string& b) { put<std::uint32_t>(b, kVersionAt, 0); }, "is damaged", true},
        {"the packed data of a narrower page", pf24RGB,
         [&](std::string& b) {
             // The header still gives 33 pixels wide; with the packed length matched, only
             // unpacking shows the size is wrong, so the header reader does not see it.
             b = b.substr(0, kPayloadAt) + narrowerPayload;
             put<std::uint64_t>(b, kPackedAt, narrowerPayload.size());
         },
         "does not hold the size its header gives", false},
    };
    const std::string path = dir.file("damaged");
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.Name);
        // Each case starts from an unedited copy, so damages never add up.
        std::string bytes = readFile(damage.Format == pf1g ? good1 : good24);
        damage.Apply(bytes);
        writeFile(path, bytes);
        expectError([&] { ReadPageFile(path); }, path, damage.Reason);
        // Cases that only the payload reveals must leave ReadPageFileHeader succeeding.
        if (damage.HeaderSeesIt)
            expectError([&] { ReadPageFileHeader(path); }, path, damage.Reason);
        else
            EXPECT_NO_THROW(ReadPageFileHeader(path));
    }
}

TEST(PageFile, FilesThatCannotBeOpenedAreNamed)
{
    TempDir dir;
    // The reasons are the system's error texts for a missing path and a directory.
    expectError([&] { ReadPageFile(dir.file("missing")); }, dir.file("missing"), "No such file or directory");
    expectError([&] { ReadPageFileHeader(dir.file("missing")); }, dir.file("missing"), "No such file or directory");
    expectError([&] { ReadPageFile(dir.path()); }, dir.path(), "Is a directory");
}

TEST(PageFile, WritingIntoAMissingFolderNamesTheFile)
{
    TempDir dir;
    // The folder "gone" is never created.
    const std::string path = dir.file("gone/page");
    expectError([&] { WritePageFile(path, TPageBitmap(4, 4, pf8g), TPageFileSync::Yes); }, path,
                "Cannot write the page file");
}

TEST(PageFile, AnEmptyPageIsNotWritten)
{
    TempDir dir;
    const std::string path = dir.file("page");
    // An empty or zero-width page is refused with std::invalid_argument, not platform::Error, and
    // no file is created.
    EXPECT_THROW(WritePageFile(path, TPageBitmap(), TPageFileSync::No), std::invalid_argument);
    EXPECT_THROW(WritePageFile(path, TPageBitmap(0, 10, pf8g), TPageFileSync::No), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A file size limit stands in for a full disk: writes past it fail with EFBIG. Exits 0 when the
// write fails naming the file and the reason, and leaves nothing behind.
[[noreturn]] void writeBeyondTheSizeLimit(const std::string& path, const TPageBitmap& page)
{
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    // The limit is 64 << 10 = 65536 bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 64 << 10;
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
        WritePageFile(path, page, TPageFileSync::Yes);
    } catch (const platform::Error& error) {
        const std::string message = error.what();
        // The message must start with this text, since find must return 0.
        const bool named = message.find("Cannot write the page file \"" + path + "\": File too large") == 0;
        // Exit codes: 0 for the right error with no file left, 2 for a wrong message or a leftover
        // file, 1 if the write did not fail. _Exit skips destructors and atexit handlers in the
        // child.
        std::_Exit(named && !std::filesystem::exists(path) ? 0 : 2);
    }
    std::_Exit(1);
}

TEST(PageFileDeathTest, AFailedWriteLeavesNoPartialFile)
{
    TempDir dir;
    // Both pages exceed 65536 bytes: 600 x 500 random 24-bit pixels barely pack, and 6000 x 500
    // one-bit pixels hold at least 375000 bytes.
    const PageKind kinds[] = {{"packed", 600, 500, pf24RGB, false, bmThreshold},
                              {"stored", 6000, 500, pf1g, false, bmThreshold}};
    for (const PageKind& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        const TPageBitmap page = randomPage(kind, 5);
        // EXPECT_EXIT runs the write in a child, so the size limit never reaches the test process.
        EXPECT_EXIT(writeBeyondTheSizeLimit(dir.file(kind.Name), page), ::testing::ExitedWithCode(0), "");
    }
}

// Global because recordCrashPoint is handed over as a plain function and cannot capture anything.
std::vector<std::pair<TStoreCrashPoint, bool>> g_pointsReached;  // and whether the file read back then

void recordCrashPoint(TStoreCrashPoint point, const std::string& path)
{
    // At each crash point, the file counts as complete if ReadPageFile succeeds on it right then.
    bool complete = true;
    try {
        ReadPageFile(path);
    } catch (const platform::Error&) {
        complete = false;
    }
    g_pointsReached.emplace_back(point, complete);
}

// Installs the hook for its lifetime and clears it again, so other tests, including one that fails
// early, do not run it.
class CrashHook {
public:
    CrashHook() { SetStoreCrashHook(recordCrashPoint); }
    ~CrashHook() { SetStoreCrashHook(nullptr); }
};

TEST(PageFile, ASyncedWritePassesItsCrashPointsInOrderWithTheFileComplete)
{
    TempDir dir;
    const CrashHook hook;
    // Covers a packed format and a stored one.
    for (const TPixelFormat format : {pf24RGB, pf1g}) {
        SCOPED_TRACE(static_cast<int>(format));
        g_pointsReached.clear();
        WritePageFile(dir.file("page"), TPageBitmap(40, 30, format), TPageFileSync::Yes);
        // Exactly these two points in this order, with the file already complete at both.
        const std::vector<std::pair<TStoreCrashPoint, bool>> expected = {
            {TStoreCrashPoint::PageWrittenNotSynced, true}, {TStoreCrashPoint::PageSynced, true}};
        EXPECT_EQ(g_pointsReached, expected);
    }
    g_pointsReached.clear();
    WritePageFile(dir.file("spill"), TPageBitmap(40, 30, pf8g), TPageFileSync::No);
    // An unsynced write passes no crash point at all.
    EXPECT_TRUE(g_pointsReached.empty());
}

}  // namespace
}  // namespace pagimo::imaging
