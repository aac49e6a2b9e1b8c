// What every stage shares: the stream sink's latch, the refusal to go on after the end or after
// a failure, and library failures as codec::Error naming the site.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/ccitt.h"
#include "codec/deflate.h"
#include "codec/jpeg.h"
#include "codec/lzw.h"
#include "codec/packbits.h"
#include "codec/run_length.h"
#include "codec/sinks.h"
#include "platform/stream.h"
#include "support/throwing_stream.h"

namespace pagimo::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every stage of the layer in front of `next`, rows of 64 pixels for CCITT.
struct StageCase {
    const char* name;
    // Builds the stage under test in front of the given next stage. The caller owns the result and
    // keeps `next` alive.
    std::function<std::unique_ptr<TStage>(TStage& next)> make;
};

// The tests write in steps of 8 bytes, which is exactly one 64-pixel row for the CCITT stages.
const StageCase kStages[] = {
    {"G4", [](TStage& next) { return std::make_unique<TCcittStage>(next, TCcittCoding::G4, 64, 1); }},
    {"ModifiedHuffman",
     [](TStage& next) { return std::make_unique<TCcittStage>(next, TCcittCoding::ModifiedHuffman, 64, 2); }},
    {"Lzw", [](TStage& next) { return std::make_unique<TLzwStage>(next); }},
    {"PackBits", [](TStage& next) { return std::make_unique<TPackBitsStage>(next); }},
    {"Deflate", [](TStage& next) { return std::make_unique<TDeflateStage>(next, 1); }},
    {"RunLength", [](TStage& next) { return std::make_unique<TRunLengthStage>(next); }},
};

// Rows of 8 bytes that no coder shrinks much.
Bytes noise(std::size_t count) {
    // Fixed seed, so every run of the tests codes the same bytes.
    std::mt19937 random(21);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Takes everything but on its `short`-th write, where it takes half.
class HiccupStream final : public platform::Stream {
public:
    explicit HiccupStream(int shortWrite) : m_shortWrite(shortWrite) {}
    std::size_t write(const void* data, std::size_t count) override {
        // Writes are counted from 1. On the chosen call the inner stream gets only count / 2
        // bytes, and that smaller count is returned, which the sink sees as a short write. With 1,
        // the very first write comes up short.
        const std::size_t taken = ++m_writes == m_shortWrite ? count / 2 : count;
        return m_inner.write(data, taken);
    }
    std::size_t read(void* data, std::size_t count) override { return m_inner.read(data, count); }
    std::int64_t seek(std::int64_t offset, platform::SeekOrigin origin) override { return m_inner.seek(offset, origin); }
    std::int64_t size() override { return m_inner.size(); }
    const Bytes& data() const { return m_inner.data(); }

private:
    platform::MemoryStream m_inner;
    int m_shortWrite;
    int m_writes = 0;
};

class StageTest : public ::testing::TestWithParam<StageCase> {};

TEST_P(StageTest, TheSinkLatchesTheFirstShortWriteAndDropsTheRest) {
    const Bytes rows = noise(8 * 400);
    // The whole stream through a stream that keeps taking, for the bytes before the failure.
    platform::MemoryStream whole;
    {
        // This reference pass, scoped so its names can be reused below, produces the full stream
        // that the failing pass's output must be a prefix of.
        TStreamSink sink(whole);
        std::unique_ptr<TStage> stage = GetParam().make(sink);
        for (std::size_t i = 0; i < rows.size(); i += 8) stage->write(rows.data() + i, 8);
        stage->finish();
        EXPECT_FALSE(sink.failed());
    }
    HiccupStream hiccup(1);
    TStreamSink sink(hiccup);
    std::unique_ptr<TStage> stage = GetParam().make(sink);
    for (std::size_t i = 0; i < rows.size(); i += 8) stage->write(rows.data() + i, 8);
    // Finishing must not throw once the sink has failed; the failure shows in failed() instead.
    EXPECT_NO_THROW(stage->finish());
    EXPECT_TRUE(sink.failed());
    // The stream took half of the first write and was never written again.
    EXPECT_EQ(sink.bytesWritten(), hiccup.data().size());
    // Asserted rather than expected, because the prefix check below is only meaningful if bytes
    // were lost. It also keeps the slice taken from whole in range.
    ASSERT_LT(hiccup.data().size(), whole.data().size());
    EXPECT_EQ(hiccup.data(), Bytes(whole.data().begin(), whole.data().begin() + hiccup.size()));
}

TEST_P(StageTest, WriteAfterFinishAndASecondFinishAreRefused) {
    TMemorySink sink({"out.tif", 4});
    std::unique_ptr<TStage> stage = GetParam().make(sink);
    const Bytes row = noise(8);
    stage->write(row.data(), row.size());
    stage->finish();
    // A copy, so the final comparison shows whether the refused calls changed anything.
    const Bytes coded = sink.data();
    EXPECT_THROW(stage->write(row.data(), row.size()), Error);
    EXPECT_THROW(stage->finish(), Error);
    // After the stage's finish, the sink also refuses writes made to it directly.
    EXPECT_THROW(sink.write(row.data(), row.size()), Error);
    EXPECT_EQ(sink.data(), coded);
}

INSTANTIATE_TEST_SUITE_P(EveryStage, StageTest, ::testing::ValuesIn(kStages),
                         [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

TEST(StreamSinkTest, AThrowingStreamCountsAsAShortWrite) {
    pagimo::testing::ThrowingStream throwing;
    TStreamSink sink(throwing);
    const std::uint8_t byte = 7;
    // The stream throws, yet the sink's write does not. The sink latches the failure and counts
    // zero bytes.
    EXPECT_NO_THROW(sink.write(&byte, 1));
    EXPECT_TRUE(sink.failed());
    EXPECT_EQ(sink.bytesWritten(), 0u);
}

TEST(CheckedStageTest, AStageThatFailedRefusesToGoOn) {
    TMemorySink sink;
    // A G4 stage 16 pixels wide takes rows of 2 bytes, so 3 bytes end in half a row.
    TCcittStage stage(sink, TCcittCoding::G4, 16, 1);
    const Bytes rows(3, 0);
    EXPECT_THROW(stage.write(rows.data(), 3), Error);  // one row and a half
    try {
        // Even a whole 2-byte row is refused once the stage has failed, and the message must say
        // so.
        stage.write(rows.data(), 2);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("after it had failed"), std::string::npos) << error.what();
    }
    EXPECT_THROW(stage.finish(), Error);
}

// A library's refusal, with the place the caller named.
struct LibraryFailure {
    const char* name;
    std::function<void(const TCodeSite&)> run;
    const char* reason;  // a part of the library's reason
};

const LibraryFailure kLibraryFailures[] = {
    {"ZlibLevel", [](const TCodeSite& site) {
         TMemorySink sink;
         // The case name calls 42 a level, and zlib accepts levels from -1 to 9, so the
         // constructor throws.
         TDeflateStage stage(sink, 42, site);
     }, "zlib cannot start"},
    {"JpegWidth", [](const TCodeSite& site) {
         TMemorySink sink;
         // A width of 70000 is beyond libjpeg's limit of 65500 pixels per side.
         EncodeJpegPage(imaging::TPageBitmap(70000, 1, imaging::pf24RGB), imaging::TImageParams(), sink,
                        imaging::ProgressRecord(), site);
     }, "65500"},
};

class LibraryFailureTest : public ::testing::TestWithParam<LibraryFailure> {};

// The site passed in must reach the error twice: in the text as page 3 of the quoted path, and in
// the fields of site(). The error must also be a platform::Error, so that handlers for that type
// catch it.
TEST_P(LibraryFailureTest, IsACodecErrorNamingReasonFileAndPage) {
    try {
        GetParam().run({"/scans/batch.tif", 3});
        FAIL() << "no error";
    } catch (const Error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
        EXPECT_NE(message.find("page 3 of \"/scans/batch.tif\""), std::string::npos) << message;
        EXPECT_EQ(error.site().File, "/scans/batch.tif");
        EXPECT_EQ(error.site().Page, 3);
        EXPECT_NE(dynamic_cast<const platform::Error*>(&error), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryFailureTest, ::testing::ValuesIn(kLibraryFailures),
                         [](const ::testing::TestParamInfo<LibraryFailure>& info) { return std::string(info.param.name); });

struct SiteCase {
    TCodeSite site;
    const char* message;
};

class ErrorMessageTest : public ::testing::TestWithParam<SiteCase> {};

TEST_P(ErrorMessageTest, NamesWhatIsKnownOfTheSite) {
    // Page 0 and an empty file name count as unknown. The parenthesis drops whichever part is
    // unknown and vanishes when both are unknown.
    EXPECT_STREQ(Error("zlib cannot start: stream error", GetParam().site).what(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Sites, ErrorMessageTest,
    ::testing::Values(SiteCase{{}, "zlib cannot start: stream error"},
                      SiteCase{{"a.pdf", 0}, "zlib cannot start: stream error (\"a.pdf\")"},
                      SiteCase{{"", 2}, "zlib cannot start: stream error (page 2)"},
                      SiteCase{{"a.pdf", 2}, "zlib cannot start: stream error (page 2 of \"a.pdf\")"}));

}  // namespace
}  // namespace pagimo::codec
