/*
 * Tests the stream classes: MemoryStream's writes, reads, seeks and take, LimitedStream's cap on
 * bytes, and FileStream's buffered writes, seek-back patching, read-back and open failures. Write
 * failures on FileStream show up as a count of 0 from write and in failed() and sync(). finish
 * then throws an Error that names the file and the system reason. Bytes written before a failure
 * stay readable.
 */
#include "platform/error.h"
#include "platform/stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace pagimo::platform {
namespace {

using testing::TempDir;

// The i / 251 term changes every 251 bytes, so the byte at i + 256 never equals the byte at i, and
// a misplaced buffer load shows up. For i = 300: 2100 + 1 = 2101, stored as 2101 mod 256 = 53.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

std::string asString(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(MemoryStream, WritesReadsAndSeeks) {
    MemoryStream stream;
    EXPECT_EQ(stream.write("abcdef", 6), 6u);
    // Writing at position 2 overwrites in place: "abcdef" becomes "abXYef" and the size stays 6.
    EXPECT_EQ(stream.seek(2, SeekOrigin::Begin), 2);
    EXPECT_EQ(stream.write("XY", 2), 2u);
    // End-relative: 6 - 1 = 5.
    EXPECT_EQ(stream.seek(-1, SeekOrigin::End), 5);
    char c = 0;
    EXPECT_EQ(stream.read(&c, 1), 1u);
    EXPECT_EQ(c, 'f');
    // At the end, a read answers 0 rather than failing.
    EXPECT_EQ(stream.read(&c, 1), 0u);
    // 6 - 7 = -1 lies before the start. The seek answers -1 and leaves the position at 6, where
    // the last read stopped.
    EXPECT_EQ(stream.seek(-7, SeekOrigin::End), -1);
    EXPECT_EQ(stream.position(), 6);
    EXPECT_EQ(asString(stream.data()), "abXYef");
}

TEST(MemoryStream, WriteAfterSeekPastEndFillsWithZeros) {
    MemoryStream stream;
    stream.seek(3, SeekOrigin::Begin);
    stream.write("z", 1);
    // Seeking to 3 past an empty stream and then writing fills the gap with zeros. take hands over
    // the bytes and leaves the stream empty at position 0.
    EXPECT_EQ(asString(stream.take()), std::string("\0\0\0z", 4));
    EXPECT_EQ(stream.size(), 0);
    EXPECT_EQ(stream.position(), 0);
}

TEST(LimitedStream, PartialWriteTakesWhatFitsThenRefuses) {
    MemoryStream inner;
    LimitedStream limited(inner, 5);
    EXPECT_EQ(limited.write("abc", 3), 3u);
    // With 3 of the 5 bytes used, only "de" fits. The count tells the caller, and later writes
    // take nothing.
    EXPECT_EQ(limited.write("defg", 4), 2u);
    EXPECT_EQ(limited.write("h", 1), 0u);
    // writeAll answers false when not every byte fits.
    EXPECT_FALSE(limited.writeAll("i", 1));
    EXPECT_EQ(asString(inner.data()), "abcde");
}

TEST(FileStream, BufferedWritesArriveInOrderAcrossTheBuffer) {
    TempDir dir;
    const std::string path = dir.file("rows.bin");
    const auto bytes = pattern(200'000);  // several buffer loads, rows of odd length
    {
        FileStream file(path, FileMode::Create);
        for (std::size_t at = 0; at < bytes.size(); at += 1000) {
            const std::size_t n = std::min<std::size_t>(1000, bytes.size() - at);
            ASSERT_EQ(file.write(bytes.data() + at, n), n);
        }
        // size counts the bytes still in the buffer, not only those already on disk.
        EXPECT_EQ(file.size(), static_cast<std::int64_t>(bytes.size()));
        // finish writes out the buffer and throws on failure, so the read-back after the scope
        // sees every byte.
        file.finish();
    }
    EXPECT_EQ(testing::readFile(path), asString(bytes));
}

TEST(FileStream, DestructorWritesPendingBytes) {
    TempDir dir;
    const std::string path = dir.file("small.bin");
    { FileStream(path, FileMode::Create).write("hello", 5); }
    // The nameless FileStream above was destroyed at the end of its statement, and its destructor
    // wrote the 5 buffered bytes.
    EXPECT_EQ(testing::readFile(path), "hello");
}

TEST(FileStream, SeekBackPatchesAndReadSeesBufferedBytes) {
    TempDir dir;
    const std::string path = dir.file("patch.bin");
    FileStream file(path, FileMode::Create);
    // The seek back to 0 must not lose the buffered "0000abcd", so "HEAD" overwrites only its
    // first four bytes.
    file.write("0000abcd", 8);
    EXPECT_EQ(file.seek(0, SeekOrigin::Begin), 0);
    file.write("HEAD", 4);
    // 8 - 2 = 6, so the read below starts at "cd".
    EXPECT_EQ(file.seek(-2, SeekOrigin::End), 6);
    char tail[3] = {};
    // The read must see "cd" even where it is still only in the buffer.
    EXPECT_EQ(file.read(tail, 2), 2u);
    EXPECT_STREQ(tail, "cd");
    EXPECT_EQ(file.read(tail, 2), 0u);
    file.finish();
    EXPECT_EQ(testing::readFile(path), "HEADabcd");
}

TEST(FileStream, OpenReadReadsAndRefusesWrites) {
    TempDir dir;
    const std::string path = dir.file("in.bin");
    testing::writeFile(path, "content");
    FileStream file(path, FileMode::OpenRead);
    EXPECT_EQ(file.size(), 7);
    std::string text(7, '\0');
    EXPECT_TRUE(file.readAll(text.data(), 7));
    EXPECT_EQ(text, "content");
    // The write's count is not checked here; the failure must surface when finish throws an Error.
    file.write("x", 1);
    EXPECT_THROW(file.finish(), Error);
}

struct OpenFailure {
    const char* name;
    FileMode mode;
    bool createFirst;
    const char* expected;  // message after the path
};

TEST(FileStream, OpenFailuresNameTheFileAndTheReason) {
    const OpenFailure cases[] = {
        {"missing/x.tif", FileMode::Create, false, "Cannot create \"{}\": No such file or directory"},
        {"missing.tif", FileMode::OpenRead, false, "Cannot open \"{}\": No such file or directory"},
        {"missing.tif", FileMode::OpenReadWrite, false, "Cannot open \"{}\": No such file or directory"},
        {"exists.tif", FileMode::CreateNew, true, "Cannot create \"{}\": File exists"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file(c.name);
        if (c.createFirst) testing::writeFile(path, "old");
        std::string expected = c.expected;
        // Puts the full path in place of {}, since the error message names the file as it was
        // opened.
        expected.replace(expected.find("{}"), 2, path);
        try {
            FileStream file(path, c.mode);
            ADD_FAILURE() << "opened " << c.name;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), expected);
        }
        // CreateNew must refuse without truncating the file, so "old" survives.
        if (c.createFirst) {
            EXPECT_EQ(testing::readFile(path), "old");
        }
    }
}

TEST(FileStream, FullDeviceFailsThroughTheCountAndFinishNamesTheFile) {
    // /dev/full opens fine but fails every write with ENOSPC.
    FileStream file("/dev/full", FileMode::OpenReadWrite);
    const auto bytes = pattern(100'000);  // more than one buffer: the flush happens in write
    // The 100 000 bytes overflow the buffer, so a flush runs inside this call. When it fails, the
    // call must answer 0 rather than a partial count.
    EXPECT_EQ(file.write(bytes.data(), bytes.size()), 0u);
    EXPECT_TRUE(file.failed());
    // Once failed, the stream takes nothing more.
    EXPECT_EQ(file.write("x", 1), 0u);
    try {
        file.finish();
        FAIL() << "finish succeeded on a full device";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot write \"/dev/full\": No space left on device");
    }
}

TEST(FileStream, SmallWritesToAFullDeviceFailAtFinish) {
    FileStream file("/dev/full", FileMode::OpenReadWrite);
    // Three bytes fit in the buffer, so nothing reaches the device yet. sync writes them and
    // answers the errno.
    EXPECT_EQ(file.write("abc", 3), 3u);  // still in the buffer
    EXPECT_EQ(file.sync(), ENOSPC);
    EXPECT_EQ(file.write("d", 1), 0u);
    EXPECT_THROW(file.finish(), Error);
}

// A page store keeps reading the pages it wrote before the disk filled up.
TEST(FileStream, BytesWrittenBeforeAFailedWriteStayReadable) {
    TempDir dir;
    FileStream file(dir.file("store"), FileMode::Create);
    const auto first = pattern(1000);
    ASSERT_EQ(file.write(first.data(), first.size()), first.size());
    ASSERT_EQ(file.sync(), 0);

    // The file already holds its 1000 bytes.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, growing past the limit makes the write fail with an error instead of
    // the signal ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // A limit of exactly 1000 bytes keeps the synced bytes but refuses any growth.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto more = pattern(100'000);
    const std::size_t taken = file.write(more.data(), more.size());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // The limit and the handler were put back before any ASSERT, because a failing ASSERT returns
    // early and would leave them set for later tests.
    ASSERT_EQ(taken, 0u);
    ASSERT_TRUE(file.failed());

    std::vector<std::uint8_t> back(first.size());
    ASSERT_EQ(file.seek(0, SeekOrigin::Begin), 0);
    // Reads still work after the failed write and return the 1000 synced bytes unchanged.
    EXPECT_EQ(file.read(back.data(), back.size()), back.size());
    EXPECT_EQ(back, first);
}

TEST(Error, SystemReasonAndFileErrorMessage) {
    EXPECT_EQ(systemReason(ENOENT), "No such file or directory");
    // An unknown error number still gets some text.
    EXPECT_FALSE(systemReason(-12345).empty());
    try {
        throwFileError("Cannot create", "/x/y.tif", ENOENT);
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create \"/x/y.tif\": No such file or directory");
    }
}

}  // namespace
}  // namespace pagimo::platform
