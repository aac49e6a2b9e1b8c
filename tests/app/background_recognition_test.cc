// Pages read in the background: each page's text for its pixels as they are, read again after
// a turn; a failure kept as the page's outcome; an engine that will not start tried once; one
// engine a worker; and the save's wait, which hears every page done.

#include "app/background_encoder.h"

#include "imaging/page_list.h"
#include "imaging/page_text.h"
#include "ocr/ocr_error.h"
#include "platform/error.h"
#include "support/pattern_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace pagimo::app {
namespace {

using imaging::TPageBitmap;
using imaging::TPageList;
using imaging::TPageRecognition;
using imaging::TPageText;

constexpr int kPages = 5;
constexpr unsigned kWorkers = 2;
constexpr std::int32_t kFailingWidth = 130;  // the page the failing reader stumbles on

void fillPages(TPageList& pages) {
    for (int i = 0; i < kPages; ++i)
        pages.SetPageBitmap(pages.AppendPage(), testing::patternPage(120 + 10 * i, 90, static_cast<std::uint8_t>(i)));
}

TBackgroundEncoder::Coder noCoding() {
    return [](const TPageBitmap&, const imaging::TImageParams&, imaging::TBilevelMethod, TSaveFormat)
               -> std::shared_ptr<const imaging::TReadyStream> { throw platform::Error("not asked"); };
}

// A reader that answers with the page's size, and fails on one page; it counts the engines made
// and notes the thread each engine reads on.
struct TFakeEngines {
    std::atomic<int> made{0};
    std::mutex mutex;
    std::map<int, std::set<std::thread::id>> threadsOf;  // engine number: the threads it read on
    std::vector<std::string> languages;

    TBackgroundEncoder::ReaderMaker maker() {
        return [this](const std::string& asked) {
            const int engine = made++;
            {
                std::lock_guard lock(mutex);
                languages.push_back(asked);
            }
            return [this, engine](const TPageBitmap& page, int dpi) {
                {
                    std::lock_guard lock(mutex);
                    threadsOf[engine].insert(std::this_thread::get_id());
                }
                if (page.Width() == kFailingWidth) throw platform::Error("the page is smudged");
                TPageText text;
                text.Width = page.Width();
                text.Height = dpi;
                return text;
            };
        };
    }
};

std::shared_ptr<const TPageRecognition> awaitPage(TBackgroundEncoder& encoder, TPageList& pages, int i,
                                                  const std::string& languages = "fra+eng") {
    encoder.awaitRecognition(pages, languages, {});
    return pages.Recognition(i);
}

TEST(BackgroundRecognition, EveryPageIsReadAndAFailureIsKeptWithItsReason) {
    TPageList pages;
    fillPages(pages);
    pages.PageParams(2).DpiX = 200;
    TFakeEngines engines;
    TBackgroundEncoder encoder(kWorkers, noCoding(), engines.maker());
    std::vector<std::pair<int, int>> heard;
    encoder.awaitRecognition(pages, "fra+eng", [&](int done, int total) { heard.emplace_back(done, total); });

    for (int i = 0; i < kPages; ++i) {
        const auto result = pages.Recognition(i);
        ASSERT_NE(result, nullptr) << i;
        if (pages.PageBitmap(i)->Width() == kFailingWidth) {
            EXPECT_EQ(result->Outcome, TPageRecognition::State::Failed);
            EXPECT_EQ(result->Failure, "the page is smudged");
        } else {
            EXPECT_EQ(result->Outcome, TPageRecognition::State::Done) << i;
            EXPECT_EQ(result->Text.Width, pages.PageBitmap(i)->Width()) << i;
            EXPECT_EQ(result->Text.Height, i == 2 ? 200 : 300) << "the page's resolution goes to the engine";
        }
    }
    // Progress counts up to every page, the total staying the list's.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), std::make_pair(kPages, kPages));
    for (std::size_t k = 1; k < heard.size(); ++k) {
        EXPECT_GT(heard[k].first, heard[k - 1].first);
        EXPECT_EQ(heard[k].second, kPages);
    }
    // One engine a worker at most, each reading on one thread only.
    EXPECT_LE(engines.made.load(), static_cast<int>(kWorkers));
    for (const auto& [engine, threads] : engines.threadsOf) EXPECT_EQ(threads.size(), 1u) << engine;
}

TEST(BackgroundRecognition, AWaitWithEveryPageReadReturnsAtOnce) {
    TPageList pages;
    fillPages(pages);
    TFakeEngines engines;
    TBackgroundEncoder encoder(kWorkers, noCoding(), engines.maker());
    encoder.awaitRecognition(pages, "eng", {});
    const int made = engines.made.load();
    std::vector<std::pair<int, int>> heard;
    encoder.awaitRecognition(pages, "eng", [&](int done, int total) { heard.emplace_back(done, total); });
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{kPages, kPages}}));
    EXPECT_EQ(engines.made.load(), made);
}

TEST(BackgroundRecognition, OtherLanguagesStartOtherEngines) {
    TPageList pages;
    fillPages(pages);
    TFakeEngines engines;
    TBackgroundEncoder encoder(1, noCoding(), engines.maker());
    awaitPage(encoder, pages, 0, "fra");
    pages.SetPageBitmap(0, testing::patternPage(300, 90, 9));  // a new page to read
    awaitPage(encoder, pages, 0, "deu+fra");
    EXPECT_EQ(engines.languages, (std::vector<std::string>{"fra", "deu+fra"}));
}

TEST(BackgroundRecognition, AnEngineThatWillNotStartIsTriedOnceAndEveryPageHoldsWhy) {
    TPageList pages;
    fillPages(pages);
    std::atomic<int> tries{0};
    TBackgroundEncoder encoder(kWorkers, noCoding(), [&](const std::string&) -> TBackgroundEncoder::Reader {
        ++tries;
        throw ocr::TMissingLanguage("deu");
    });
    encoder.awaitRecognition(pages, "deu", {});
    EXPECT_EQ(tries.load(), 1);
    for (int i = 0; i < kPages; ++i) {
        const auto result = pages.Recognition(i);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->Outcome, TPageRecognition::State::Failed);
        EXPECT_NE(result->Failure.find("tesseract-ocr-deu"), std::string::npos);
    }
    ASSERT_TRUE(encoder.engineFailure());
    EXPECT_THROW(std::rethrow_exception(encoder.engineFailure()), ocr::TMissingLanguage);
    // Other languages are worth a try again.
    pages.SetPageBitmap(0, testing::patternPage(300, 90, 9));
    encoder.awaitRecognition(pages, "fra", {});
    EXPECT_EQ(tries.load(), 2);
}

// The real engine: a page turned after it was read is read again, in its new shape.
TEST(BackgroundRecognition, ATurnedPageIsReadAgain) {
    TPageList pages;
    TPageBitmap page(600, 240, imaging::pf8g);
    page.Fill(0xFF);
    pages.SetPageBitmap(pages.AppendPage(), std::move(page));
    TBackgroundEncoder encoder(kWorkers);
    const auto before = awaitPage(encoder, pages, 0, "eng");
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->Outcome, TPageRecognition::State::Done) << before->Failure;
    EXPECT_EQ(before->Text.Width, 600);

    TPageBitmap turned = *pages.PageBitmap(0);
    turned.Rotate90CounterClockwise();
    pages.SetPageBitmap(0, std::move(turned));
    EXPECT_EQ(pages.Recognition(0), nullptr) << "the text of the pixels before the turn is gone";
    const auto after = awaitPage(encoder, pages, 0, "eng");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Outcome, TPageRecognition::State::Done) << after->Failure;
    EXPECT_EQ(after->Text.Width, 240);
    EXPECT_EQ(after->Text.Height, 600);
}

TEST(BackgroundRecognition, StoppedRecognitionLeavesThePagesNotBegun) {
    TPageList pages;
    fillPages(pages);
    std::mutex gate;
    std::unique_lock closed(gate);
    std::atomic<int> reads{0};
    TBackgroundEncoder encoder(1, noCoding(), [&](const std::string&) {
        return [&](const TPageBitmap& page, int) {
            ++reads;
            const std::lock_guard wait(gate);  // the first page holds the only worker
            TPageText text;
            text.Width = page.Width();
            return text;
        };
    });
    encoder.recognize(pages, "eng");
    while (reads.load() == 0) std::this_thread::yield();
    encoder.stopRecognizing();
    closed.unlock();
    encoder.drain();
    EXPECT_EQ(reads.load(), 1);
    EXPECT_NE(pages.Recognition(0), nullptr);
    for (int i = 1; i < kPages; ++i) EXPECT_EQ(pages.Recognition(i), nullptr) << i;
}

}  // namespace
}  // namespace pagimo::app
