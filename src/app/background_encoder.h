#pragma once
// Pages coded for the next save while the clerk scans and edits: workers of low priority code
// each page of the list for the output format and settings selected at that moment and keep
// the result with the page in its store. A save takes those still valid and codes the rest, and
// the document is the same byte for byte either way. With text recognition on, the same workers
// read each page's text as its pixels are now and keep it with the page too, each with an
// engine of its own, started when it first reads and kept for the session. Pages just scanned
// are cleaned first (the steps the scanner could not do), before they are coded or read.

#include "app/compress.h"
#include "clean/clean_page.h"
#include "clean/upright.h"
#include "imaging/page_store.h"
#include "imaging/page_text.h"
#include "imaging/ready_stream.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pagimo::imaging {
class TPageList;
}

namespace pagimo::app {

class TBackgroundEncoder {
public:
    // Codes a page for a save in that format; throws when it cannot.
    using Coder = std::function<std::shared_ptr<const imaging::TReadyStream>(
        const imaging::TPageBitmap& page, const imaging::TImageParams& params, imaging::TBilevelMethod method,
        TSaveFormat format)>;
    static std::shared_ptr<const imaging::TReadyStream> CodeForSave(const imaging::TPageBitmap& page,
                                                                    const imaging::TImageParams& params,
                                                                    imaging::TBilevelMethod method, TSaveFormat format);

    // Reads the text of a page scanned at dpi; throws when it cannot. One for each worker.
    using Reader = std::function<imaging::TPageText(const imaging::TPageBitmap& page, int dpi)>;
    // Starts an engine for `languages`; throws when it cannot (ocr::TMissingLanguage...).
    using ReaderMaker = std::function<Reader(const std::string& languages)>;
    static Reader MakeRecognizer(const std::string& languages);

    // Makes the upright finder of a worker; throws when it cannot (no orientation data...).
    using UprightMaker = std::function<clean::TUprightFinder()>;

    explicit TBackgroundEncoder(unsigned workers, Coder coder = CodeForSave, ReaderMaker reader = MakeRecognizer,
                                UprightMaker upright = clean::MakeUprightFinder);
    ~TBackgroundEncoder();  // drops the pages not begun and waits for those under way
    TBackgroundEncoder(const TBackgroundEncoder&) = delete;
    TBackgroundEncoder& operator=(const TBackgroundEncoder&) = delete;

    // On the list's thread: queues every page with nothing ready for a save in `format` with
    // `method`, under the parameters the save would give it. Pages queued for other settings
    // are dropped. The list's store must outlive the work (settle() before it goes).
    void request(imaging::TPageList& pages, TSaveFormat format, imaging::TBilevelMethod method);
    // Drops the pages not begun and waits for those under way: a save that starts now codes on
    // every core without workers beside it.
    void settle();
    // Waits until every page queued so far is coded or has failed.
    void drain();
    // Pages whose coding failed (a save codes them itself and meets the failure there).
    std::size_t failures() const;

    // On the list's thread: queues every page whose pixels as they are now have no text read
    // in `languages`; pages queued for other languages are dropped.
    void recognize(imaging::TPageList& pages, const std::string& languages);
    // Recognition is off: the pages not begun are dropped.
    void stopRecognizing();
    // On the list's thread: waits until every page of the list has its text read, or its failure
    // noted, for its pixels as they are; `progress` hears pages done and pages in all, on this
    // thread, after each page.
    void awaitRecognition(imaging::TPageList& pages, const std::string& languages,
                          const std::function<void(int done, int total)>& progress);
    // Why no engine would start for the languages of the last request (a language without its
    // data, for one), or null. The pages then hold that failure.
    std::exception_ptr engineFailure() const;

    // Called on a worker each time a page is cleaned: the owner then has applyCleaned run on
    // the list's thread. Set before the first page is queued.
    std::function<void()> OnCleaned;
    // On the list's thread: page i, as its pixels are now, is cleaned with `steps` before it is
    // coded or read.
    void clean(imaging::TPageList& pages, int i, const clean::TCleanSteps& steps);
    struct TCleanFailure {
        int Page;  // index in the list
        std::string Reason;
    };
    // On the list's thread: what the workers cleaned goes into the list: a blank page into the
    // bin, a changed page its new pixels. A page edited since it was queued keeps its edit.
    std::vector<TCleanFailure> applyCleaned(imaging::TPageList& pages);
    // On the list's thread: waits until every page queued for cleaning is cleaned and in the
    // list; `progress` hears pages done and pages in all after each page.
    std::vector<TCleanFailure> awaitCleaning(imaging::TPageList& pages,
                                             const std::function<void(int done, int total)>& progress);
    // Pages queued for cleaning, under way or waiting for applyCleaned.
    std::size_t cleaningPending() const;

private:
    struct TJob {
        imaging::TPageStore* store;
        imaging::TPageStore::PageId id;
        std::uint64_t version;
        imaging::TImageParams params;
        imaging::TBilevelMethod method;
        TSaveFormat format;
    };
    struct TReadJob {
        imaging::TPageStore* store;
        imaging::TPageStore::PageId id;
        std::uint64_t version;
        int dpi;
    };
    struct TCleanJob {
        imaging::TPageStore* store;
        imaging::TPageStore::PageId id;
        std::uint64_t version;
        int dpi;
        clean::TCleanSteps steps;
    };
    struct TCleaned {
        imaging::TPageStore::PageId id;
        std::uint64_t version;
        clean::TCleanReport report;
        std::optional<imaging::TPageBitmap> page;  // when the steps changed it
        std::string failure;
    };
    using TKey = std::pair<imaging::TPageStore::PageId, std::uint64_t>;
    // A worker's engine, for the languages it was started with, and its upright finder.
    struct TEngine {
        std::string languages;
        Reader reader;
        clean::TUprightFinder upright;
    };

    struct TCount {
        int done;
        int total;
    };
    // On the list's thread: looks until every page is done or a stop signal comes, `progress`
    // hearing each change; between looks, waits for a worker unless `news` (under m_mutex) says
    // there is something to take in already.
    void awaitWorkers(const std::function<TCount()>& look, const std::function<bool()>& news,
                      const std::function<void(int done, int total)>& progress);
    void work();
    void code(const TJob& job);
    void read(const TReadJob& job, TEngine& engine);
    void cleanPage(const TCleanJob& job, TEngine& engine);
    bool cleaning(imaging::TPageStore::PageId id) const;  // with m_mutex held
    // The worker's engine for the languages asked now; throws what starting it threw.
    const Reader& engineFor(TEngine& engine);
    // The worker's upright finder; throws what making it threw, the first time and after.
    const clean::TUprightFinder& uprightFor(TEngine& engine);

    Coder m_coder;
    ReaderMaker m_readerMaker;
    UprightMaker m_uprightMaker;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // a job came, or the end
    std::condition_variable m_idle;  // a job ended
    std::deque<TJob> m_queue;
    std::set<TKey> m_queued;  // queued or under way, for the settings of the last request
    std::deque<TReadJob> m_readQueue;  // after the coding: a save waits for its pages first
    std::set<TKey> m_reading;  // queued or under way, for the languages of the last request
    std::deque<TCleanJob> m_cleanQueue;  // before everything: the pages change
    std::multiset<imaging::TPageStore::PageId> m_cleaning;  // queued, under way or not yet applied
    std::deque<TCleaned> m_cleaned;  // for applyCleaned
    std::size_t m_cleanTotal = 0;  // pages queued since cleaning was last idle, for progress
    std::string m_languages;
    std::exception_ptr m_engineFailure;  // for m_languages, for the list's thread alone
    std::string m_engineFailureMessage;   // the same, for the workers
    std::optional<std::string> m_uprightFailure;  // why no upright finder would start
    std::mutex m_engineMaking;
    TSaveFormat m_format = TSaveFormat::Pdf;
    imaging::TBilevelMethod m_method = imaging::kDefaultBilevelMethod;
    unsigned m_busy = 0;
    std::size_t m_failures = 0;
    bool m_stop = false;
    std::vector<std::thread> m_workers;  // last: they use everything above
};

}  // namespace pagimo::app
