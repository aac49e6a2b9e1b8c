/*
 * Tests the JPEG page encoder by coding synthetic pages into a memory sink and reading them back
 * with a test decoder that reports header fields, markers, sampling factors, the largest luminance
 * quantiser and the pixels. compareRgb measures accuracy against the source page, whose 24-bit
 * pixels are stored blue, green, red. Parameterised suites cover colour spaces, chroma subsampling
 * settings and source pixel formats. Other tests cover quality, density, extra markers, aborting
 * through the progress record's flag, and failures in the output stage or the sink.
 */
#include "codec/jpeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "codec/sinks.h"
#include "codec/support/jpeg_decode.h"
#include "platform/stream.h"

namespace pagimo::codec {
namespace {

using imaging::TImageParams;
using imaging::TPageBitmap;
using Bytes = std::vector<std::uint8_t>;

// A smooth colour page: red across, green down, blue along the diagonal, with a soft disc.
TPageBitmap colourPage(std::int32_t width = 160, std::int32_t height = 120) {
    TPageBitmap page(width, height, imaging::pf24RGB);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const double dx = x - width / 2.0, dy = y - height / 2.0;
            // The disc adds 60 at the centre, about 36 at 20 pixels away, and rounds to 0 beyond
            // about 57 pixels.
            const int disc = static_cast<int>(60.0 * std::exp(-(dx * dx + dy * dy) / 800.0));
            // Blue runs from 0 at the top-left to (159+119)*255/280 = 253 at the bottom-right of
            // the default page.
            row[3 * x + 0] = static_cast<std::uint8_t>((x + y) * 255 / (width + height));  // blue
            row[3 * x + 1] = static_cast<std::uint8_t>(std::min(255, y * 255 / height + disc));  // green
            row[3 * x + 2] = static_cast<std::uint8_t>(x * 255 / width);  // red
        }
    }
    return page;
}

struct Encoded {
    Bytes bytes;
};

// The abort flag is null unless a caller supplies one; the whole output is moved out of the sink.
Encoded encode(const TPageBitmap& page, const TImageParams& params, bool* aborting = nullptr) {
    TMemorySink out;
    imaging::ProgressRecord progress;
    progress.Aborting = aborting;
    EncodeJpegPage(page, params, out, progress);
    return {out.take()};
}

// Mean and largest absolute difference per sample between the page (as red, green, blue) and
// decoded RGB samples.
struct ErrorStats {
    double mean = 0;
    int max = 0;
};

// rgb must hold width*height*3 samples in red, green, blue order. The mean divides the summed
// absolute error by the count of samples.
ErrorStats compareRgb(const TPageBitmap& page, const std::vector<std::uint8_t>& rgb) {
    ErrorStats stats;
    long long total = 0;
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        const std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < page.Width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                const int original = row[3 * x + 2 - c];  // stored blue, green, red
                // y is widened to size_t first, so the index arithmetic is done in size_t.
                const int decoded = rgb[(static_cast<std::size_t>(y) * page.Width() + x) * 3 + c];
                total += std::abs(original - decoded);
                stats.max = std::max(stats.max, std::abs(original - decoded));
            }
        }
    }
    stats.mean = static_cast<double>(total) / (3.0 * page.Width() * page.Height());
    return stats;
}

// True when the last two bytes are FF D9, the JPEG end-of-image marker.
bool endsWithEoi(const Bytes& bytes) { return bytes.size() >= 2 && bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9; }

// Finds the two-byte sequence anywhere, including inside segment payloads, so it shows that a
// marker is present, not where.
bool hasMarker(const Bytes& bytes, std::uint8_t marker) {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == marker) return true;
    }
    return false;
}

// Tolerances for quality 80 on the smooth page: mean error per sample and largest error.
constexpr double kMeanTolerance = 2.5;
// The same bounds serve every colour space, sampling and coding setting below.
constexpr int kMaxTolerance = 24;

TEST(JpegEncoderTest, UnchangedParametersGiveYCbCrQuality80With2x2Luminance) {
    const TPageBitmap page = colourPage();
    const Encoded encoded = encode(page, TImageParams());
    ASSERT_GE(encoded.bytes.size(), 4u);
    EXPECT_EQ(encoded.bytes[0], 0xFF);
    EXPECT_EQ(encoded.bytes[1], 0xD8);
    // Output starts with the start-of-image marker and is complete.
    EXPECT_TRUE(endsWithEoi(encoded.bytes));
    EXPECT_TRUE(hasMarker(encoded.bytes, 0xC0));  // baseline frame
    const testing::DecodedJpeg decoded = testing::DecodeJpeg(encoded.bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.warnings, 0);
    EXPECT_EQ(decoded.width, 160);
    EXPECT_EQ(decoded.height, 120);
    EXPECT_EQ(decoded.colorSpace, JCS_YCbCr);
    EXPECT_TRUE(decoded.sawJfif);
    EXPECT_FALSE(decoded.progressive);
    EXPECT_EQ(decoded.sampling, (std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {1, 1}}));
    // Density unit 1 is dots per inch, and unchanged parameters give 300 by 300.
    EXPECT_EQ(decoded.densityUnit, 1);
    EXPECT_EQ(decoded.densityX, 300);
    EXPECT_EQ(decoded.densityY, 300);
    const ErrorStats stats = compareRgb(page, decoded.pixels);
    EXPECT_LT(stats.mean, kMeanTolerance);
    EXPECT_LE(stats.max, kMaxTolerance);
    // Quality 80 scales the standard luminance table by 0.4: its largest entry, 121, gives 48.
    EXPECT_EQ(decoded.maxLuminanceQuant, 48);
}

struct ColourSpaceCase {
    const char* name;
    // Value for TImageParams::JpegColorSpace.
    std::uint8_t space;
    // Component count the decoder must report.
    int components;
    // Colour space the decoder must report.
    J_COLOR_SPACE stored;
    bool adobe;  // the library marks RGB, CMYK and YCbCrK data with its Adobe marker
};

class JpegColourSpaceTest : public ::testing::TestWithParam<ColourSpaceCase> {};

TEST_P(JpegColourSpaceTest, ComponentsAndPixels) {
    const ColourSpaceCase& c = GetParam();
    const TPageBitmap page = colourPage();
    TImageParams params;
    params.JpegColorSpace = c.space;
    const testing::DecodedJpeg decoded = testing::DecodeJpeg(encode(page, params).bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.components, c.components);
    EXPECT_EQ(decoded.colorSpace, c.stored);
    EXPECT_EQ(decoded.sawAdobe, c.adobe);
    // Back to RGB the way a reader would: grey as all three, CMYK stored inverted (Adobe).
    std::vector<std::uint8_t> rgb;
    const std::size_t pixels = static_cast<std::size_t>(page.Width()) * page.Height();
    for (std::size_t i = 0; i < pixels; ++i) {
        if (c.components == 1) {
            rgb.insert(rgb.end(), 3, decoded.pixels[i]);
        } else if (c.components == 3) {
            rgb.insert(rgb.end(), decoded.pixels.begin() + 3 * i, decoded.pixels.begin() + 3 * i + 3);
        } else {
            // The four-component cases (CMYK and YCbCrK) are treated alike. Stored values are
            // inverted, so each inverted ink times the inverted black, divided by 255, gives the
            // colour: stored 200 with black 255 gives 200, and with black 128 gives 100.
            const int k = decoded.pixels[4 * i + 3];
            for (int channel = 0; channel < 3; ++channel) rgb.push_back(static_cast<std::uint8_t>(decoded.pixels[4 * i + channel] * k / 255));
        }
    }
    // A one-component stream holds only luminance, so it is compared with a grey copy of the page.
    // That copy uses weights 0.299 red, 0.587 green and 0.114 blue, applied to the stored blue,
    // green, red bytes.
    if (c.components == 1) {
        // Compare with the page's luminance instead.
        TPageBitmap grey = page;
        for (std::int32_t y = 0; y < grey.Height(); ++y) {
            std::uint8_t* row = grey.Scanline(y);
            for (std::int32_t x = 0; x < grey.Width(); ++x) {
                const auto luma = static_cast<std::uint8_t>(std::lround(0.114 * row[3 * x] + 0.587 * row[3 * x + 1] + 0.299 * row[3 * x + 2]));
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = luma;
            }
        }
        const ErrorStats stats = compareRgb(grey, rgb);
        EXPECT_LT(stats.mean, kMeanTolerance);
        EXPECT_LE(stats.max, kMaxTolerance);
        return;
    }
    const ErrorStats stats = compareRgb(page, rgb);
    EXPECT_LT(stats.mean, kMeanTolerance);
    EXPECT_LE(stats.max, kMaxTolerance);
}

INSTANTIATE_TEST_SUITE_P(Spaces, JpegColourSpaceTest,
                         ::testing::Values(ColourSpaceCase{"RGB", imaging::JpegRGB, 3, JCS_RGB, true},
                                           ColourSpaceCase{"Grey", imaging::JpegGrey, 1, JCS_GRAYSCALE, false},
                                           ColourSpaceCase{"YCbCr", imaging::JpegYCbCr, 3, JCS_YCbCr, false},
                                           ColourSpaceCase{"CMYK", imaging::JpegCMYK, 4, JCS_CMYK, true},
                                           ColourSpaceCase{"YCbCrK", imaging::JpegYCbCrK, 4, JCS_YCCK, true}),
                         [](const ::testing::TestParamInfo<ColourSpaceCase>& info) { return std::string(info.param.name); });

// The first value is the subsampling setting; the second is the horizontal and vertical luminance
// factors expected, while both chroma components stay 1x1.
class JpegSamplingTest : public ::testing::TestWithParam<std::pair<int, std::pair<int, int>>> {};

TEST_P(JpegSamplingTest, LuminanceFactorsFollowTheSetting) {
    TImageParams params;
    params.JpegChromaSubsampling = static_cast<std::uint8_t>(GetParam().first);
    const TPageBitmap page = colourPage();
    const testing::DecodedJpeg decoded = testing::DecodeJpeg(encode(page, params).bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.sampling, (std::vector<std::pair<int, int>>{GetParam().second, {1, 1}, {1, 1}}));
    EXPECT_LT(compareRgb(page, decoded.pixels).mean, kMeanTolerance);
}

INSTANTIATE_TEST_SUITE_P(Settings, JpegSamplingTest,
                         ::testing::Values(std::make_pair(0, std::make_pair(2, 1)), std::make_pair(1, std::make_pair(2, 2)),
                                           std::make_pair(2, std::make_pair(1, 1))));

TEST(JpegEncoderTest, ProgressiveOptimisedSmoothedAndEveryDctMethodDecode) {
    const TPageBitmap page = colourPage();
    const std::size_t standardSize = encode(page, TImageParams()).bytes.size();
    struct Setting {
        const char* name;
        void (*apply)(TImageParams&);
    };
    // Each entry changes one option from the defaults. Captureless lambdas convert to the plain
    // function pointer in Setting.
    const Setting settings[] = {
        {"progressive", [](TImageParams& p) { p.JpegProgressive = true; }},
        {"optimised", [](TImageParams& p) { p.JpegOptimalHuffman = true; }},
        {"smoothing", [](TImageParams& p) { p.JpegSmoothing = 50; }},
        {"fast", [](TImageParams& p) { p.JpegDctMethod = imaging::JpegDctIntegerFast; }},
        {"float", [](TImageParams& p) { p.JpegDctMethod = imaging::JpegDctFloat; }},
    };
    for (const Setting& setting : settings) {
        TImageParams params;
        setting.apply(params);
        const Encoded encoded = encode(page, params);
        const testing::DecodedJpeg decoded = testing::DecodeJpeg(encoded.bytes);
        ASSERT_TRUE(decoded.ok) << setting.name << ": " << decoded.error;
        EXPECT_EQ(decoded.warnings, 0) << setting.name;
        EXPECT_EQ(decoded.progressive, params.JpegProgressive) << setting.name;
        // The progressive frame marker must appear exactly when progressive coding was asked for,
        // which is only in the first setting.
        EXPECT_EQ(hasMarker(encoded.bytes, 0xC2), params.JpegProgressive) << setting.name;
        EXPECT_LT(compareRgb(page, decoded.pixels).mean, kMeanTolerance) << setting.name;
        if (params.JpegOptimalHuffman) {
            // Optimised Huffman tables must give a smaller file than the standard tables for the
            // same image and quality.
            EXPECT_LT(encoded.bytes.size(), standardSize);
        }
    }
}

TEST(JpegEncoderTest, QualityScalesTablesWhichStayBaseline) {
    const TPageBitmap page = colourPage();
    std::vector<double> errors;
    std::vector<std::size_t> sizes;
    // The qualities rise, so below, errors must never grow and sizes must grow strictly.
    for (int quality : {1, 10, 50, 95, 100}) {
        TImageParams params;
        params.JpegQuality = quality;
        const Encoded encoded = encode(page, params);
        const testing::DecodedJpeg decoded = testing::DecodeJpeg(encoded.bytes);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        // At quality 1 the standard scaling is 5000 percent, turning 121 into 6050, so entries
        // must be limited to 255 to stay in 8-bit tables and a baseline frame.
        EXPECT_LE(decoded.maxLuminanceQuant, 255) << "quality " << quality;  // 8-bit tables
        EXPECT_TRUE(hasMarker(encoded.bytes, 0xC0)) << "quality " << quality;
        errors.push_back(compareRgb(page, decoded.pixels).mean);
        sizes.push_back(encoded.bytes.size());
    }
    for (std::size_t i = 1; i < errors.size(); ++i) {
        EXPECT_LE(errors[i], errors[i - 1]);
        EXPECT_GT(sizes[i], sizes[i - 1]);
    }
}

TEST(JpegEncoderTest, DensityInDotsPerInch) {
    TImageParams params;
    params.DpiX = 200;
    params.DpiY = 150;
    testing::DecodedJpeg decoded = testing::DecodeJpeg(encode(colourPage(), params).bytes);
    EXPECT_EQ(decoded.densityUnit, 1);
    EXPECT_EQ(decoded.densityX, 200);
    EXPECT_EQ(decoded.densityY, 150);
    // Zero in either direction falls back to the defaults of ImageDefaults.
    params.DpiX = 0;  // the library-wide default resolution
    params.DpiY = 0;
    decoded = testing::DecodeJpeg(encode(colourPage(), params).bytes);
    EXPECT_EQ(decoded.densityX, imaging::ImageDefaults().DpiX);
    EXPECT_EQ(decoded.densityY, imaging::ImageDefaults().DpiY);
}

TEST(JpegEncoderTest, ExtraMarkersAreWrittenExceptApp14) {
    TImageParams params;
    params.JpegMarkers.push_back({JPEG_APP0 + 1, {'h', 'e', 'l', 'l', 'o'}});
    // An APP14 segment supplied by the caller is dropped: the test below expects neither it nor
    // the Adobe flag.
    params.JpegMarkers.push_back({JPEG_APP0 + 14, {'A', 'd', 'o', 'b', 'e', 0, 1, 0, 0, 0, 0, 1}});
    params.JpegMarkers.push_back({JPEG_COM, {'s', 'c', 'a', 'n'}});
    const testing::DecodedJpeg decoded = testing::DecodeJpeg(encode(colourPage(), params).bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    std::vector<std::pair<int, std::string>> extra;
    for (const auto& marker : decoded.markers) {
        if (marker.first != JPEG_APP0) extra.push_back(marker);  // the JFIF marker
    }
    // The remaining markers keep their order and payloads.
    EXPECT_EQ(extra, (std::vector<std::pair<int, std::string>>{{JPEG_APP0 + 1, "hello"}, {JPEG_COM, "scan"}}));
    EXPECT_FALSE(decoded.sawAdobe);
}

TEST(JpegEncoderTest, RefusesMarkersThatWouldBreakTheStream) {
    TImageParams params;
    // D9 is the end-of-image code, which would end the stream early.
    params.JpegMarkers.push_back({0xD9, {1, 2}});
    EXPECT_THROW(encode(colourPage(), params), Error);
    // A segment length is a 16-bit field that includes its own two bytes, so a 70000-byte comment
    // cannot fit.
    params.JpegMarkers = {{JPEG_COM, Bytes(70000, 'x')}};
    EXPECT_THROW(encode(colourPage(), params), Error);
}

class JpegPixelFormatTest : public ::testing::TestWithParam<imaging::TPixelFormat> {};

TEST_P(JpegPixelFormatTest, BlackAndWhiteFromAGreyOrBilevelPage) {
    // Left half black, right half white.
    TPageBitmap page(64, 16, imaging::pf24RGB);
    for (std::int32_t y = 0; y < 16; ++y) {
        for (std::int32_t x = 0; x < 64; ++x) std::fill_n(page.Scanline(y) + 3 * x, 3, x < 32 ? 0 : 255);
    }
    // The black and white halves are converted to a 1-bit or 8-bit grey source.
    page.ConvertTo(GetParam());
    TImageParams params;
    params.JpegColorSpace = imaging::JpegGrey;
    const testing::DecodedJpeg decoded = testing::DecodeJpeg(encode(page, params).bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.components, 1);
    // Away from the edge the samples are black and white.
    for (std::int32_t y = 0; y < 16; ++y) {
        // Columns 4 and 60 lie 28 pixels from the edge at x=32, clear of the ringing that
        // quantisation leaves near it.
        EXPECT_LE(decoded.pixels[y * 64 + 4], 8) << y;
        EXPECT_GE(decoded.pixels[y * 64 + 60], 247) << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, JpegPixelFormatTest, ::testing::Values(imaging::pf1g, imaging::pf8g));

// A grey page is coded from its own rows, and gives the bytes of its colour copy coded to grey.
TEST(JpegEncoderTest, GreyPageGivesTheBytesOfItsColourCopy) {
    TPageBitmap grey(97, 61, imaging::pf8g);
    std::mt19937 random(3);
    for (std::int32_t y = 0; y < grey.Height(); ++y)
        for (std::int32_t x = 0; x < grey.Width(); ++x)
            grey.Scanline(y)[x] = static_cast<std::uint8_t>((x * 2 + y + static_cast<int>(random() % 16)) & 0xFF);
    TPageBitmap colour(grey);
    colour.ConvertTo(imaging::pf24RGB);
    TImageParams params;
    params.JpegColorSpace = imaging::JpegGrey;
    const Bytes fromGrey = encode(grey, params).bytes;
    // The 8-bit page and its RGB copy must give byte-for-byte identical streams.
    EXPECT_EQ(fromGrey, encode(colour, params).bytes);
    EXPECT_EQ(testing::DecodeJpeg(fromGrey).components, 1);
}

// A stage that raises the operation's abort flag once it has taken `after` bytes, as a user
// pressing Stop during a long page would.
class AbortingStage final : public TStage {
public:
    // The flag is held by reference and must outlive the stage. It is raised once the total taken
    // reaches after, and stays raised.
    AbortingStage(bool& flag, std::size_t after) : m_flag(flag), m_after(after) {}
    void write(const std::uint8_t* bytes, std::size_t count) override {
        m_data.insert(m_data.end(), bytes, bytes + count);
        if (m_data.size() >= m_after) m_flag = true;
    }
    // Records only that finish was called, so a test can check that an aborted encode still closes
    // its output.
    void finish() override { m_finished = true; }
    const Bytes& data() const { return m_data; }
    bool finished() const { return m_finished; }

private:
    Bytes m_data;
    bool& m_flag;
    std::size_t m_after;
    bool m_finished = false;
};

// Random samples compress poorly, so an 800x600 page gives output several output blocks long.
TPageBitmap noisePage(std::int32_t width, std::int32_t height) {
    std::mt19937 random(8);
    TPageBitmap page(width, height, imaging::pf24RGB);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < 3 * width; ++x) row[x] = static_cast<std::uint8_t>(random());
    }
    return page;
}

TEST(JpegEncoderTest, AbortBetweenRowsLeavesAShortenedStream) {
    const TPageBitmap page = noisePage(800, 600);
    const std::size_t fullSize = encode(page, TImageParams()).bytes.size();
    // A page of more than three blocks makes the upper bound of two blocks show that coding
    // stopped early.
    ASSERT_GT(fullSize, 3 * kJpegOutputBlock);
    bool aborting = false;
    // After 1 raises the flag on the first write, which is the first full output block.
    AbortingStage stream(aborting, 1);
    imaging::ProgressRecord progress;
    progress.Aborting = &aborting;
    EncodeJpegPage(page, TImageParams(), stream, progress);
    EXPECT_TRUE(aborting);
    EXPECT_TRUE(stream.finished());
    const std::size_t written = stream.data().size();
    EXPECT_GT(written, kJpegOutputBlock);  // the first block, then the rows coded since
    EXPECT_LT(written, 2 * kJpegOutputBlock);
    EXPECT_EQ(stream.data()[0], 0xFF);
    EXPECT_EQ(stream.data()[1], 0xD8);
    EXPECT_FALSE(endsWithEoi(stream.data()));
}

// With the flag raised from the start, no scan data follows the headers: the output stays under
// 1000 bytes with no end marker.
TEST(JpegEncoderTest, RaisedFlagBeforeTheFirstRowWritesOnlyTheHeaders) {
    bool aborting = true;
    const Encoded encoded = encode(colourPage(), TImageParams(), &aborting);
    ASSERT_GE(encoded.bytes.size(), 2u);
    EXPECT_EQ(encoded.bytes[1], 0xD8);
    EXPECT_FALSE(endsWithEoi(encoded.bytes));
    EXPECT_LT(encoded.bytes.size(), 1000u);
}

TEST(JpegEncoderTest, ShortWriteIsLatchedByTheSinkAndCodingGoesOn) {
    const TPageBitmap page = noisePage(800, 600);
    platform::MemoryStream memory;
    // The limited stream accepts only the first 1000 bytes.
    platform::LimitedStream limited(memory, 1000);
    TStreamSink sink(limited);
    // The encode does not throw: the sink records the short write as a failure while coding runs
    // to the end.
    EncodeJpegPage(page, TImageParams(), sink, imaging::ProgressRecord());
    EXPECT_TRUE(sink.failed());
    EXPECT_EQ(sink.bytesWritten(), 1000u);
    EXPECT_EQ(memory.data().size(), 1000u);
}

TEST(JpegEncoderTest, APageWithoutPixelsIsAnError) {
    // A default-constructed page has no pixels.
    EXPECT_THROW(encode(TPageBitmap(), TImageParams()), Error);
}

// The output stage's own failure is not the library's: it passes through as it was thrown.
TEST(JpegEncoderTest, AFailureOfTheOutputStagePassesThrough) {
    class Refusing final : public TStage {
    public:
        // bad_alloc must reach the caller as bad_alloc, not as the library's Error.
        void write(const std::uint8_t*, std::size_t) override { throw std::bad_alloc(); }
        void finish() override {}
    } refusing;
    EXPECT_THROW(EncodeJpegPage(colourPage(), TImageParams(), refusing, imaging::ProgressRecord()), std::bad_alloc);
}

}  // namespace
}  // namespace pagimo::codec
