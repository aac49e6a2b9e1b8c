#pragma once
// Pages coded for the next save while the clerk scans and edits: workers of low priority code
// each page of the list for the output format and settings selected at that moment and keep
// the result with the page in its store. A save takes those still valid and codes the rest, and
// the document is the same byte for byte either way.

#include "app/compress.h"
#include "imaging/page_store.h"
#include "imaging/ready_stream.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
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

    explicit TBackgroundEncoder(unsigned workers, Coder coder = CodeForSave);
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

private:
    struct TJob {
        imaging::TPageStore* store;
        imaging::TPageStore::PageId id;
        std::uint64_t version;
        imaging::TImageParams params;
        imaging::TBilevelMethod method;
        TSaveFormat format;
    };
    using TKey = std::pair<imaging::TPageStore::PageId, std::uint64_t>;

    void work();
    void code(const TJob& job);

    Coder m_coder;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // a job came, or the end
    std::condition_variable m_idle;  // a job ended
    std::deque<TJob> m_queue;
    std::set<TKey> m_queued;  // queued or under way, for the settings of the last request
    TSaveFormat m_format = TSaveFormat::Pdf;
    imaging::TBilevelMethod m_method = imaging::kDefaultBilevelMethod;
    unsigned m_busy = 0;
    std::size_t m_failures = 0;
    bool m_stop = false;
    std::vector<std::thread> m_workers;  // last: they use everything above
};

}  // namespace pagimo::app
