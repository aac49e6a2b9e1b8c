// Pages cleaned in the background: a blank page goes to the bin, a cleaned page gets its new
// pixels, a page the clerk edited meanwhile keeps the edit, a failure is named with its page, and
// nothing is coded from a page before it is cleaned.

#include "app/background_encoder.h"

#include "imaging/page_list.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace pagimo::app {
namespace {

using imaging::TPageBitmap;
using imaging::TPageList;

// Handed to every encoder here as its worker count.
constexpr unsigned kWorkers = 2;
constexpr std::uint8_t kWhite = 255;

// Every byte is set to 255, which is white in 8-bit grey and, byte by byte, in 24-bit RGB as well.
TPageBitmap blankPage(std::int32_t width, std::int32_t height, imaging::TPixelFormat format = imaging::pf8g) {
    TPageBitmap page(width, height, format);
    page.Fill(kWhite);
    return page;
}

// Dark words in lines, like text, well inside the page.
void drawLines(TPageBitmap& page, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    // Turns pixel columns into byte offsets: 8 bits per pixel gives 1 byte and 24-bit RGB gives 3,
    // so a word at column 60 starts at byte 180 in colour.
    const int bytes = imaging::BitsPerPixel(page.PixelFormat()) / 8;
    // Each line is 5 rows tall and lines start 12 rows apart. Each word is 30 pixels wide and
    // words start 40 apart, cut off at right; for left 60 and right 340 the last word spans 300 to
    // 330.
    for (std::int32_t y = top; y < bottom; y += 12)
        for (std::int32_t row = y; row < y + 5 && row < bottom; ++row)
            for (std::int32_t word = left; word < right; word += 40)
                std::fill(page.Scanline(row) + word * bytes, page.Scanline(row) + std::min(word + 30, right) * bytes,
                          std::uint8_t{0});
}

// Leaves a white margin of 60 pixels on every side of a 400 by 300 page.
TPageBitmap textPage(imaging::TPixelFormat format = imaging::pf8g) {
    TPageBitmap page = blankPage(400, 300, format);
    drawLines(page, 60, 60, 340, 240);
    return page;
}

// White paper with lines on it, lying on a black backing.
TPageBitmap paperOnBlack() {
    // The white paper covers columns 50 to 350 and rows 40 to 260, that is 300 by 220, the size
    // the crop test expects within 4 pixels.
    TPageBitmap page(400, 300, imaging::pf8g);
    page.Fill(0);
    for (std::int32_t y = 40; y < 260; ++y) std::fill(page.Scanline(y) + 50, page.Scanline(y) + 350, kWhite);
    drawLines(page, 90, 80, 310, 220);
    return page;
}

// A coder that throws if called, for tests whose pages must never be coded.
TBackgroundEncoder::Coder noCoding() {
    return [](const TPageBitmap&, const imaging::TImageParams&, imaging::TBilevelMethod, TSaveFormat)
               -> std::shared_ptr<const imaging::TReadyStream> { throw platform::Error("not asked"); };
}

// Like noCoding, any attempt to open a reader throws.
TBackgroundEncoder::ReaderMaker noReading() {
    return [](const std::string&) -> TBackgroundEncoder::Reader { throw platform::Error("not asked"); };
}

// Turns every page a quarter clockwise.
TBackgroundEncoder::UprightMaker quarterTurns() {
    // The finder answers 1 for each page; the coding test shows a 400-wide page then coded 300
    // wide.
    return [] { return [](const TPageBitmap&, int) { return std::optional<int>(1); }; };
}

// Only these four fields are set; the rest keep their defaults.
clean::TCleanSteps steps(bool crop, std::optional<double> blank, bool upright, bool colour) {
    clean::TCleanSteps asked;
    asked.CropBorders = crop;
    asked.BlankThreshold = blank;
    asked.Upright = upright;
    asked.ColourAuto = colour;
    return asked;
}

// Queues pages by their indices at the time of the call, before any page is binned.
void cleanAll(TBackgroundEncoder& encoder, TPageList& pages, const clean::TCleanSteps& asked) {
    for (int i = 0; i < pages.PageCount(); ++i) encoder.clean(pages, i, asked);
}

// The threshold 0.01 sends both white pages to the bin, so the paper becomes page 0 and the RGB
// text page becomes page 1. Progress counts all 4 queued pages, binned ones included.
TEST(BackgroundCleaning, BlankPagesGoToTheBinAndTheOthersGetTheirCleanedPixels) {
    TPageList pages;
    for (TPageBitmap page : {blankPage(400, 300), paperOnBlack(), textPage(imaging::pf24RGB), blankPage(300, 200)})
        pages.SetPageBitmap(pages.AppendPage(), std::move(page));
    TBackgroundEncoder encoder(kWorkers, noCoding(), noReading());
    cleanAll(encoder, pages, steps(true, 0.01, false, true));
    std::vector<std::pair<int, int>> heard;
    // awaitCleaning returns the failures, none here.
    EXPECT_TRUE(encoder.awaitCleaning(pages, [&](int done, int total) { heard.emplace_back(done, total); }).empty());

    EXPECT_EQ(encoder.cleaningPending(), 0u);
    ASSERT_EQ(pages.PageCount(), 2);
    EXPECT_EQ(pages.BinnedCount(), 2);
    // The paper, without the backing around it.
    EXPECT_NEAR(pages.PageWidth(0), 300, 4);
    EXPECT_NEAR(pages.PageHeight(0), 220, 4);
    // Black lines on white, scanned in colour: one bit is enough.
    EXPECT_EQ(pages.PageFormat(1), imaging::pf1g);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), std::make_pair(4, 4));
}

// The worker is held inside the upright finder until the page is cropped, so its quarter turn is
// based on the old pixels. It must be dropped: a kept turn would give 100 by 200, not the cropped
// 200 by 100.
TEST(BackgroundCleaning, APageEditedMeanwhileKeepsTheEdit) {
    TPageList pages;
    pages.SetPageBitmap(pages.AppendPage(), textPage());
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    bool edited = false;
    TBackgroundEncoder::UprightMaker waiting = [&] {
        return [&](const TPageBitmap&, int) {
            std::unique_lock lock(mutex);
            asked = true;
            changed.notify_all();
            changed.wait(lock, [&] { return edited; });
            return std::optional<int>(1);
        };
    };
    TBackgroundEncoder encoder(kWorkers, noCoding(), noReading(), waiting);
    encoder.clean(pages, 0, steps(false, std::nullopt, true, false));
    {
        std::unique_lock lock(mutex);
        // Crop only once the worker is surely looking at the page; an earlier crop would not test
        // the race.
        changed.wait(lock, [&] { return asked; });
    }
    // The clerk crops the page while the worker looks at it.
    pages.SelectPage(0);
    pages.CropCurrentPage(0, 0, 200, 100);
    {
        std::lock_guard lock(mutex);
        edited = true;
    }
    // The flag is set under the lock, then the waiting worker is woken.
    changed.notify_all();
    encoder.awaitCleaning(pages, {});

    EXPECT_EQ(pages.PageWidth(0), 200);
    EXPECT_EQ(pages.PageHeight(0), 100);
}

TEST(BackgroundCleaning, AFailureIsNamedWithItsPageAndThePageKept) {
    TPageList pages;
    pages.SetPageBitmap(pages.AppendPage(), textPage());
    pages.SetPageBitmap(pages.AppendPage(), textPage());
    // The maker itself throws, before any finder exists.
    TBackgroundEncoder::UprightMaker missing = []() -> clean::TUprightFinder {
        throw platform::Error("no orientation data");
    };
    TBackgroundEncoder encoder(kWorkers, noCoding(), noReading(), missing);
    // Only page 1 is queued, so the failure must carry index 1.
    encoder.clean(pages, 1, steps(false, std::nullopt, true, false));
    const std::vector<TBackgroundEncoder::TCleanFailure> failures = encoder.awaitCleaning(pages, {});

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Page, 1);
    EXPECT_NE(failures[0].Reason.find("no orientation data"), std::string::npos);
    EXPECT_EQ(pages.PageCount(), 2);
    // Still 400 wide: the failed page was not turned.
    EXPECT_EQ(pages.PageWidth(1), 400);
}

TEST(BackgroundCleaning, NothingIsCodedFromAPageBeforeItIsCleaned) {
    TPageList pages;
    pages.SetPageBitmap(pages.AppendPage(), textPage());
    std::mutex mutex;
    std::vector<std::int32_t> codedWidths;
    // Records the width of each page coded, under a lock because the workers call it.
    TBackgroundEncoder::Coder coder = [&](const TPageBitmap& page, const imaging::TImageParams& params,
                                          imaging::TBilevelMethod method, TSaveFormat format) {
        {
            std::lock_guard lock(mutex);
            codedWidths.push_back(page.Width());
        }
        return TBackgroundEncoder::CodeForSave(page, params, method, format);
    };
    TBackgroundEncoder encoder(kWorkers, coder, noReading(), quarterTurns());
    encoder.clean(pages, 0, steps(false, std::nullopt, true, false));
    // This request comes while page 0 may still be cleaning. The expected single width of 300
    // shows it codes nothing from the unturned 400-wide page.
    encoder.request(pages, TSaveFormat::Pdf, imaging::kDefaultBilevelMethod);
    encoder.awaitCleaning(pages, {});
    // After cleaning, the turned page can be coded.
    encoder.request(pages, TSaveFormat::Pdf, imaging::kDefaultBilevelMethod);
    encoder.drain();

    std::lock_guard lock(mutex);
    EXPECT_EQ(codedWidths, std::vector<std::int32_t>{300}) << "only the page as turned";
}

TEST(BackgroundCleaning, APageWithNothingToDoIsLeftAsItIs) {
    TPageList pages;
    pages.SetPageBitmap(pages.AppendPage(), textPage());
    // An unchanged EditCount shows that the cleaning set no new bitmap on the page.
    const std::uint64_t edits = pages.EditCount();
    TBackgroundEncoder encoder(kWorkers, noCoding(), noReading());
    encoder.clean(pages, 0, steps(true, 0.01, false, true));
    encoder.awaitCleaning(pages, {});

    EXPECT_EQ(pages.EditCount(), edits);
    EXPECT_EQ(pages.BinnedCount(), 0);
}

}  // namespace
}  // namespace pagimo::app
