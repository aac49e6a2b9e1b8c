// Memory, native and file transfers of whole batches, against the scripted source manager.

#include "scripted_dsm_fixture.h"

#include "imaging/page_strip_io.h"
#include "twain/acquire.h"
#include "twain/global_settings.h"
#include "twain/twain_params.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pagimo::twain::testing {
namespace {

using imaging::TPageBitmap;

// The values y·7 + x·3 wrap at 256, so neighbouring rows and columns differ; for example, (1234,
// 5) gives 8653, stored as 205.
std::uint8_t shade(std::int32_t y, std::int32_t x)
{
    return static_cast<std::uint8_t>(y * 7 + x * 3);
}

// Alternates 0 and 1 along both rows and columns.
std::uint8_t checker(std::int32_t y, std::int32_t x)
{
    return static_cast<std::uint8_t>((x + y) & 1);
}

// A 24-bit strip pixel (x, y) sent as R, G, B = v, v + 1, v + 2 is stored B, G, R.
void expectColourPixel(const TPageBitmap& page, std::int32_t y, std::int32_t x, std::uint8_t v)
{
    // The additions wrap as in the sender: for v = 254, p[0] is expected to hold 0.
    const std::uint8_t* p = page.Scanline(y) + 3 * x;
    EXPECT_EQ(p[0], static_cast<std::uint8_t>(v + 2)) << "row " << y << " column " << x;
    EXPECT_EQ(p[1], static_cast<std::uint8_t>(v + 1)) << "row " << y << " column " << x;
    EXPECT_EQ(p[2], v) << "row " << y << " column " << x;
}

bool whiteBit(const TPageBitmap& page, std::int32_t y, std::int32_t x)
{
    // Bit x of the row counts from the most significant bit of byte x / 8, and the tests read a
    // set bit as white.
    return (page.Scanline(y)[x / 8] & (0x80u >> (x % 8))) != 0;
}

class TwainTransferTest : public ScriptedDsmTest {
protected:
    void SetUp() override
    {
        ScriptedDsmTest::SetUp();
        dsm().Sources = {"Scripted Scanner"};
        addStandardCapabilities(dsm());
    }

    void withoutMemoryTransfer()
    {
        // A one-item enumeration offering only native transfer, with current index 0.
        dsm().Capabilities[ICAP_XFERMECH] = {TWON_ENUMERATION, enumeration(TWTY_UINT16, {TWSX_NATIVE}, 0)};
    }

    bool acquire()
    {
        // m_progress is not cleared here, so in a test that acquires more than once it collects
        // the values of every run.
        m_io.OnProgress = [this](void*, int percent) { m_progress.push_back(percent); };
        return m_acquisition.Acquire(false);
    }

    imaging::TPageList& pages() { return m_io.Pages(); }
    std::shared_ptr<const TPageBitmap> page(int i) { return pages().PageBitmap(i); }

    imaging::TPageStripIO m_io;
    TStripAcquisition m_acquisition{m_io};
    std::vector<int> m_progress;
};

TEST_F(TwainTransferTest, StripsFromAnOffsetLandAtRowZeroWithEachProgressValueOnce)
{
    // 3300 rows arrive as 33 strips of 100 rows.
    dsm().Pages.push_back(stripPage(8, 3300, 24, 100, shade, 600));
    ASSERT_TRUE(acquire());
    ASSERT_EQ(pages().PageCount(), 1);
    const auto bitmap = page(0);
    ASSERT_EQ(bitmap->Width(), 8);
    ASSERT_EQ(bitmap->Height(), 3300);
    ASSERT_EQ(bitmap->PixelFormat(), imaging::pf24RGB);
    // Rows 99 and 100 lie on either side of the first strip boundary, and 3299 is the last row.
    for (std::int32_t y : {0, 1, 99, 100, 1234, 3299})
        for (std::int32_t x = 0; x < 8; ++x)
            expectColourPixel(*bitmap, y, x, shade(y, x));
    std::vector<int> expected;
    for (int strip = 1; strip < 33; ++strip)
        expected.push_back(strip * 100 * 100 / 3300);
    expected.push_back(100);
    EXPECT_EQ(m_progress, expected);
    EXPECT_EQ(expected.front(), 3);
    EXPECT_EQ(expected[1], 6);
    const imaging::TImageParams& params = pages().PageParams(0);
    EXPECT_EQ(params.Width, 8);
    EXPECT_EQ(params.Height, 3300);
    EXPECT_EQ(params.BitsPerSample, 8);
    EXPECT_EQ(params.SamplesPerPixel, 3);
    EXPECT_EQ(params.DpiX, 300);
    EXPECT_EQ(params.DpiY, 300);
}

TEST_F(TwainTransferTest, UnknownPageLengthTakesTheFinalSizeAndKeepsTheRowsSent)
{
    scripted::Page unknown = stripPage(12, 250, 24, 100, shade);
    // ImageLength −1 marks the length unknown; the final info reports 300 rows, while the strips
    // deliver only 250.
    unknown.Info.ImageLength = -1;
    unknown.HasFinalInfo = true;
    unknown.FinalInfo = imageInfo(12, 300, 24);
    dsm().Pages.push_back(unknown);
    ASSERT_TRUE(acquire());
    ASSERT_EQ(pages().PageCount(), 1);
    const auto bitmap = page(0);
    EXPECT_EQ(bitmap->Width(), 12);
    EXPECT_EQ(bitmap->Height(), 250);  // cropped to what was received
    expectColourPixel(*bitmap, 0, 0, shade(0, 0));
    expectColourPixel(*bitmap, 249, 11, shade(249, 11));
    EXPECT_EQ(traceCount("Twain_XferReadyMulti : DelayImageInfo = True"), 1);
    EXPECT_EQ(traceCount("Twain_XferReadyMulti : copy buffer 2"), 1);
    // Image info is asked once before the transfer and once more for the final size.
    EXPECT_EQ(dsm().CallCount(DG_IMAGE, DAT_IMAGEINFO, MSG_GET), 2);
}

TEST_F(TwainTransferTest, UnknownPageLengthThatStaysUnknownDropsThePage)
{
    scripted::Page unknown = stripPage(12, 250, 24, 100, shade);
    unknown.Info.ImageLength = -1;
    dsm().Pages.push_back(unknown);
    // Without final info the page length never becomes known, so no page is kept and Acquire
    // answers false; the busy flag must still be cleared.
    EXPECT_FALSE(acquire());
    EXPECT_EQ(pages().PageCount(), 0);
    EXPECT_FALSE(GlobalSettings().AcquisitionBusy);
}

TEST_F(TwainTransferTest, CompressedPageSwitchesToNativeFromThatPageOn)
{
    scripted::Page compressed = stripPage(6, 5, 24, 5, shade);
    // The compressed first page moves both pages to native transfer; the counts below show no
    // memory transfer at all.
    compressed.Info.Compression = TWCP_PACKBITS;
    compressed.Dib = packedDib(6, 5, 24, shade);
    scripted::Page plain = stripPage(7, 4, 24, 4, shade);
    plain.Dib = packedDib(7, 4, 24, shade);
    dsm().Pages = {compressed, plain};
    ASSERT_TRUE(acquire());
    ASSERT_EQ(pages().PageCount(), 2);
    EXPECT_EQ(dsm().CallCount(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET), 2);
    EXPECT_EQ(dsm().CallCount(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET), 0);
    // The DIB's blue, green, red bytes are v, v + 1, v + 2.
    const auto first = page(0);
    ASSERT_EQ(first->Width(), 6);
    for (std::int32_t y = 0; y < 5; ++y) {
        // 3 * 2 is column 2 in a 24-bit row; byte 0 must hold the DIB's blue byte v and byte 2 its
        // red byte v + 2.
        const std::uint8_t* p = first->Scanline(y) + 3 * 2;
        EXPECT_EQ(p[0], shade(y, 2));
        EXPECT_EQ(p[2], static_cast<std::uint8_t>(shade(y, 2) + 2));
    }
    EXPECT_EQ(page(1)->Width(), 7);
}

TEST_F(TwainTransferTest, SourceWithoutMemoryTransferIsUsedNatively)
{
    withoutMemoryTransfer();
    scripted::Page bilevel;
    bilevel.Info = imageInfo(10, 3, 1);
    // Palette entry 0 is white: a clear DIB bit is a white page bit.
    bilevel.Dib = packedDib(10, 3, 1, checker, {0x00FFFFFFu, 0x00000000u});
    dsm().Pages.push_back(bilevel);
    ASSERT_TRUE(acquire());
    // With native the only mechanism offered, ICAP_XFERMECH is never set.
    for (const scripted::CapabilitySet& set : dsm().CapabilitySets)
        EXPECT_NE(set.Cap, ICAP_XFERMECH);
    ASSERT_EQ(pages().PageCount(), 1);
    const auto bitmap = page(0);
    ASSERT_EQ(bitmap->PixelFormat(), imaging::pf1g);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(whiteBit(*bitmap, y, x), checker(y, x) == 0) << y << "," << x;
    EXPECT_EQ(pages().PageParams(0).BitsPerSample, 1);
    EXPECT_EQ(pages().PageParams(0).SamplesPerPixel, 1);
}

TEST_F(TwainTransferTest, StripWiderThanThePageIsClippedAndOneBelowItCopiesNothing)
{
    scripted::Page page;
    page.Info = imageInfo(10, 4, 24);
    scripted::Page wide = stripPage(16, 4, 24, 4, shade);
    scripted::Strip strip = wide.Strips[0];
    // SUCCESS asks for another strip; the strip below the page ends the transfer with XFERDONE.
    strip.ReturnCode = TWRC_SUCCESS;
    scripted::Strip below = strip;
    // Row 100 lies far below the 4-row page, so this strip copies no pixels, yet the acquisition
    // still succeeds.
    below.YOffset = 100;
    below.ReturnCode = TWRC_XFERDONE;
    page.Strips = {strip, below};
    dsm().Pages.push_back(page);
    ASSERT_TRUE(acquire());
    const auto bitmap = this->page(0);
    // The 16-column strip is clipped to the page's 10 columns, and every pixel of those columns
    // must still match the pattern.
    ASSERT_EQ(bitmap->Width(), 10);
    ASSERT_EQ(bitmap->Height(), 4);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 10; ++x)
            expectColourPixel(*bitmap, y, x, shade(y, x));
}

TEST_F(TwainTransferTest, FeederTroubleOnTheThirdPageKeepsTwoPages)
{
    // Each condition is given on the second of three 10-row strips of the third page.
    for (TW_UINT16 condition : {TWCC_PAPERJAM, TWCC_PAPERDOUBLEFEED, TWCC_NOMEDIA}) {
        SCOPED_TRACE(condition);
        dsm().Pages.clear();
        dsm().Calls.clear();
        // Pages, calls and stored pages are reset each iteration, while the trace log is not;
        // hence the check for 3 after the loop.
        pages().Clear();
        for (std::int32_t width : {8, 9, 10})
            dsm().Pages.push_back(stripPage(width, 30, 24, 10, shade));
        dsm().Pages[2].Strips[1].ReturnCode = TWRC_FAILURE;
        dsm().Pages[2].Strips[1].ConditionCode = condition;
        EXPECT_TRUE(acquire());
        ASSERT_EQ(pages().PageCount(), 2);
        EXPECT_EQ(page(0)->Width(), 8);
        EXPECT_EQ(page(1)->Width(), 9);
        EXPECT_FALSE(m_acquisition.AcquireParams().Aborting);
        // ENDXFER is sent for all three pages, the failed one included, and the source is closed
        // as often as it was opened.
        EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER), 3);
        EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS), dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS));
    }
    EXPECT_EQ(traceCount("Twain_XferReadyMulti : cancelling"), 3);
}

TEST_F(TwainTransferTest, FailedStripEndsTheBatchAndRaisesTheAbortFlag)
{
    for (std::int32_t width : {8, 9, 10})
        dsm().Pages.push_back(stripPage(width, 30, 24, 10, shade));
    // TWCC_BUMMER on the second page's first strip, unlike the feeder conditions above, raises
    // Aborting and resets the remaining transfers.
    dsm().Pages[1].Strips[0].ReturnCode = TWRC_FAILURE;
    dsm().Pages[1].Strips[0].ConditionCode = TWCC_BUMMER;
    EXPECT_TRUE(acquire());
    ASSERT_EQ(pages().PageCount(), 1);
    EXPECT_TRUE(m_acquisition.AcquireParams().Aborting);
    EXPECT_EQ(traceCount("Twain_XferReadyMulti, ending : Aborting = true!"), 1);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET), 1);
    // Progress still ends at 100 even though the batch is cut short.
    EXPECT_EQ(m_progress.back(), 100);
}

TEST_F(TwainTransferTest, SourceKeepingWhiteAsZeroIsInverted)
{
    for (TW_UINT32 flavour : {TW_UINT32{TWPF_VANILLA}, TW_UINT32{TWPF_CHOCOLATE}}) {
        SCOPED_TRACE(flavour);
        dsm().Pages = {stripPage(13, 6, 1, 3, checker)};
        // Under chocolate a set strip bit must read white; under vanilla it must read black, which
        // the XOR below expresses.
        dsm().Capabilities[ICAP_PIXELFLAVOR] = {TWON_ONEVALUE, oneValue(TWTY_UINT16, flavour), -1, true};
        pages().Clear();
        ASSERT_TRUE(acquire());
        const auto bitmap = page(0);
        ASSERT_EQ(bitmap->PixelFormat(), imaging::pf1g);
        for (std::int32_t y = 0; y < 6; ++y)
            for (std::int32_t x = 0; x < 13; ++x)
                EXPECT_EQ(whiteBit(*bitmap, y, x), (checker(y, x) == 1) != (flavour == TWPF_VANILLA));
    }
}

TEST_F(TwainTransferTest, RefusedBufferIsReplacedOnceByThePreferredSize)
{
    // Each strip accepts at most 4096 bytes, so the first 1048576-byte buffer is refused and 4096
    // is tried once, then used for the second strip as well.
    dsm().PreferredBufferSize = 4096;
    scripted::Page refused = stripPage(8, 20, 24, 10, shade);
    for (scripted::Strip& strip : refused.Strips)
        strip.MaximumBuffer = 4096;
    dsm().Pages = {refused};
    ASSERT_TRUE(acquire());
    EXPECT_EQ(dsm().BufferSizesSeen, (std::vector<TW_UINT32>{1048576, 4096, 4096}));
    EXPECT_EQ(traceCount("Twain_XferReadyMulti : try to realloc"), 1);

    // A source that refuses even its own preferred size: one re-allocation, then failure.
    dsm().BufferSizesSeen.clear();
    dsm().Pages = {refused};
    // 1000 is below even the preferred 4096, so after the one re-allocation the transfer fails and
    // no third size is offered.
    dsm().Pages[0].Strips[0].MaximumBuffer = 1000;
    pages().Clear();
    EXPECT_FALSE(acquire());
    EXPECT_EQ(dsm().BufferSizesSeen, (std::vector<TW_UINT32>{1048576, 4096}));
    EXPECT_EQ(pages().PageCount(), 0);
}

TEST_F(TwainTransferTest, BufferDescribedAsHandleOrPointer)
{
    for (bool asPointer : {true, false}) {
        SCOPED_TRACE(asPointer);
        dsm().Pages = {stripPage(5, 4, 24, 2, shade)};
        dsm().BufferFlagsSeen.clear();
        m_acquisition.TwainParams().TransferMemoryAsPointer = asPointer;
        pages().Clear();
        ASSERT_TRUE(acquire());
        ASSERT_FALSE(dsm().BufferFlagsSeen.empty());
        // The first buffer's flags are always TWMF_APPOWNS plus the pointer or handle flag chosen
        // by TransferMemoryAsPointer.
        EXPECT_EQ(dsm().BufferFlagsSeen[0], TWMF_APPOWNS | (asPointer ? TWMF_POINTER : TWMF_HANDLE));
        expectColourPixel(*page(0), 3, 4, shade(3, 4));
    }
}

TEST_F(TwainTransferTest, FileTransferLoadsTheTemporaryBitmapAndDeletesIt)
{
    m_acquisition.TwainParams().MinimalNegotiation = true;
    scripted::Page file;
    file.Info = imageInfo(4, 3, 24);
    std::vector<std::uint8_t> dib = packedDib(4, 3, 24, shade);
    // 4 × 3 pixels at 24 bits give 12-byte rows and 36 bytes, plus the 40-byte header: 76 bytes of
    // DIB and 90 in the file.
    const std::uint32_t fileSize = static_cast<std::uint32_t>(14 + dib.size());
    // A 14-byte BMP file header: "BM", the size in little-endian order (only the low two bytes are
    // set, which covers sizes under 65536), four reserved zero bytes, then a pixel offset of 14 +
    // 40 that points just past the 40-byte info header.
    file.FileBytes = {'B', 'M', static_cast<std::uint8_t>(fileSize), static_cast<std::uint8_t>(fileSize >> 8), 0, 0,
                      0, 0, 0, 0, 14 + 40, 0, 0, 0};
    file.FileBytes.insert(file.FileBytes.end(), dib.begin(), dib.end());
    dsm().Pages = {file};
    ASSERT_TRUE(acquire());
    ASSERT_EQ(dsm().FileNamesSet.size(), 1u);
    const std::string name = dsm().FileNamesSet[0];
    EXPECT_EQ(name.substr(name.size() - 4), ".bmp");
    // The temporary file must already be deleted once Acquire returns.
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(dsm().FileFormatsSet[0], TWFF_BMP);
    EXPECT_TRUE(dsm().CapabilitySets.empty());  // minimal negotiation sends nothing
    ASSERT_EQ(pages().PageCount(), 1);
    const auto bitmap = page(0);
    ASSERT_EQ(bitmap->Width(), 4);
    ASSERT_EQ(bitmap->Height(), 3);
    // The first byte of column 1 in row 2 is expected to hold shade(2, 1), the DIB's blue byte.
    EXPECT_EQ(bitmap->Scanline(2)[3 * 1], shade(2, 1));
}

TEST_F(TwainTransferTest, UnreadableTransferFileDropsThePageAndIsDeleted)
{
    m_acquisition.TwainParams().MinimalNegotiation = true;
    scripted::Page file;
    file.Info = imageInfo(4, 3, 24);
    file.FileBytes = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    dsm().Pages = {file};
    EXPECT_FALSE(acquire());
    ASSERT_EQ(dsm().FileNamesSet.size(), 1u);
    // Even when the file cannot be read, it is deleted, and no page is kept.
    EXPECT_FALSE(std::filesystem::exists(dsm().FileNamesSet[0]));
    EXPECT_EQ(pages().PageCount(), 0);
}

TEST_F(TwainTransferTest, NativeAndFileAnswersOtherThanDoneEndTheBatch)
{
    struct Case {
        bool file;
        TW_UINT16 secondPage;
    };
    for (const Case& c : {Case{false, TWRC_FAILURE}, Case{false, TWRC_CANCEL}, Case{true, TWRC_FAILURE},
                          Case{true, TWRC_CANCEL}}) {
        SCOPED_TRACE(std::to_string(c.file) + " " + std::to_string(c.secondPage));
        withoutMemoryTransfer();
        m_acquisition.TwainParams().MinimalNegotiation = c.file;
        m_acquisition.TwainParams().FileTransfer = c.file;
        dsm().Pages.clear();
        dsm().Calls.clear();
        pages().Clear();
        for (std::int32_t width : {5, 6, 7}) {
            scripted::Page page;
            // Widths 5, 6 and 7 tell the pages apart; only the first may survive.
            page.Info = imageInfo(width, 2, 24);
            page.Dib = packedDib(width, 2, 24, shade);
            // The size fits in one byte: a 7-pixel, 2-row page has 24-byte rows, so 48 + 40 + 14 =
            // 102.
            page.FileBytes = {'B', 'M', static_cast<std::uint8_t>(14 + page.Dib.size()), 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
            page.FileBytes.insert(page.FileBytes.end(), page.Dib.begin(), page.Dib.end());
            dsm().Pages.push_back(page);
        }
        (c.file ? dsm().Pages[1].FileReturnCode : dsm().Pages[1].NativeReturnCode) = c.secondPage;
        EXPECT_TRUE(acquire());
        ASSERT_EQ(pages().PageCount(), 1);
        EXPECT_EQ(page(0)->Width(), 5);
        // After a cancel ENDXFER goes out for the second page as well, while after a failure it
        // goes out only for the first; in both cases the rest is reset once.
        EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER), c.secondPage == TWRC_CANCEL ? 2 : 1);
        EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET), 1);
        EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS), dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS));
    }
}

// A strip of `columns` pixels from column x0 over `rows` rows from y0, samples as stripPage
// sends them.
scripted::Strip partStrip(std::int32_t y0, std::int32_t rows, std::int32_t x0, std::int32_t columns,
                          int bitsPerPixel, RowPattern pattern)
{
    scripted::Strip strip;
    strip.XOffset = static_cast<TW_UINT32>(x0);
    strip.YOffset = static_cast<TW_UINT32>(y0);
    strip.Columns = static_cast<TW_UINT32>(columns);
    strip.Rows = static_cast<TW_UINT32>(rows);
    // Rows are padded to whole 32-bit words: 13 columns at 24 bits give 312 bits, hence 10 words
    // and 40 bytes, while at 1 bit they give one word and 4 bytes.
    strip.BytesPerRow = ((static_cast<std::uint32_t>(columns) * bitsPerPixel + 31) / 32) * 4;
    // Zero-filled, so a 1-bit pixel whose pattern value is even stays a clear bit.
    strip.Data.assign(std::size_t{strip.BytesPerRow} * strip.Rows, 0);
    for (std::int32_t r = 0; r < rows; ++r) {
        std::uint8_t* row = strip.Data.data() + std::size_t{strip.BytesPerRow} * static_cast<std::size_t>(r);
        for (std::int32_t i = 0; i < columns; ++i) {
            // The pattern takes page coordinates, while the bytes are placed relative to the
            // strip's own first column.
            const std::uint8_t v = pattern(y0 + r, x0 + i);
            // A 1-bit strip keeps only the low bit of the pattern value; a 24-bit strip writes v,
            // v + 1 and v + 2, as stripPage does.
            if (bitsPerPixel == 1) {
                if (v & 1)
                    row[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
            } else {
                for (int s = 0; s < 3; ++s)
                    row[i * 3 + s] = static_cast<std::uint8_t>(v + s);
            }
        }
    }
    return strip;
}

// Rows 0-1 whole, rows 3-4 in columns 3 to 8 only, row 5 whole or never: every pixel no strip
// wrote is white, whether the page is cropped to the received area or kept at its size.
TEST_F(TwainTransferTest, PixelsNoStripWroteAreWhite)
{
    struct Case {
        int bitsPerPixel;
        bool lastRowSent;
        bool crop;
    };
    // Height stays 6 unless the last row is missing and the page is cropped, which gives 5.
    const Case cases[] = {{24, true, true}, {24, false, true}, {24, false, false},
                          {1, true, true},  {1, false, true},  {1, false, false}};
    constexpr std::int32_t kWidth = 13;
    constexpr std::int32_t kLength = 6;
    // Chocolate: a 1-bit strip bit set is white, so the page is stored as sent.
    dsm().Capabilities[ICAP_PIXELFLAVOR] = {TWON_ONEVALUE, oneValue(TWTY_UINT16, TWPF_CHOCOLATE), -1, true};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bitsPerPixel << " bits, last row " << c.lastRowSent << ", crop "
                                          << c.crop);
        // A process-wide setting, restored before the ASSERT below so a failure cannot leave it
        // off for later tests.
        GlobalSettings().CropToReceivedArea = c.crop;
        scripted::Page page;
        page.Info = imageInfo(kWidth, kLength, c.bitsPerPixel);
        page.Strips = {partStrip(0, 2, 0, kWidth, c.bitsPerPixel, shade),
                       partStrip(3, 2, 3, 6, c.bitsPerPixel, shade)};
        if (c.lastRowSent)
            page.Strips.push_back(partStrip(5, 1, 0, kWidth, c.bitsPerPixel, shade));
        // Whichever strip comes last ends the page with XFERDONE.
        page.Strips.back().ReturnCode = TWRC_XFERDONE;
        dsm().Pages = {page};
        pages().Clear();
        const bool acquired = acquire();
        GlobalSettings().CropToReceivedArea = true;
        ASSERT_TRUE(acquired);
        const auto bitmap = this->page(0);
        const std::int32_t expectedLength = c.lastRowSent || !c.crop ? kLength : kLength - 1;
        ASSERT_EQ(bitmap->Width(), kWidth);
        ASSERT_EQ(bitmap->Height(), expectedLength);
        for (std::int32_t y = 0; y < expectedLength; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                // Rows 0 and 1 are sent whole, rows 3 and 4 only in columns 3 to 8, row 5 whole
                // when sent, and row 2 never.
                const bool sent =
                    y < 2 || (y == 5 && c.lastRowSent) || ((y == 3 || y == 4) && x >= 3 && x < 9);
                if (c.bitsPerPixel == 1) {
                    // At 1 bit an unwritten pixel must be white, and a written one is white
                    // exactly when shade is odd, since chocolate stores bits as sent.
                    EXPECT_EQ(whiteBit(*bitmap, y, x), !sent || (shade(y, x) & 1) != 0) << y << "," << x;
                } else if (sent) {
                    expectColourPixel(*bitmap, y, x, shade(y, x));
                } else {
                    const std::uint8_t* p = bitmap->Scanline(y) + 3 * x;
                    // At 24 bits an unwritten pixel must have all three bytes at 0xFF.
                    EXPECT_TRUE(p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) << y << "," << x;
                }
            }
        }
    }
}

}  // namespace
}  // namespace pagimo::twain::testing
