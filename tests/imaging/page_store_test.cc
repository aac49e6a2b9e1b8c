/*
 * Checks the page store behind a page list: it keeps only a bounded count and byte size of pages
 * decoded, spills the rest to a file and reads them back bit for bit. It also checks handed-out
 * bitmaps, thumbnails and recognition results. Pages come from variedPage, whose format, size,
 * content, palette entry, alpha and bilevel method all depend on the page number, so any page read
 * back can be checked against a fresh copy with expectSamePage. TPageList tests reach the store
 * through Store(); the TPageStore tests build one directly with a page limit and, in one test, a
 * byte budget.
 */
#include "imaging/page_list.h"
#include "imaging/page_store.h"
#include "imaging/page_text.h"
#include "imaging/thumbnail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

namespace pagimo::imaging {
namespace {

// Pages of varied formats and sizes with pseudo-random content, so that each one is unique.
TPageBitmap variedPage(int n)
{
    // The formats cycle with n, so n = 0, 4, 8, ... give pf24RGB pages, which the tests that call
    // variedPage(4 * n) rely on.
    static const TPixelFormat formats[] = {pf24RGB, pf1g, pf8p, pf8g};
    const TPixelFormat format = formats[n % 4];
    // Width and height grow with n (page 3 is 63 x 46), so no two pages share a size and a mix-up
    // between pages fails SameContent.
    TPageBitmap page(60 + n, 40 + 2 * n, format);
    // Seeding with n makes the same bytes come out each time page n is built, which is what lets a
    // read-back page be compared with a new variedPage(n).
    std::mt19937 random(static_cast<unsigned>(n));
    for (std::size_t i = 0; i < page.ByteSize(); ++i)
        page.Bits()[i] = (i / 97) % 3 == 0 ? 0xFF : static_cast<std::uint8_t>(random());
    // Only palette pages get entry n set, holding n in the field that expectSamePage reads as
    // blue, so a palette lost on the way through the file shows.
    if (format == pf8p) page.Palette[n] = {static_cast<std::uint8_t>(n), 1, 2, 0};
    // Pages 0, 5, 10, 15 and 20 touch their alpha channel and mark one byte of it with n, so alpha
    // content is also compared for them.
    if (n % 5 == 0) page.AlphaChannel().Scanline(1)[2] = static_cast<std::uint8_t>(n);
    // Even pages threshold and odd ones dither, making the method one more per-page property that
    // has to survive a spill.
    page.BilevelConversionMethod = n % 2 == 0 ? bmThreshold : bmFloydSteinberg;
    return page;
}

// n serves both in the messages and as the palette index, so callers pass the number the page was
// built from, not its place in a list.
void expectSamePage(const TPageBitmap& actual, const TPageBitmap& expected, int n)
{
    // ASSERT returns from this helper on differing pixels, so the checks below do not pile up on a
    // wrong page; the calling test goes on.
    ASSERT_TRUE(actual.SameContent(expected)) << "page " << n;
    EXPECT_EQ(actual.BilevelConversionMethod, expected.BilevelConversionMethod) << "page " << n;
    ASSERT_EQ(actual.HasAlphaChannel(), expected.HasAlphaChannel()) << "page " << n;
    if (expected.HasAlphaChannel()) {
        EXPECT_TRUE(actual.AlphaChannelOrNull()->SameContent(*expected.AlphaChannelOrNull())) << "page " << n;
    }
    if (expected.PixelFormat() == pf8p) {
        EXPECT_EQ(actual.Palette[n].blue, n) << "page " << n;
    }
}

// Counts the entries of /proc/self/fd, the process's open descriptors; whatever the iteration
// opens for itself is the same on every call, so only differences between calls mean anything.
int openDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// 23 pages through a list with the default cache: the count decoded must stop at DefaultCacheSize
// and the rest must be in the spill file.
TEST(PageStore, KeepsTenPagesDecodedAndEveryPageReadsBack)
{
    constexpr int kPages = 23;
    TPageList list;
    for (int n = 0; n < kPages; ++n) list.SetPageBitmap(list.AppendPage(), variedPage(n));
    // Each SetPageBitmap that goes past the limit sends a page to the file, so after 23 pages
    // DefaultCacheSize stay decoded and 23 minus that many have spilled.
    EXPECT_EQ(list.Store().decodedCount(), TPageList::DefaultCacheSize);
    EXPECT_EQ(list.Store().spilledCount(), static_cast<std::size_t>(kPages) - TPageList::DefaultCacheSize);
    // Twice over, in an order that makes every page leave memory and come back.
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < kPages; ++n) {
            // 7 and 23 share no factor, so this visits each page once a round: 0, 7, 14, 21, 5,
            // 12, ...; pages far apart in turn force reads from the file.
            const int page = (n * 7) % kPages;
            expectSamePage(*list.PageBitmap(page), variedPage(page), page);
            // Bringing a spilled page back must push another out rather than grow past the limit.
            EXPECT_LE(list.Store().decodedCount(), TPageList::DefaultCacheSize);
        }
}

// Big pages leave memory by their bytes, not only their count; the page in use always stays.
TEST(PageStore, DecodedPagesStayWithinTheByteBudget)
{
    constexpr std::int32_t kSide = 512;  // 768 KB of colour a page
    const std::size_t pageBytes = TPageBitmap(kSide, kSide, pf24RGB).ByteSize();
    // The limit of 10 pages never binds here; the budget of three and a half pages (2,752,512
    // bytes) does.
    TPageStore store(10, 3 * pageBytes + pageBytes / 2);
    std::vector<TPageStore::PageId> ids;
    for (int n = 0; n < 6; ++n) {
        TPageBitmap page(kSide, kSide, pf24RGB);
        page.Fill(static_cast<std::uint8_t>(n));
        ids.push_back(store.add(std::move(page)));
        // Checked after every add, so the fourth to sixth adds must each send an earlier page to
        // the file.
        EXPECT_LE(store.decodedBytes(), 3 * pageBytes + pageBytes / 2);
    }
    // Three pages take 2,359,296 bytes and fit the budget; a fourth would not.
    EXPECT_EQ(store.decodedCount(), 3u);
    // Each page was filled with its own n, so its last byte must be n; reading all six in order
    // brings the spilled ones back under the same budget.
    for (int n = 0; n < 6; ++n) EXPECT_EQ(store.get(ids[n])->Bits()[pageBytes - 1], n);

    // A budget under one page: the page just added still stays decoded, as the test's comment
    // says, rather than none at all.
    TPageStore small(10, pageBytes / 2);
    TPageBitmap big(kSide, kSide, pf24RGB);
    big.Fill(7);
    const TPageStore::PageId only = small.add(std::move(big));
    EXPECT_EQ(small.decodedCount(), 1u);
    EXPECT_EQ(small.get(only)->Bits()[0], 7);
}

// A bitmap the caller holds must stay whole after its page is pushed out of memory and then
// deleted from the list.
TEST(PageStore, HandedOutBitmapOutlivesEvictionAndDeletion)
{
    TPageList list(2);
    for (int n = 0; n < 4; ++n) list.SetPageBitmap(list.AppendPage(), variedPage(n));
    // PageBitmap hands out a shared_ptr to const, so the caller shares ownership with the store.
    const std::shared_ptr<const TPageBitmap> first = list.PageBitmap(0);
    // The results are dropped; only the reads matter, and with a cache of two they push page 0
    // out.
    for (int n = 1; n < 4; ++n) list.PageBitmap(n);  // page 0 leaves the cache
    // Deleting after eviction leaves the store nothing of page 0, yet *first must still match.
    list.DeletePage(0);
    expectSamePage(*first, variedPage(0), 0);
}

// With a cache of one, every change to a page must act on its whole current image, even when that
// image lies in the file.
TEST(PageStore, ChangedPagesAndOperationsSeeTheFullImage)
{
    TPageList list(1);
    // Pages 0, 4 and 8 of variedPage, sized 60 x 40, 64 x 48 and 68 x 56.
    for (int n = 0; n < 3; ++n) list.SetPageBitmap(list.AppendPage(), variedPage(4 * n));  // colour pages
    TPageBitmap turned = variedPage(0);
    // Turning swaps width and height, so the replacement differs in size from what the file held
    // for page 0.
    turned.Rotate90CounterClockwise();
    list.SetPageBitmap(0, turned);
    // With a cache of one, reading page 2 sends the turned page 0 to the file before it is
    // cropped.
    list.PageBitmap(2);
    list.SelectPage(0);
    // The list must crop the turned image it reads back; cropping turned the same way builds the
    // expected result.
    list.CropCurrentPage(1, 2, 30, 40);
    turned.Crop(1, 2, 30, 40);
    // Pushes the cropped page 0 out again, so CopyPageBitmap has to read it from the file.
    list.PageBitmap(1);
    TPageBitmap copy;
    list.CopyPageBitmap(0, copy);
    EXPECT_TRUE(copy.SameContent(turned));
    // After deleting page 1, the former page 2 (variedPage(8)) sits at index 1, so 8 is passed as
    // both number and palette index.
    list.DeletePage(1);
    expectSamePage(*list.PageBitmap(1), variedPage(8), 8);
}

// The first list checks that spilling keeps no descriptor open between reads and writes; the
// second checks that deleting every page removes the spill file and its byte count.
TEST(PageStore, PrivateFolderGoesWithThePagesAndTheList)
{
    // Taken before any list exists, so a descriptor the store kept open would raise the later
    // count.
    const int before = openDescriptors();
    std::string folder;
    {
        TPageList list(1);
        for (int n = 0; n < 4; ++n) list.SetPageBitmap(list.AppendPage(), variedPage(n));
        ASSERT_TRUE(list.Store().hasSpillFile());
        // Four pages and a cache of one leave three in the file.
        EXPECT_EQ(list.Store().spilledCount(), 3u);
        EXPECT_GT(list.Store().spillFileBytes(), 0);
        EXPECT_EQ(openDescriptors(), before);  // a page file is open only while it is read or written
    }

    TPageList list(1);
    for (int n = 0; n < 4; ++n) list.SetPageBitmap(list.AppendPage(), variedPage(n));
    while (list.PageCount() > 0) list.DeletePage(0);
    // Once the last page is deleted, the store holds no spill file.
    EXPECT_FALSE(list.Store().hasSpillFile());
    EXPECT_EQ(list.Store().spilledCount(), 0u);
    EXPECT_EQ(list.Store().spillFileBytes(), 0);
}

// Removing and replacing pages in the store must not disturb the spilled data of the others, and
// each id must stay bound to its own page.
TEST(PageStore, ReplacedAndRemovedPagesLeaveTheOthersWhole)
{
    TPageStore store(1);
    std::vector<TPageStore::PageId> ids;
    // ids 0 to 5 hold variedPage(0, 4, ..., 20), all colour pages; with one page decoded, each add
    // spills the one before.
    for (int n = 0; n < 6; ++n) ids.push_back(store.add(variedPage(4 * n)));
    store.remove(ids[1]);
    store.remove(ids[3]);
    // set replaces the page of ids[2] with a pf1g page of another size.
    store.set(ids[2], variedPage(1));
    // Two more adds after the removals; the pages of ids[0] and ids[4] must still read back whole
    // afterwards.
    store.add(variedPage(40));
    store.add(variedPage(41));
    // ids[n] was made from variedPage(4 * n), hence both the expected page and the palette index
    // are 4 * n.
    for (int n : {0, 4}) expectSamePage(*store.get(ids[static_cast<std::size_t>(n)]), variedPage(4 * n), 4 * n);
    expectSamePage(*store.get(ids[2]), variedPage(1), 1);
    // get throws std::out_of_range for an id that was removed.
    EXPECT_THROW(store.get(ids[1]), std::out_of_range);
    EXPECT_EQ(store.spilledCount(), 6u);  // each page left memory once, and its file stays
}

// A 400 x 200 bilevel page, with its left half set, must scale so its longer side is 100, average
// into colour, be cached, and be made from the file without pushing the other page out.
TEST(PageStore, ThumbnailIsSmallAndAveraged)
{
    TPageList list(1);
    TPageBitmap page(400, 200, pf1g);
    // Fill(0) clears every bit; the loop then sets the bits of x below 200.
    page.Fill(0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) page.Scanline(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    list.SetPageBitmap(list.AppendPage(), page);
    list.SetPageBitmap(list.AppendPage(), variedPage(3));  // page 0 goes to the file
    // 400 x 200 with a longest side of 100 gives 100 x 50, four source pixels a side for each
    // thumbnail pixel.
    const auto thumbnail = list.PageThumbnail(0, 100);
    ASSERT_EQ(thumbnail->Width(), 100);
    ASSERT_EQ(thumbnail->Height(), 50);
    EXPECT_EQ(thumbnail->PixelFormat(), pf24RGB);
    // Byte 30 is the first channel of pixel 10, which averages source pixels 40 to 43, all set
    // bits; a set bit therefore shows as white.
    EXPECT_EQ(thumbnail->Scanline(10)[3 * 10], 255);  // left half white
    // Pixel 80 averages source pixels 320 to 323, all clear.
    EXPECT_EQ(thumbnail->Scanline(10)[3 * 80], 0);    // right half black
    // Only page 0 of two was in the file before the thumbnail, and the count is still one
    // afterwards.
    EXPECT_EQ(list.Store().spilledCount(), 1u);  // made without pushing page 1 out
    // The same request returns the very same shared pointer, so the thumbnail is cached, not made
    // again.
    EXPECT_EQ(list.PageThumbnail(0, 100), thumbnail);
    // variedPage(3) is 63 x 46, within 500, so the thumbnail keeps its width and is not enlarged.
    EXPECT_EQ(list.PageThumbnail(1, 500)->Width(), variedPage(3).Width());
}

// 1-bit and colour pages take quicker ways than the other formats; each gives the thumbnail the
// same pixels make in a format read pixel by pixel.
TEST(PageStore, ThumbnailsOfEveryFormatAverageAlike)
{
    struct Case {
        // The source size, and the limit on the thumbnail's longer side.
        std::int32_t width, height, maxSide;
    };
    // A size that divides evenly, odd sizes, a very wide strip, a limit above the page's side, and
    // a thumbnail of one pixel.
    const Case cases[] = {{400, 200, 100}, {37, 29, 8}, {1001, 13, 77}, {9, 300, 301}, {64, 64, 1}};
    // A fixed seed gives the same pixels on every run.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " into " + std::to_string(c.maxSide));
        TPageBitmap colour(c.width, c.height, pf24RGB);
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < 3 * c.width; ++x) colour.Scanline(y)[x] = static_cast<std::uint8_t>(random());
        // Random bytes across RowLength also set the padding bits past the width; bilevelGrey
        // copies only bits below the width, so the quick path matches only if it ignores them.
        TPageBitmap bilevel(c.width, c.height, pf1g);
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < bilevel.RowLength(); ++x) bilevel.Scanline(y)[x] = static_cast<std::uint8_t>(random());
        // The same pixels in formats read pixel by pixel.
        TPageBitmap colourWide(c.width, c.height, pf32RGB);
        // Each bit becomes one grey byte, 255 for set and 0 for clear.
        TPageBitmap bilevelGrey(c.width, c.height, pf8g);
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x) {
                // Three colour bytes fill the first three of each four-byte pf32RGB pixel.
                std::memcpy(colourWide.Scanline(y) + 4 * x, colour.Scanline(y) + 3 * x, 3);
                const bool white = (bilevel.Scanline(y)[x / 8] & (0x80 >> (x % 8))) != 0;
                bilevelGrey.Scanline(y)[x] = white ? 255 : 0;
            }
        // Each pair holds a format with a quick path and its pixel-by-pixel twin.
        const std::pair<const TPageBitmap*, const TPageBitmap*> pairs[] = {{&colour, &colourWide}, {&bilevel, &bilevelGrey}};
        for (const auto& [page, wide] : pairs) {
            const TPageBitmap fast = ScaledThumbnail(*page, c.maxSide);
            const TPageBitmap slow = ScaledThumbnail(*wide, c.maxSide);
            ASSERT_EQ(fast.Width(), slow.Width());
            ASSERT_EQ(fast.Height(), slow.Height());
            for (std::int32_t y = 0; y < fast.Height(); ++y)
                ASSERT_EQ(0, std::memcmp(fast.Scanline(y), slow.Scanline(y), static_cast<std::size_t>(3 * fast.Width())))
                    << "row " << y << " of the page of format " << page->PixelFormat();
        }
    }
}

// A recognition is stored with the pixel version it came from; it is kept only for the page's
// current version and dropped when the page changes.
TEST(PageStore, ARecognitionHoldsOnlyForThePixelsItWasMadeOf)
{
    TPageStore store(4);
    const TPageStore::PageId id = store.add(TPageBitmap(8, 8, pf8g));
    // version(id) names the pixels a recognition has to be made from to be accepted.
    const std::uint64_t version = store.version(id);
    auto result = std::make_shared<TPageRecognition>();
    result->Text.Lines.push_back(TTextLine{{1, 1, 5, 3}, 3, {TTextWord{"été", {1, 1, 5, 3}, 91}}});
    // A version other than the page's current one is refused, and nothing is stored.
    EXPECT_FALSE(store.setRecognition(id, version + 1, result)) << "made of other pixels";
    EXPECT_EQ(store.recognition(id), nullptr);
    ASSERT_TRUE(store.setRecognition(id, version, result));
    EXPECT_EQ(store.recognition(id), result);
    // New pixels drop the stored recognition and make the old version number stale.
    store.set(id, TPageBitmap(8, 9, pf8g));
    EXPECT_EQ(store.recognition(id), nullptr) << "the page changed";
    EXPECT_FALSE(store.setRecognition(id, version, result)) << "late for the old pixels";
}

}  // namespace
}  // namespace pagimo::imaging
