/*
 * Checks the session manifest encoder and decoder. Every field of the session info and of each
 * page, including pages set aside in Binned with their former place, must survive EncodeManifest
 * then DecodeManifest, and stored fuzz inputs must still decode. Damaged or impossible input must
 * be refused with a platform::Error whose message names the reason. The macro
 * PAGIMO_KEPT_IMAGE_PARAMS drives both the check that the sample sets every field and the
 * field-by-field comparison, so one field list serves both. Damage tests start from the encoding
 * of a small known manifest whose field offsets are the constants below, change bytes there, and
 * rewrite the trailing CRC-32 when they need to get past it.
 */
#include "imaging/session_manifest.h"

#include "image_fixtures.h"
#include "platform/error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>

namespace pagimo::imaging {
namespace {

// Every field of TImageParams, all of which the manifest keeps.
#define PAGIMO_KEPT_IMAGE_PARAMS(FIELD)                                                                        \
    FIELD(Width) FIELD(Height) FIELD(OriginalWidth) FIELD(OriginalHeight) FIELD(BitsPerSample)                 \
    FIELD(SamplesPerPixel) FIELD(DpiX) FIELD(DpiY) FIELD(ColorMap) FIELD(ColorMapCount)                        \
    FIELD(TiffCompressionMode) FIELD(TiffPhotometric) FIELD(TiffJpegQuality) FIELD(TiffJpegColorSpace)         \
    FIELD(TiffDeflateLevel) FIELD(TiffStripCount) FIELD(TiffFillOrder) FIELD(TiffSubfileType)                  \
    FIELD(TiffXPosition) FIELD(TiffYPosition) FIELD(TiffDocumentName) FIELD(TiffImageDescription)              \
    FIELD(TiffPageName) FIELD(TiffPageNumber) FIELD(TiffPageCount) FIELD(TiffInsertIndex)                      \
    FIELD(PdfPaperWidth) FIELD(PdfPaperHeight) FIELD(PdfMargin) FIELD(PdfCompressionMode) FIELD(PdfTitle)      \
    FIELD(PdfAuthor) FIELD(PdfSubject) FIELD(PdfKeywords) FIELD(PdfCreator) FIELD(PdfProducer)                 \
    FIELD(JpegQuality) FIELD(JpegColorSpace) FIELD(JpegDctMethod) FIELD(JpegChromaSubsampling)                 \
    FIELD(JpegOptimalHuffman) FIELD(JpegProgressive) FIELD(JpegSmoothing) FIELD(JpegMarkers) FIELD(IptcData)   \
    FIELD(XmpPacket) FIELD(WangAnnotations) FIELD(ImageAnnotations) FIELD(IccProfile)                          \
    FIELD(PhotoshopResources) FIELD(ImageSourceData) FIELD(HasExifData)

// Plain == for most fields; an overload follows for the marker vector.
template <typename T>
bool same(const T& a, const T& b)
{
    return a == b;
}

// Markers compare by Marker and Data; the four-iterator std::equal also requires equal lengths.
bool same(const std::vector<TJpegMarker>& a, const std::vector<TJpegMarker>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TJpegMarker& x, const TJpegMarker& y) { return x.Marker == y.Marker && x.Data == y.Data; });
}

void expectSameParams(const TImageParams& actual, const TImageParams& expected)
{
// Expands to one EXPECT per listed field, with the field's name as the message.
#define PAGIMO_EXPECT_SAME(name) EXPECT_TRUE(same(actual.name, expected.name)) << #name;
    PAGIMO_KEPT_IMAGE_PARAMS(PAGIMO_EXPECT_SAME)
#undef PAGIMO_EXPECT_SAME
}

// No field at its default, and each page's own values, so that a field the manifest drops or
// takes from another page shows.
TImageParams everyFieldSet(std::int32_t n)
{
    TImageParams p;
    // Every value is offset by n, so a field taken from another page also fails.
    p.Width = 2480 + n;
    p.Height = 3508 + n;
    p.OriginalWidth = 2500 + n;
    p.OriginalHeight = 3600 + n;
    p.BitsPerSample = 16 + n;
    p.SamplesPerPixel = 4 + n;
    p.DpiX = 600 + n;
    p.DpiY = 1200 + n;
    p.ColorMap = {0x00112233u + static_cast<std::uint32_t>(n), 0x00FFEEDDu, 0xFFFFFFFFu};
    p.ColorMapCount = 3 + n;
    p.TiffCompressionMode = static_cast<std::uint8_t>(TiffCompressG4 + n);
    // Here n is subtracted, still leaving pages 0 to 2 away from the default, as the test below
    // checks.
    p.TiffPhotometric = static_cast<std::uint8_t>(TiffPhotoCIELab - n);
    p.TiffJpegQuality = 55 + n;
    p.TiffJpegColorSpace = static_cast<std::uint8_t>(JpegCMYK + n);
    p.TiffDeflateLevel = 9 - n;
    p.TiffStripCount = 17 + n;
    p.TiffFillOrder = 2 + n;
    p.TiffSubfileType = 1 + n;
    // A negative position checks that signed values keep their sign.
    p.TiffXPosition = -40 - n;
    p.TiffYPosition = 40 + n;
    p.TiffDocumentName = "Contrat n° " + std::to_string(n);
    p.TiffImageDescription = "Scanned\nwith \"quotes\"";
    // An embedded NUL: "a", NUL, "b" and n, so a string has to be stored by its length, not up to
    // a terminator.
    p.TiffPageName = std::string("a\0b", 3) + std::to_string(n);
    p.TiffPageNumber = 4 + n;
    p.TiffPageCount = 9 + n;
    p.TiffInsertIndex = 2 + n;
    p.PdfPaperWidth = 612 + n;
    p.PdfPaperHeight = 1008 + n;
    p.PdfMargin = 36 + n;
    p.PdfCompressionMode = static_cast<std::uint8_t>(PdfCompressJpeg + n);
    p.PdfTitle = "Title " + std::to_string(n);
    p.PdfAuthor = "Author";
    p.PdfSubject = "Subject";
    p.PdfKeywords = "invoice, 2024";
    p.PdfCreator = "Creator";
    p.PdfProducer = "Producer";
    p.JpegQuality = 91 + n;
    p.JpegColorSpace = static_cast<std::uint8_t>(JpegCMYK + n);
    p.JpegDctMethod = static_cast<std::uint8_t>(JpegDctIntegerFast + n);
    p.JpegChromaSubsampling = static_cast<std::uint8_t>(2 + n);
    p.JpegOptimalHuffman = true;
    p.JpegProgressive = true;
    p.JpegSmoothing = 30 + n;
    // Two markers, the second with no data, to cover an empty vector.
    p.JpegMarkers = {{0xE1, {1, 2, 3, static_cast<std::uint8_t>(n)}}, {0xFE, {}}};
    p.IptcData = {0x1C, 0x02, static_cast<std::uint8_t>(n)};
    p.XmpPacket = "<x:xmpmeta/>";
    p.WangAnnotations = {9, 8, 7};
    p.ImageAnnotations = {6};
    p.IccProfile = std::vector<std::uint8_t>(5, static_cast<std::uint8_t>(n));
    p.PhotoshopResources = {'8', 'B', 'I', 'M'};
    p.ImageSourceData = {0, 0, 0};
    p.HasExifData = true;
    return p;
}

TManifest sampleManifest()
{
    TManifest manifest;
    manifest.Info.Kind = TSessionKind::Automatic;
    manifest.Info.Started = {2024, 3, 15, 14, 30, 12, 123};
    manifest.Info.Directory = "/home/anne/Numérisations";
    manifest.Info.Output = TSessionOutput::Tiff;
    const TPixelFormat formats[] = {pf24RGB, pf1g, pf8p};
    for (std::int32_t n = 0; n < 3; ++n) {
        TManifestPage page;
        page.File = "page-" + std::to_string(n) + ".pgp";
        page.Width = 2550 - n;
        page.Height = 3300 + n;
        page.Format = formats[n];
        page.Params = everyFieldSet(n);
        // Page 1 gets an empty caption, to cover empty strings.
        page.Caption = n == 1 ? "" : "Reçu " + std::to_string(n);
        manifest.Pages.push_back(page);
    }
    return manifest;
}

// The sample with two of its pages set aside as well, from the middle and the end.
TManifest sampleWithBin()
{
    TManifest manifest = sampleManifest();
    for (std::int32_t n : {1, 2}) {
        TManifestBinnedPage binned;
        // Places 2 and 4, each page's own.
        binned.StoodAt = n * 2;
        binned.Page = manifest.Pages[static_cast<std::size_t>(n)];
        // Set-aside pages get file names of their own (page-11.pgp and page-12.pgp), distinct from
        // the pages in the list.
        binned.Page.File = "page-" + std::to_string(n + 10) + ".pgp";
        manifest.Binned.push_back(binned);
    }
    return manifest;
}

void expectSamePage(const TManifestPage& a, const TManifestPage& e)
{
    EXPECT_EQ(a.File, e.File);
    EXPECT_EQ(a.Width, e.Width);
    EXPECT_EQ(a.Height, e.Height);
    EXPECT_EQ(a.Format, e.Format);
    EXPECT_EQ(a.Caption, e.Caption);
    expectSameParams(a.Params, e.Params);
}

void expectSameManifest(const TManifest& actual, const TManifest& expected)
{
    EXPECT_EQ(actual.Info, expected.Info);
    ASSERT_EQ(actual.Pages.size(), expected.Pages.size());
    for (std::size_t i = 0; i < expected.Pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        expectSamePage(actual.Pages[i], expected.Pages[i]);
    }
    ASSERT_EQ(actual.Binned.size(), expected.Binned.size());
    for (std::size_t i = 0; i < expected.Binned.size(); ++i) {
        SCOPED_TRACE("set-aside page " + std::to_string(i));
        EXPECT_EQ(actual.Binned[i].StoodAt, expected.Binned[i].StoodAt);
        expectSamePage(actual.Binned[i].Page, expected.Binned[i].Page);
    }
}

TManifest decode(const std::vector<std::uint8_t>& bytes)
{
    return DecodeManifest(bytes.data(), bytes.size());
}

// If a field equalled its default, a decoder that dropped it would still pass the round trip; this
// guards against that.
TEST(SessionManifest, TheSampleSetsEveryFieldApartFromItsDefault)
{
    const TImageParams defaults;
    for (std::int32_t n = 0; n < 3; ++n) {
        const TImageParams p = everyFieldSet(n);
#define PAGIMO_EXPECT_SET(name) EXPECT_FALSE(same(p.name, defaults.name)) << #name << " of page " << n;
        PAGIMO_KEPT_IMAGE_PARAMS(PAGIMO_EXPECT_SET)
#undef PAGIMO_EXPECT_SET
    }
    const TManifest sample = sampleManifest();
    EXPECT_NE(sample.Info.Kind, TSessionInfo().Kind);
    EXPECT_NE(sample.Info.Output, TSessionInfo().Output);
}

TEST(SessionManifest, EveryFieldOfEveryPageReadsBack)
{
    // Both without and with set-aside pages.
    for (const TManifest& manifest : {sampleManifest(), sampleWithBin()})
        expectSameManifest(decode(EncodeManifest(manifest)), manifest);
}

TEST(SessionManifest, ASessionWithoutPagesReadsBack)
{
    TManifest manifest;
    // Only Started is set; everything else stays at its default and there are no pages.
    manifest.Info.Started = {2023, 12, 31, 23, 59, 59, 999};
    expectSameManifest(decode(EncodeManifest(manifest)), manifest);
}

// The stored fuzz inputs, as this version wrote them: sessions of this format must read back
// as long as they may be reopened.
struct StoredManifest {
    const char* Name;
    TManifest (*Make)();
};
// Name is the file's name in the fuzz corpus folder; Make builds the manifest those bytes must
// decode to.
const StoredManifest kStoredManifests[] = {{"every_field", sampleManifest}, {"no_pages", [] { return TManifest(); }}};

TEST(SessionManifest, ManifestsOfTheFirstFormatStillRead)
{
    for (const StoredManifest& stored : kStoredManifests) {
        SCOPED_TRACE(stored.Name);
        // Bytes kept in the source tree must decode to what the functions build now.
        const std::string bytes =
            pagimo::testing::readFile(testing::sourceTreeFile("fuzz/corpus/session_manifest/") + stored.Name);
        expectSameManifest(DecodeManifest(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                           stored.Make());
    }
}

// The bytes' last four are a CRC of all before them.
std::vector<std::uint8_t> withCheckValue(std::vector<std::uint8_t> bytes)
{
    // Callers pass at least four bytes, the place the check value takes.
    const std::size_t checked = bytes.size() - 4;
    // zlib's CRC-32 of everything but the last four bytes, stored low byte first.
    const auto crc = static_cast<std::uint32_t>(crc32_z(crc32_z(0, Z_NULL, 0), bytes.data(), checked));
    for (std::size_t i = 0; i < 4; ++i) bytes[checked + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return bytes;
}

void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    // Low byte first, the order the constants below assume.
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Passes only if decode throws platform::Error with reason in its message; ADD_FAILURE lets the
// caller's loop go on to the next case.
void expectRefused(const std::vector<std::uint8_t>& bytes, const std::string& reason)
{
    try {
        decode(bytes);
        ADD_FAILURE() << "no error; expected one that says \"" << reason << "\"";
    } catch (const platform::Error& error) {
        EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
}

// An interactive session with no directory and two pages of short names, so that the fields
// are where the constants below say.
TManifest plainManifest()
{
    // Two pages with fixed sizes, two-letter names and an empty caption, so the offsets below are
    // known; ColorMap {1, 2} puts a count of 2 where the test checks.
    TManifest manifest;
    for (const char* name : {"p1", "p2"}) {
        TManifestPage page;
        page.File = name;
        page.Width = 10;
        page.Height = 20;
        page.Format = pf8g;
        page.Params.ColorMap = {1, 2};
        manifest.Pages.push_back(page);
    }
    return manifest;
}
// Bytes 0 to 7 are the magic, so the version's four bytes start at 8 and the session kind sits at
// 12.
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kKindAt = 12;
// 12 + 1 kind byte + seven 4-byte fields of Started + a 4-byte length of the empty directory + 1
// output byte = 46.
constexpr std::size_t kPageCountAt = kKindAt + 1 + 7 * 4 + 4 + 1;  // kind, started, directory, output
// The page count's four bytes put the first page at 50.
constexpr std::size_t kFileNameAt = kPageCountAt + 4;
// 50 + 4 + the two bytes of "p1" + 4 + 4 + 1 + 4, then eight 4-byte fields Width to DpiY, gives
// 101.
constexpr std::size_t kColorMapCountAt = kFileNameAt + 4 + 2 + 4 + 4 + 1 + 4 + 8 * 4;  // to DpiY

struct BadInput {
    const char* Name;
    std::function<void(std::vector<std::uint8_t>&)> Damage;
    bool FixCheckValue;  // make the damage pass the CRC, to reach the check behind it
    const char* Reason;
};

TEST(SessionManifest, BadInputsAreRefusedWithTheirReason)
{
    using Bytes = std::vector<std::uint8_t>;
    // Under 16 bytes a file is cut short; a longer cut is caught by the check value unless that is
    // rewritten. Version 7 is reported even with a stale check value, so the version is read
    // before the CRC. Format 1 has no set-aside count, so the count written here is left over, and
    // the last nine bytes are HasExifData, the set-aside count and the CRC.
    const std::vector<BadInput> inputs = {
        {"empty", [](Bytes& b) { b.clear(); }, false, "is empty"},
        {"cut in the magic", [](Bytes& b) { b.resize(5); }, false, "is cut short"},
        {"cut in the version", [](Bytes& b) { b.resize(10); }, false, "is cut short"},
        {"cut in the check value", [](Bytes& b) { b.resize(14); }, false, "is cut short"},
        {"cut in the pages", [](Bytes& b) { b.resize(b.size() / 2); }, false, "is damaged"},
        {"last byte gone", [](Bytes& b) { b.pop_back(); }, false, "is damaged"},
        {"one byte flipped", [](Bytes& b) { b[b.size() / 2] ^= 0x04; }, false,
         "is damaged (its check value does not match)"},
        {"check value flipped", [](Bytes& b) { b.back() ^= 0x80; }, false, "is damaged (its check value does not match)"},
        {"newer version", [](Bytes& b) { putU32(b, kVersionAt, 3); }, true,
         "was written by a newer version of Pagimo (format 3)"},
        {"newer version, its own check value", [](Bytes& b) { putU32(b, kVersionAt, 7); }, false,
         "was written by a newer version of Pagimo (format 7)"},
        {"version 0", [](Bytes& b) { putU32(b, kVersionAt, 0); }, true, "is damaged"},
        {"bad magic", [](Bytes& b) { b[2] = 'X'; }, true, "The file is not a page list"},
        {"another kind of file", [](Bytes& b) { b.assign({'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n', 0, 0, 0, 0, 0, 0, 0}); },
         false, "The file is not a page list"},
        {"more pages than bytes", [](Bytes& b) { putU32(b, kPageCountAt, 3); }, true, "is cut short"},
        {"absurd page count", [](Bytes& b) { putU32(b, kPageCountAt, 0xFFFFFFFF); }, true, "is cut short"},
        {"file name longer than the bytes", [](Bytes& b) { putU32(b, kFileNameAt, 0xFFFFFFF0); }, true, "is cut short"},
        {"colour map longer than the bytes", [](Bytes& b) { putU32(b, kColorMapCountAt, 0x40000000); }, true,
         "is cut short"},
        {"unknown session kind", [](Bytes& b) { b[kKindAt] = 2; }, true, "gives an unknown kind of session (2)"},
        {"unknown output", [](Bytes& b) { b[kPageCountAt - 1] = 9; }, true, "gives an unknown kind of document (9)"},
        {"a yes-or-no of 2", [](Bytes& b) { b[b.size() - 9] = 2; }, true, "a yes-or-no field holds 2"},  // HasExifData
        {"more set-aside pages than bytes", [](Bytes& b) { putU32(b, b.size() - 8, 1); }, true, "is cut short"},
        {"the first format with a set-aside count", [](Bytes& b) { putU32(b, kVersionAt, 1); }, true,
         "goes on after its last page"},
        {"a trailing byte", [](Bytes& b) { b.insert(b.end() - 4, 0); }, true, "goes on after its last page"},
    };
    const Bytes good = EncodeManifest(plainManifest());
    ASSERT_NO_THROW(decode(good));
    // Confirms the offsets: the byte at kColorMapCountAt holds the 2 that plainManifest's ColorMap
    // gives.
    ASSERT_EQ(good[kColorMapCountAt], 2);
    for (const BadInput& input : inputs) {
        SCOPED_TRACE(input.Name);
        Bytes bytes = good;
        input.Damage(bytes);
        // Each case damages its own copy of the good bytes.
        expectRefused(input.FixCheckValue ? withCheckValue(bytes) : bytes, input.Reason);
    }
}

// Any content length from 16 bytes up, with a matching check value, must be reported as cut short
// rather than read past its end.
TEST(SessionManifest, ContentCutAnywhereIsCutShort)
{
    const std::vector<std::uint8_t> good = EncodeManifest(sampleWithBin());
    for (std::size_t size = 16; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        // Keeps size minus four bytes of content; resizing then adds four zero bytes that
        // withCheckValue fills. At 16, the 12 kept are the magic and version.
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size) - 4);
        cut.resize(size);  // room for a check value that matches
        expectRefused(withCheckValue(cut), "is cut short");
    }
}

struct BadPage {
    const char* Name;
    std::function<void(TManifestPage&)> Change;
    const char* Reason;
};

// A page the decoder cannot accept is refused in the list and again among the set-aside pages,
// where the message names it as such.
TEST(SessionManifest, PagesThatCannotBeAreRefused)
{
    const std::vector<BadPage> pages = {
        {"file in the folder above", [](TManifestPage& p) { p.File = "../x"; }, "a file name that is not a plain name"},
        {"file in a subfolder", [](TManifestPage& p) { p.File = "a/b"; }, "a file name that is not a plain name"},
        {"absolute file", [](TManifestPage& p) { p.File = "/etc/passwd"; }, "a file name that is not a plain name"},
        {"no file name", [](TManifestPage& p) { p.File = ""; }, "a file name that is not a plain name"},
        {"the folder itself", [](TManifestPage& p) { p.File = "."; }, "a file name that is not a plain name"},
        {"the folder above", [](TManifestPage& p) { p.File = ".."; }, "a file name that is not a plain name"},
        {"a NUL in the name", [](TManifestPage& p) { p.File = std::string("p\0x", 3); },
         "a file name that is not a plain name"},
        {"width 0", [](TManifestPage& p) { p.Width = 0; }, "gives page 2 an impossible size, 0 x 20 pixels"},
        {"negative height", [](TManifestPage& p) { p.Height = -20; }, "an impossible size, 10 x -20 pixels"},
        {"wider than a bitmap", [](TManifestPage& p) { p.Width = kMaxBitmapSide + 1; }, "an impossible size"},
        {"format 99", [](TManifestPage& p) { p.Format = static_cast<TPixelFormat>(99); },
         "gives page 2 an unknown pixel format, 99"},
        {"no format", [](TManifestPage& p) { p.Format = pfNone; }, "an unknown pixel format, 0"},
    };
    for (const BadPage& page : pages) {
        SCOPED_TRACE(page.Name);
        TManifest manifest = plainManifest();
        // Pages count from one in messages, so index 1 is "page 2".
        page.Change(manifest.Pages[1]);
        expectRefused(EncodeManifest(manifest), page.Reason);
        // The same page set aside, named as such.
        manifest = plainManifest();
        // Both pages are set aside, at places 0 and 1, and the second one is damaged.
        manifest.Binned.push_back({0, manifest.Pages[0]});
        manifest.Binned.push_back({1, manifest.Pages[1]});
        page.Change(manifest.Binned[1].Page);
        std::string reason = page.Reason;
        // "page 2" is six characters; reasons without it are left as they are.
        if (const std::size_t at = reason.find("page 2"); at != std::string::npos) reason.replace(at, 6, "set-aside page 2");
        expectRefused(EncodeManifest(manifest), reason);
    }
}

TEST(SessionManifest, ASetAsidePageWithANegativePlaceIsRefused)
{
    TManifest manifest = plainManifest();
    manifest.Binned.push_back({-1, manifest.Pages[0]});
    // The place is counted from one in the message, like pages.
    expectRefused(EncodeManifest(manifest), "gives set-aside page 1 a negative place, -1");
}

TEST(SessionManifest, FileNamesThatLookOddButArePlainAreKept)
{
    TManifest manifest = plainManifest();
    // "..." and a name starting with a dot are plain names; only "." and ".." are refused.
    manifest.Pages[0].File = "...";
    manifest.Pages[1].File = ".page 2 (copie).pgp";
    expectSameManifest(decode(EncodeManifest(manifest)), manifest);
}

}  // namespace
}  // namespace pagimo::imaging
