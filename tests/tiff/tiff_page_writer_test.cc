/*
 * Checks the single-page TIFF writer through the first directory it writes. It covers how the
 * requested bits, samples, photometric and compression are normalised both in the parameters and
 * in the tags. It also covers how rows split into strips, where texts, positions and page numbers
 * land, and how short writes, coder failures, bad append targets, empty pages and insert indexes
 * are handled. writePage writes one page into memory and firstDirectory reads the directory back
 * by tag. Several cases also hand the bytes to libtiff through a temporary file to confirm the
 * pixels.
 */
#include "codec/codec_error.h"
#include "platform/stream.h"
#include "support/temp_dir.h"
#include "tiff/ifd_writer.h"
#include "tiff/tiff_page_writer.h"
#include "tiff/tiff_strips.h"
#include "tiff/tiff_tags.h"
#include "tiff/tiff_test_pages.h"
#include "tiff/tiff_writer_context.h"

#include <gtest/gtest.h>

#include <map>

namespace pagimo::tiff {
namespace {

using namespace imaging;
using Bytes = std::vector<std::uint8_t>;

// The entries of the first directory of a little-endian TIFF, by tag.
std::map<std::uint16_t, TIFDEntry> firstDirectory(const Bytes& file) {
    // The first directory's offset is at byte 4. A 16-bit entry count sits there, followed by
    // 12-byte entries of tag, type, count and value-or-offset. For example, a directory at 8 with
    // 13 entries puts them at 10, 22, …, 154. Using at() makes a truncated file throw instead of
    // reading past its end.
    std::map<std::uint16_t, TIFDEntry> entries;
    const std::uint32_t at = GetU32(&file.at(4));
    const std::uint16_t n = GetU16(&file.at(at));
    for (std::uint16_t i = 0; i < n; ++i) {
        const std::uint8_t* e = &file.at(at + 2 + 12u * i);
        // A SHORT value fills only the low two bytes of the 32-bit field, so comparing Value with
        // small numbers relies on the writer zeroing the other two. Reading a missing tag with
        // operator[] yields a default entry, which is why presence is tested with count().
        entries[GetU16(e)] = {GetU16(e), GetU16(e + 2), GetU32(e + 4), GetU32(e + 8)};
    }
    return entries;
}

Bytes writePage(const TPageBitmap& page, TImageParams& params, bool* abort = nullptr) {
    platform::MemoryStream out;
    bool localAbort = false;
    ProgressRecord record;
    // The caller's flag is used when one is given, so a test can see the abort; otherwise a local
    // flag stands in.
    record.Aborting = abort != nullptr ? abort : &localAbort;
    EXPECT_EQ(WriteTiffPage(out, false, page, record, params), 1);
    return out.data();
}

TPageBitmap greyPage(std::int32_t width, std::int32_t height) {
    TPageBitmap page(width, height, pf8g);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) page.Scanline(y)[x] = static_cast<std::uint8_t>((x * 37 + y * 11) & 0xFF);
    return page;
}

// A colour page of a few flat colours.
TPageBitmap posterPage(std::int32_t width, std::int32_t height) {
    // The colour changes every 5 columns and every 3 rows, from only five colours, so the page
    // fits a small palette. For example, x = 12, y = 4 picks index (2 + 1) % 5 = 3, the dark grey.
    static constexpr std::uint8_t kColours[][3] = {{0, 0, 255}, {0, 200, 0}, {255, 0, 0}, {30, 30, 30}, {250, 250, 250}};
    TPageBitmap page(width, height, pf24RGB);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) std::copy_n(kColours[(x / 5 + y / 3) % 5], 3, page.Scanline(y) + 3 * x);
    return page;
}

// The first fields are the request. The *After fields are what the writer leaves in the
// parameters, and the *Tag fields are the Compression, PhotometricInterpretation and
// SamplesPerPixel values in the directory.
struct NormaliseCase {
    const char* name;
    TPixelFormat format;
    std::int32_t bps, spp;
    std::uint8_t photometric, mode;
    // After the save: the page parameters and the directory.
    std::int32_t bpsAfter, sppAfter;
    std::uint8_t modeAfter;
    std::uint16_t compressionTag, photometricTag, samplesTag;
    bool exact;  // libtiff decodes the very pixels of the page
};

class NormaliseTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseTest, ParametersAndTagsFollowTheRules) {
    const NormaliseCase c = GetParam();
    TPageBitmap page = c.format == pf1g ? test_pages::TextPage(40, 20) : c.format == pf8g ? greyPage(40, 20) : posterPage(40, 20);
    TImageParams params;
    params.BitsPerSample = c.bps;
    params.SamplesPerPixel = c.spp;
    params.TiffPhotometric = c.photometric;
    params.TiffCompressionMode = c.mode;
    pagimo::testing::TempDir dir;
    const Bytes file = writePage(page, params);
    // The parameters are passed by reference and the writer rewrites them during the save, so the
    // normalised values are read back from the same object.
    EXPECT_EQ(params.BitsPerSample, c.bpsAfter);
    EXPECT_EQ(params.SamplesPerPixel, c.sppAfter);
    EXPECT_EQ(params.TiffCompressionMode, c.modeAfter);
    auto entries = firstDirectory(file);
    EXPECT_EQ(entries[259].Value, c.compressionTag);
    EXPECT_EQ(entries[262].Value, c.photometricTag);
    EXPECT_EQ(entries[277].Value, c.samplesTag);

    // libtiff agrees with the pixels.
    pagimo::testing::writeFile(dir.file("p.tif"), std::string(file.begin(), file.end()));
    const auto read = test_pages::ReadWithLibTiff(dir.file("p.tif"));
    EXPECT_EQ(read.Messages, "");
    ASSERT_EQ(read.Pages.size(), 1u);
    // Only the lossless cases compare pixels. JPEG, 4-bit grey and the colour-to-1-bit conversion
    // change the pixels on purpose.
    if (c.exact) {
        EXPECT_EQ(test_pages::MaxChannelDifference(page, read.Pages[0]), 0);
    }
}

// The parameters can keep the requested method while the directory records another. ColourAsG4
// leaves modeAfter at 4, as BwG4 does, but writes Compression 1. ColourPaletteJpeg, by contrast,
// resets the mode to 0.
INSTANTIATE_TEST_SUITE_P(
    Pages, NormaliseTest,
    ::testing::Values(
        // 1-bit page asking for WhiteIsZero, uncompressed: BlackIsZero with the bits as stored.
        NormaliseCase{"BwWhiteIsZero", pf1g, 1, 1, TiffPhotoWhiteIsZero, TiffCompressNone, 1, 1, 0, 1, 1, 1, true},
        NormaliseCase{"BwG4", pf1g, 1, 1, TiffPhotoRGB, TiffCompressG4, 1, 1, 4, 4, 0, 1, true},
        // CCITT asked for a colour page: uncompressed 8-bit RGB.
        NormaliseCase{"ColourAsG4", pf24RGB, 8, 3, TiffPhotoRGB, TiffCompressG4, 8, 3, 4, 1, 2, 3, true},
        // One 8-bit sample of a colour page: a palette; JPEG falls back to no compression.
        NormaliseCase{"ColourPaletteJpeg", pf24RGB, 8, 1, TiffPhotoRGB, TiffCompressJpeg, 8, 1, 0, 1, 3, 1, true},
        NormaliseCase{"ColourPaletteLzw", pf24RGB, 8, 1, TiffPhotoRGB, TiffCompressLzw, 8, 1, 5, 5, 3, 1, true},
        NormaliseCase{"ColourPalette4Bits", pf24RGB, 4, 1, TiffPhotoPalette, TiffCompressPackBits, 4, 1, 8, 32773, 3, 1, true},
        // A 1-bit page asked for three samples and JPEG: a colour JPEG strip.
        NormaliseCase{"BwAsColourJpeg", pf1g, 1, 3, TiffPhotoRGB, TiffCompressJpeg, 8, 3, 7, 7, 6, 3, false},
        NormaliseCase{"GreyEightBits", pf8g, 8, 1, TiffPhotoBlackIsZero, TiffCompressDeflate, 8, 1, 9, 32946, 1, 1, true},
        NormaliseCase{"GreyFourBits", pf8g, 4, 1, TiffPhotoBlackIsZero, TiffCompressNone, 4, 1, 0, 1, 1, 1, false},
        // A grey page with three samples is written as RGB.
        NormaliseCase{"GreyAsRgb", pf8g, 8, 3, TiffPhotoRGB, TiffCompressNone, 8, 3, 0, 1, 2, 3, true},
        // A colour page made 1 bit: two colours, the darker black.
        NormaliseCase{"ColourToOneBit", pf24RGB, 1, 1, TiffPhotoBlackIsZero, TiffCompressG4, 1, 1, 4, 4, 0, 1, false}),
    [](const ::testing::TestParamInfo<NormaliseCase>& info) { return std::string(info.param.name); });

// A two-colour page asked for one bit becomes BlackIsZero, and the lighter colour becomes white.
// Each 16-pixel row packs into 2 bytes. The four light pixels set the top bits, giving 0xF0, and
// the remaining twelve are black, giving the rest of that byte and all of 0x00.
TEST(PageWriterTest, TwoColourPageBecomesBlackOnWhite) {
    TPageBitmap page(16, 2, pf24RGB);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 16; ++x) {
            const std::uint8_t v = x < 4 ? 255 : 20;  // the lighter colour met first
            std::fill_n(page.Scanline(y) + 3 * x, 3, v);
        }
    TImageParams params = test_pages::BlackAndWhiteParams();
    params.TiffCompressionMode = TiffCompressNone;
    const Bytes file = writePage(page, params);
    auto entries = firstDirectory(file);
    EXPECT_EQ(entries[262].Value, 1u);
    // BlackIsZero rows: four white pixels then black.
    EXPECT_EQ(file.at(entries[273].Value), 0xF0);
    EXPECT_EQ(file.at(entries[273].Value + 1), 0x00);
}

// LZW needs no set-up: every page asking for it is coded with it.
TEST(PageWriterTest, LzwColourPageCarriesPredictorAndBwPageDoesNot) {
    TImageParams colour;
    colour.TiffCompressionMode = TiffCompressLzw;
    auto entries = firstDirectory(writePage(test_pages::ColourPage(20, 4), colour));
    // On the colour page, LZW comes with Predictor 2, horizontal differencing. The 1-bit page gets
    // LZW without a Predictor entry.
    EXPECT_EQ(entries[259].Value, 5u);
    ASSERT_TRUE(entries.count(317));
    EXPECT_EQ(entries[317].Value, 2u);
    TImageParams bw = test_pages::BlackAndWhiteParams();
    bw.TiffCompressionMode = TiffCompressLzw;
    entries = firstDirectory(writePage(test_pages::TextPage(20, 4), bw));
    EXPECT_EQ(entries[259].Value, 5u);
    EXPECT_FALSE(entries.count(317));
}

TEST(PageWriterTest, ColourJpegPageHasThirteenEntriesAndStartsWithSoi) {
    TImageParams params;
    params.TiffCompressionMode = TiffCompressJpeg;
    params.BitsPerSample = 5;  // normalised to 8
    const Bytes file = writePage(test_pages::ColourPage(40, 30), params);
    auto entries = firstDirectory(file);
    // Thirteen entries in all, with BitsPerSample given as three values and YCbCr photometric (6).
    EXPECT_EQ(entries.size(), 13u);
    EXPECT_EQ(params.BitsPerSample, 8);
    EXPECT_EQ(entries[258].Count, 3u);
    EXPECT_EQ(entries[262].Value, 6u);
    // RowsPerStrip equal to the height means the whole page is one JPEG strip, which must open
    // with the SOI marker 0xFF 0xD8.
    EXPECT_EQ(entries[278].Value, 30u);
    EXPECT_EQ(file.at(entries[273].Value), 0xFF);
    EXPECT_EQ(file.at(entries[273].Value + 1), 0xD8);
    // The strip must end at or before the directory's offset: the pixels are written first, then
    // the directory after them.
    EXPECT_LE(entries[273].Value + entries[279].Value, GetU32(&file.at(4))) << "the strip ends before the directory";
}

TEST(PageWriterTest, TextsPositionsAndPageNumbersGoIntoTheDirectory) {
    TImageParams params = test_pages::BlackAndWhiteParams();
    params.TiffDocumentName = "Letters";
    params.TiffImageDescription = "abc";
    params.TiffPageName = "first page";
    params.TiffXPosition = 2;
    params.TiffPageNumber = 0;
    params.TiffPageCount = 3;
    params.DpiX = 0;
    const Bytes file = writePage(test_pages::WhitePage(16, 2), params);
    auto entries = firstDirectory(file);
    // "abc" is 3 bytes, which fit in the 4-byte value field, so it is stored inline. "Letters"
    // needs 7 + 1 = 8 bytes and "first page" needs 10 + 1 = 11, so both sit elsewhere with their
    // terminating zero.
    EXPECT_EQ(entries[270].Count, 3u);  // inline, no terminating zero
    EXPECT_EQ(entries[269].Count, 8u);
    // Building the string from a char pointer stops at the first zero byte, so this also checks
    // that the terminator was written.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file.at(entries[269].Value))), "Letters");
    EXPECT_EQ(entries[285].Count, 11u);
    EXPECT_EQ(entries[286].Type, FieldRational);
    // Only XPosition was set. YPosition is left out rather than written as zero.
    EXPECT_FALSE(entries.count(287));
    // PageNumber holds two SHORTs: page 0 in the low half and a count of 3 in the high half,
    // giving 0x00030000.
    EXPECT_EQ(entries[297].Value, 0x00030000u);
    EXPECT_EQ(GetU32(&file.at(entries[282].Value)), 0u);  // 0 dpi is 0/1
    EXPECT_EQ(GetU32(&file.at(entries[282].Value + 4)), 1u);
}

struct LayoutCase {
    std::int32_t width, height, stripCount;
    std::int32_t rowsPerStrip, strips;
};

class StripLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StripLayoutTest, RowsAreSplitAsExpected) {
    const LayoutCase c = GetParam();
    TImageParams params = test_pages::BlackAndWhiteParams();
    params.TiffStripCount = c.stripCount;
    const TPageBitmap page = test_pages::WhitePage(c.width, c.height);
    // PreparePage must run before StripLayoutOf, because the layout is computed from the prepared
    // work image. The same layout is then checked again in the written directory.
    TTIFFWriterContext ctx(params);
    TWorkImage work(page);
    PreparePage(page, work, ctx);
    const TStripLayout layout = StripLayoutOf(work.Image(), ctx);
    EXPECT_EQ(layout.RowsPerStrip, c.rowsPerStrip);
    EXPECT_EQ(layout.StripCount, c.strips);

    const Bytes file = writePage(page, params);
    auto entries = firstDirectory(file);
    EXPECT_EQ(entries[278].Value, static_cast<std::uint32_t>(c.rowsPerStrip));
    EXPECT_EQ(entries[273].Count, static_cast<std::uint32_t>(c.strips));
    EXPECT_EQ(entries[279].Count, static_cast<std::uint32_t>(c.strips));
    // Strip offsets are written as LONG even when they would fit in a SHORT.
    EXPECT_EQ(entries[273].Type, FieldLong);
}

// 0 on a 2550 × 3300 page gives 2 strips of 1650 rows; 1700 × 2200 stays one strip. Asking 3
// strips of 100 rows gives 100 / 3 = 33 rows per strip and 4 strips (33 + 33 + 33 + 1). Asking 9
// strips of 5 rows gives 1 row each, so never more strips than rows.
INSTANTIATE_TEST_SUITE_P(Pages, StripLayoutTest,
                         ::testing::Values(LayoutCase{2550, 3300, 0, 1650, 2}, LayoutCase{1700, 2200, 0, 2200, 1},
                                           LayoutCase{16, 100, 3, 33, 4}, LayoutCase{16, 5, 9, 1, 5}));

struct ShortWriteCase {
    const char* name;
    bool colour;
    std::uint8_t mode;
};

class ShortWriteTest : public ::testing::TestWithParam<ShortWriteCase> {};

// Whatever codes the strip, a short write on the way raises the abort flag.
TEST_P(ShortWriteTest, RaisesAbortAndWritesNoDirectory) {
    platform::MemoryStream inner;
    // Writes past the first 40 bytes of the inner stream fail, which cuts into the strip data of
    // every case.
    platform::LimitedStream out(inner, 40);
    TImageParams params = GetParam().colour ? TImageParams() : test_pages::BlackAndWhiteParams();
    params.TiffCompressionMode = GetParam().mode;
    bool abort = false;
    ProgressRecord record;
    record.Aborting = &abort;
    const TPageBitmap page = GetParam().colour ? test_pages::ColourPage(64, 64) : test_pages::TextPage(64, 64);
    // The page count returned is ignored; the abort flag alone reports the failure.
    WriteTiffPage(out, false, page, record, params);
    EXPECT_TRUE(abort);
    ASSERT_GE(inner.data().size(), 8u);
    // The header is written as eight zero bytes first and filled in only after the page succeeds,
    // so a cut-off file is not taken for a TIFF.
    EXPECT_EQ(Bytes(inner.data().begin(), inner.data().begin() + 8), Bytes(8, 0)) << "the header stays a placeholder";
}

INSTANTIATE_TEST_SUITE_P(Compressions, ShortWriteTest,
                         ::testing::Values(ShortWriteCase{"Uncompressed", false, TiffCompressNone},
                                           ShortWriteCase{"G4", false, TiffCompressG4},
                                           ShortWriteCase{"G3TwoD", false, TiffCompressG3TwoD},
                                           ShortWriteCase{"Lzw", true, TiffCompressLzw},
                                           ShortWriteCase{"PackBits", true, TiffCompressPackBits},
                                           ShortWriteCase{"Deflate", true, TiffCompressDeflate},
                                           ShortWriteCase{"Jpeg", true, TiffCompressJpeg}),
                         [](const ::testing::TestParamInfo<ShortWriteCase>& info) { return std::string(info.param.name); });

TEST(PageWriterFailureTest, ACoderFailureIsACodecErrorNamingFileAndPage) {
    pagimo::testing::TempDir dir;
    const std::string path = dir.file("wide.tif");
    platform::FileStream out(path, platform::FileMode::Create);
    TImageParams params;
    params.TiffCompressionMode = TiffCompressJpeg;
    params.TiffInsertIndex = 0;
    bool abort = false;
    ProgressRecord record;
    record.Aborting = &abort;
    try {
        // The page is 70000 pixels wide, beyond the 65500 that the JPEG coder accepts, so the
        // coder fails. The error must then name page 1 (insert index 0 counted from one), the
        // quoted path, and the limit.
        WriteTiffPage(out, false, TPageBitmap(70000, 1, pf24RGB), record, params);
        FAIL() << "no error";
    } catch (const codec::Error& error) {
        EXPECT_NE(std::string(error.what()).find("page 1 of \"" + path + "\""), std::string::npos) << error.what();
        EXPECT_NE(error.reason().find("65500"), std::string::npos) << error.what();
    }
}

TEST(PageWriterFailureTest, AppendToDataThatIsNoTiffIsRefused) {
    // The writer refuses to append to a big-endian header, to data starting like a PDF, and to an
    // empty stream. Each time it returns 0, raises abort and leaves the bytes unchanged.
    for (const Bytes& existing : {Bytes{'M', 'M', 0, 42, 0, 0, 0, 8}, Bytes{'%', 'P', 'D', 'F'}, Bytes{}}) {
        platform::MemoryStream out(existing);
        TImageParams params = test_pages::BlackAndWhiteParams();
        bool abort = false;
        ProgressRecord record;
        record.Aborting = &abort;
        EXPECT_EQ(WriteTiffPage(out, true, test_pages::WhitePage(16, 1), record, params), 0);
        EXPECT_TRUE(abort);
        EXPECT_EQ(out.data(), existing);
    }
}

TEST(PageWriterFailureTest, PageWithoutPixelsRaises) {
    TImageParams params;
    platform::MemoryStream out;
    ProgressRecord record;
    // A default bitmap has no pixels. The record has no abort flag here, so the only way to report
    // the failure is to throw.
    EXPECT_THROW(WriteTiffPage(out, false, TPageBitmap(), record, params), std::exception);
}

struct InsertCase {
    std::int32_t index;
    std::vector<std::uint32_t> expectedWidths;
};

class InsertIndexTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertIndexTest, NewPageLandsAtTheIndex) {
    platform::MemoryStream out;
    bool abort = false;
    ProgressRecord record;
    record.Aborting = &abort;
    // These calls build a three-page file with widths 10, 11 and 12, appending each page at the
    // end.
    for (std::int32_t i = 0; i < 3; ++i) {
        TImageParams params = test_pages::BlackAndWhiteParams();
        params.TiffInsertIndex = i;
        out.seek(0, platform::SeekOrigin::Begin);
        ASSERT_EQ(WriteTiffPage(out, i != 0, test_pages::WhitePage(10 + i, 1), record, params), i + 1);
    }
    TImageParams params = test_pages::BlackAndWhiteParams();
    params.TiffInsertIndex = GetParam().index;
    out.seek(0, platform::SeekOrigin::Begin);
    // A fourth page of width 99 then goes in at the parameterised index.
    ASSERT_EQ(WriteTiffPage(out, true, test_pages::WhitePage(99, 1), record, params), 4);
    ASSERT_FALSE(abort);

    pagimo::testing::TempDir dir;
    pagimo::testing::writeFile(dir.file("i.tif"), std::string(out.data().begin(), out.data().end()));
    const auto read = test_pages::ReadWithLibTiff(dir.file("i.tif"));
    EXPECT_EQ(read.Messages, "");
    std::vector<std::uint32_t> widths;
    for (const auto& page : read.Pages) widths.push_back(page.Width);
    EXPECT_EQ(widths, GetParam().expectedWidths);
}

// Index 7 is past the three existing pages, so the page is appended last instead of being refused.
INSTANTIATE_TEST_SUITE_P(Indexes, InsertIndexTest,
                         ::testing::Values(InsertCase{0, {99, 10, 11, 12}}, InsertCase{1, {10, 99, 11, 12}},
                                           InsertCase{2, {10, 11, 99, 12}}, InsertCase{7, {10, 11, 12, 99}}));

}  // namespace
}  // namespace pagimo::tiff
