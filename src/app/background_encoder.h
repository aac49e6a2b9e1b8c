#pragma once
// Pages coded for the next save while the clerk scans and edits: workers of low priority code
// each page of the list for the output format and settings selected at that moment and keep
// the result with the page in its store. A save takes those still valid and codes the rest, and
// the document is the same byte for byte either way. With text recognition on, the same workers
// read each page's text as its pixels are now and keep it with the page too, each with an
// engine of its own, started when it first reads and kept for the session.

#include "app/compress.h"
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

    explicit TBackgroundEncoder(unsigned workers, Coder coder = CodeForSave, ReaderMaker reader = MakeRecognizer);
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
    using TKey = std::pair<imaging::TPageStore::PageId, std::uint64_t>;
    // A worker's engine, for the languages it was started with.
    struct TEngine {
        std::string languages;
        Reader reader;
    };

    void work();
    void code(const TJob& job);
    void read(const TReadJob& job, TEngine& engine);
    // The worker's engine for the languages asked now; throws what starting it threw.
    const Reader& engineFor(TEngine& engine);

    Coder m_coder;
    ReaderMaker m_readerMaker;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // a job came, or the end
    std::condition_variable m_idle;  // a job ended
    std::deque<TJob> m_queue;
    std::set<TKey> m_queued;  // queued or under way, for the settings of the last request
    std::deque<TReadJob> m_readQueue;  // after the coding: a save waits for its pages first
    std::set<TKey> m_reading;  // queued or under way, for the languages of the last request
    std::string m_languages;
    std::exception_ptr m_engineFailure;  // for m_languages, for the list's thread alone
    std::string m_engineFailureMessage;   // the same, for the workers
    std::mutex m_engineMaking;
    TSaveFormat m_format = TSaveFormat::Pdf;
    imaging::TBilevelMethod m_method = imaging::kDefaultBilevelMethod;
    unsigned m_busy = 0;
    std::size_t m_failures = 0;
    bool m_stop = false;
    std::vector<std::thread> m_workers;  // last: they use everything above
};

}  // namespace pagimo::app
