// libtiff reads back what the writer wrote: every compression, both fill orders, black-and-white
// and colour pages, and multi-page files.

#include "platform/stream.h"
#include "support/temp_dir.h"
#include "tiff/tiff_page_writer.h"
#include "tiff/tiff_test_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace pagimo::tiff {
namespace {

using namespace imaging;
using test_pages::LibTiffFile;

// Writes the pages into one TIFF file, each appended after the previous one.
std::string writeFile(const pagimo::testing::TempDir& dir, const std::string& name,
                      const std::vector<std::pair<TPageBitmap, TImageParams>>& pages) {
    // Every page goes into the same memory stream, and the one abort flag is shared by all of
    // them. Only the first call (i == 0) writes a fresh file; each later call appends. The count
    // each call returns must match the pages now in the file.
    platform::MemoryStream out;
    bool abort = false;
    ProgressRecord record;
    record.Aborting = &abort;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        TImageParams params = pages[i].second;
        // Index i equals the number of pages already written, so each page lands after the last
        // one, and the file keeps the order of the list.
        params.TiffInsertIndex = static_cast<std::int32_t>(i);
        // Each append starts reading from the header, so the stream is rewound after the previous
        // write left it at its end.
        out.seek(0, platform::SeekOrigin::Begin);
        EXPECT_EQ(WriteTiffPage(out, i != 0, pages[i].first, record, params), static_cast<std::int32_t>(i + 1));
    }
    EXPECT_FALSE(abort);
    const std::string path = dir.file(name);
    // The bytes are copied to a real file because libtiff and tiffinfo only read from disk.
    pagimo::testing::writeFile(path, std::string(out.data().begin(), out.data().end()));
    return path;
}

// What tiffinfo, a separate program, says on its error output about the file.
std::string tiffinfoComplaints(const pagimo::testing::TempDir& dir, const std::string& path) {
    const std::string errors = dir.file("tiffinfo.err");
    std::string ignored;
    // The -D option makes tiffinfo decode the strip data as well as list tags. Standard output is
    // thrown away and the exit status is ignored; only what it writes to its error stream counts.
    pagimo::testing::runCommand("tiffinfo -D '" + path + "' >/dev/null 2>'" + errors + "'", &ignored);
    return test_pages::WithoutFaxOptionsNotices(pagimo::testing::readFile(errors));
}

// One writer setting and its expected outcome. Here mode is the writer's own compression value and
// compressionTag is the Compression value libtiff reports. fillOrder 2 stores the bits of each
// byte in reverse order, as the TIFF standard defines it.
struct RoundTrip {
    const char* name;
    bool colour;
    std::uint8_t mode;
    int fillOrder;
    std::uint16_t compressionTag;
    int tolerance;  // largest channel difference allowed; 0 for lossless coding
};

class LibTiffRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(LibTiffRoundTripTest, LibTiffDecodesThePagePixels) {
    const RoundTrip c = GetParam();
    // At 203 pixels a 1-bit row fills 25 whole bytes and 3 bits of a 26th. Both pages have odd
    // sizes, so no dimension is a round number.
    const TPageBitmap page = c.colour ? test_pages::ColourPage(150, 70) : test_pages::TextPage(203, 77);
    TImageParams params = c.colour ? TImageParams() : test_pages::BlackAndWhiteParams();
    params.TiffCompressionMode = c.mode;
    params.TiffFillOrder = c.fillOrder;
    // 0 leaves the split to the writer. With 77 rows, 3 asked gives 25 rows per strip (77 / 3
    // rounded down) and so 4 strips, the way 100 rows give 33 and 4 in the layout test.
    params.TiffStripCount = c.colour ? 0 : 3;  // several strips where the layout allows them
    pagimo::testing::TempDir dir;
    const std::string path = writeFile(dir, "page.tif", {{page, params}});

    const LibTiffFile file = test_pages::ReadWithLibTiff(path);
    // Opened is false when libtiff could not read the file at all, and its messages are then
    // printed to say why.
    ASSERT_TRUE(file.Opened) << file.Messages;
    // Any warning libtiff gives, even on a file it read, fails the case.
    EXPECT_EQ(file.Messages, "");
    ASSERT_EQ(file.Pages.size(), 1u);
    EXPECT_EQ(file.Pages[0].Compression, c.compressionTag);
    // A tolerance of 0 makes this an exact pixel match for the lossless methods.
    EXPECT_LE(test_pages::MaxChannelDifference(page, file.Pages[0]), c.tolerance);
    EXPECT_EQ(tiffinfoComplaints(dir, path), "");
}

// JPEG pages are compared within 48 levels per channel at quality 80 with 2 x 2 chroma sampling
// (the sharp colour bars of the test page cost the most).
constexpr int kJpegTolerance = 48;

// Each name becomes the test's name. The BwAsJpeg case hands a 1-bit page to JPEG with the
// black-and-white parameters and still expects Compression 7, so the writer converts the page
// rather than refusing it.
INSTANTIATE_TEST_SUITE_P(
    Compressions, LibTiffRoundTripTest,
    ::testing::Values(RoundTrip{"BwNone", false, TiffCompressNone, 1, 1, 0},
                      RoundTrip{"BwNoneFill2", false, TiffCompressNone, 2, 1, 0},
                      RoundTrip{"BwMh", false, TiffCompressCcittRle, 1, 2, 0},
                      RoundTrip{"BwMhFill2", false, TiffCompressCcittRle, 2, 2, 0},
                      RoundTrip{"BwG3OneD", false, TiffCompressG3OneD, 1, 3, 0},
                      RoundTrip{"BwG3OneDFill2", false, TiffCompressG3OneD, 2, 3, 0},
                      RoundTrip{"BwG3TwoD", false, TiffCompressG3TwoD, 1, 3, 0},
                      RoundTrip{"BwG3TwoDFill2", false, TiffCompressG3TwoD, 2, 3, 0},
                      RoundTrip{"BwG4", false, TiffCompressG4, 1, 4, 0},
                      RoundTrip{"BwG4Fill2", false, TiffCompressG4, 2, 4, 0},
                      RoundTrip{"BwLzw", false, TiffCompressLzw, 1, 5, 0},
                      RoundTrip{"BwPackBits", false, TiffCompressPackBits, 1, 32773, 0},
                      RoundTrip{"BwDeflate", false, TiffCompressDeflate, 2, 32946, 0},
                      RoundTrip{"ColourNone", true, TiffCompressNone, 1, 1, 0},
                      RoundTrip{"ColourLzwPredictor", true, TiffCompressLzw, 1, 5, 0},
                      RoundTrip{"ColourPackBits", true, TiffCompressPackBits, 2, 32773, 0},
                      RoundTrip{"ColourDeflate", true, TiffCompressDeflateAlt, 1, 32946, 0},
                      RoundTrip{"ColourJpeg", true, TiffCompressJpeg, 1, 7, kJpegTolerance},
                      RoundTrip{"ColourJpegFill2", true, TiffCompressJpeg, 2, 7, kJpegTolerance},
                      RoundTrip{"BwAsJpeg", false, TiffCompressJpeg, 1, 7, kJpegTolerance}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// The pages are a G4 text page, a JPEG colour page made from default parameters, and a small text
// page. The checks confirm that each keeps its own compression and photometric values in order: 4
// and 0, then 7, 6 and three samples.
TEST(LibTiffMultiPageTest, MixedPagesAreListedInOrder) {
    const TPageBitmap bw = test_pages::TextPage(120, 40, 7);
    const TPageBitmap colour = test_pages::ColourPage(64, 32);
    TImageParams jpeg;
    jpeg.TiffCompressionMode = TiffCompressJpeg;
    pagimo::testing::TempDir dir;
    const std::string path = writeFile(dir, "mixed.tif",
                                       {{bw, test_pages::BlackAndWhiteParams()}, {colour, jpeg},
                                        {test_pages::TextPage(33, 9, 3), test_pages::BlackAndWhiteParams()}});
    const LibTiffFile file = test_pages::ReadWithLibTiff(path);
    EXPECT_EQ(file.Messages, "");
    ASSERT_EQ(file.Pages.size(), 3u);
    EXPECT_EQ(file.Pages[0].Width, 120u);
    EXPECT_EQ(file.Pages[0].Compression, 4);
    EXPECT_EQ(file.Pages[0].Photometric, 0);
    EXPECT_EQ(file.Pages[1].Width, 64u);
    EXPECT_EQ(file.Pages[1].Compression, 7);
    EXPECT_EQ(file.Pages[1].Photometric, 6);
    EXPECT_EQ(file.Pages[1].SamplesPerPixel, 3);
    EXPECT_EQ(file.Pages[2].Width, 33u);
    EXPECT_EQ(test_pages::MaxChannelDifference(bw, file.Pages[0]), 0);
    EXPECT_LE(test_pages::MaxChannelDifference(colour, file.Pages[1]), kJpegTolerance);

    std::string listing;
    // tiffdump is a second reader that walks the directory chain. The positions of the three width
    // entries in its listing must rise in the order the pages were written.
    ASSERT_EQ(pagimo::testing::runCommand("tiffdump '" + path + "'", &listing), 0);
    // The expected text also checks that ImageWidth is written as one LONG value, not as a SHORT.
    const std::size_t first = listing.find("ImageWidth (256) LONG (4) 1<120>");
    const std::size_t second = listing.find("ImageWidth (256) LONG (4) 1<64>");
    const std::size_t third = listing.find("ImageWidth (256) LONG (4) 1<33>");
    ASSERT_NE(first, std::string::npos) << listing;
    ASSERT_NE(second, std::string::npos) << listing;
    ASSERT_NE(third, std::string::npos) << listing;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST(LibTiffOldJpegTest, OldStyleJpegPageIsReadAsOneInterchangeStream) {
    // Compression 6 is deprecated. libtiff reads it through its old-JPEG support, which always
    // says so ("Deprecated and troublesome old-style JPEG compression mode"), and tiffcp cannot
    // convert a subsampled old-style JPEG at all. Checked: that notice is libtiff's only message,
    // and the pixels decode within the JPEG tolerance.
    const TPageBitmap colour = test_pages::ColourPage(64, 48);
    TImageParams params;
    params.TiffCompressionMode = TiffCompressOldJpeg;
    pagimo::testing::TempDir dir;
    const std::string path = writeFile(dir, "ojpeg.tif", {{colour, params}});
    const LibTiffFile file = test_pages::ReadWithLibTiff(path);
    ASSERT_TRUE(file.Opened) << file.Messages;
    ASSERT_EQ(file.Pages.size(), 1u);
    EXPECT_EQ(file.Pages[0].Compression, 6);
    std::string others = file.Messages;
    // Each deprecation notice is cut out from where it matches up to and including its newline. If
    // the notice ends the text without a newline, npos + 1 wraps to 0, and erase clamps the huge
    // count to the end of the string.
    for (std::size_t at; (at = others.find("OJPEGSetupDecode: Deprecated and troublesome")) != std::string::npos;)
        others.erase(at, others.find('\n', at) + 1 - at);
    // Only that notice may appear; anything else libtiff says fails the test.
    EXPECT_EQ(others, "");
    EXPECT_LE(test_pages::MaxChannelDifference(colour, file.Pages[0]), kJpegTolerance) << file.Messages;
}

}  // namespace
}  // namespace pagimo::tiff
