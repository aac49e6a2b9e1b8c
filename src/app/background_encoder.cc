/*
 * Codes pages for saving, and reads and cleans them, on background threads. The constructor starts
 * the workers, each running work; request queues a coding job for every page whose ready stream
 * does not fit the save. A worker takes a cleaning job first, then coding, then reading, drops the
 * mutex while the job runs, and counts it in m_busy so settle, drain and awaitWorkers can wait on
 * m_idle. Each job carries a page's id and version, and a page changed since is skipped. The
 * destructor drops what is queued and joins every worker.
 */
#include "app/background_encoder.h"

#include "imaging/page_list.h"
#include "pdf/pdf_save.h"
#include "platform/stop_signal.h"
#include "tiff/tiff_save.h"

#include <algorithm>
#include <chrono>

#include <sys/resource.h>
#include <unistd.h>

namespace pagimo::app {

using namespace imaging;

namespace {

// Below the window and the scan: coding ahead is worth it only with time to spare.
constexpr int kWorkerNiceness = 10;

// How often a save that waits for the workers looks again without news from them.
constexpr std::chrono::milliseconds kAwaitPoll{100};

// Every format other than Tiff counts as PDF.
TDocumentFormat documentFormat(TSaveFormat format) {
    return format == TSaveFormat::Tiff ? TDocumentFormat::Tiff : TDocumentFormat::Pdf;
}

}  // namespace

std::shared_ptr<const TReadyStream> TBackgroundEncoder::CodeForSave(const TPageBitmap& page, const TImageParams& params,
                                                                    TBilevelMethod method, TSaveFormat format) {
    return format == TSaveFormat::Tiff ? tiff::CodeReadyTiffPage(page, params, method)
                                       : pdf::CodeReadyPdfPage(page, params, method);
}

// At least one worker: asking for 0 still starts one thread.
TBackgroundEncoder::TBackgroundEncoder(unsigned workers, Coder coder, ReaderMaker reader, UprightMaker upright)
    : m_coder(std::move(coder)), m_readerMaker(std::move(reader)), m_uprightMaker(std::move(upright)) {
    for (unsigned i = 0; i < std::max(workers, 1u); ++i) m_workers.emplace_back([this] { work(); });
}

// m_stop is set under the lock so no worker misses it between its check and its wait; join still
// waits for a job already running, since work looks at m_stop only between jobs.
TBackgroundEncoder::~TBackgroundEncoder() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
        m_readQueue.clear();
        m_cleanQueue.clear();
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
}

// A new format or method drops the waiting jobs coded for the old ones; jobs already running still
// finish.
void TBackgroundEncoder::request(TPageList& pages, TSaveFormat format, TBilevelMethod method) {
    std::lock_guard lock(m_mutex);
    if (format != m_format || method != m_method) {
        m_queue.clear();
        m_queued.clear();
        m_format = format;
        m_method = method;
    }
    TPageStore& store = pages.Store();
    for (int i = 0; i < pages.PageCount(); ++i) {
        const TPixelFormat pixels = pages.PageFormat(i);
        if (pixels == pfNone) continue;
        const TPageStore::PageId id = pages.PageKey(i);
        // The key pairs the id with the version, so an edited page gets a new key and is queued
        // again.
        const TKey key{id, store.version(id)};
        if (m_queued.count(key) != 0 || cleaning(id)) continue;
        TImageParams params = std::as_const(pages).PageParams(i);
        // The ready stream is compared, and the job queued, with the params as CompressPage leaves
        // them.
        CompressPage(params, pixels, pages.PageHeight(i), format);
        const std::shared_ptr<const TReadyStream> ready = pages.ReadyStream(i);
        if (ready && ready->Matches(documentFormat(format), params, method)) continue;
        m_queue.push_back({&store, id, key.second, std::move(params), method, format});
        m_queued.insert(key);
    }
    m_wake.notify_all();
}

// Drops waiting coding and reading jobs, but not cleaning jobs, then waits until no job is
// running.
void TBackgroundEncoder::settle() {
    std::unique_lock lock(m_mutex);
    m_queue.clear();
    m_queued.clear();
    m_readQueue.clear();
    m_reading.clear();
    m_idle.wait(lock, [this] { return m_busy == 0; });
}

void TBackgroundEncoder::drain() {
    std::unique_lock lock(m_mutex);
    // Woken after each job by the notify in work.
    m_idle.wait(lock, [this] { return m_queue.empty() && m_readQueue.empty() && m_cleanQueue.empty() && m_busy == 0; });
}

std::size_t TBackgroundEncoder::failures() const {
    std::lock_guard lock(m_mutex);
    return m_failures;
}

void TBackgroundEncoder::work() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNiceness);  // best effort
    TEngine engine;  // this worker's, from its first page to read on
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty() || !m_readQueue.empty() || !m_cleanQueue.empty(); });
        if (m_stop) return;
        ++m_busy;
        // Cleaning comes first; request also skips a page still being cleaned, so nothing is coded
        // from an uncleaned page.
        if (!m_cleanQueue.empty()) {
            const TCleanJob job = std::move(m_cleanQueue.front());
            m_cleanQueue.pop_front();
            lock.unlock();
            cleanPage(job, engine);
            lock.lock();
        } else if (!m_queue.empty()) {
            TJob job = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            code(job);
            lock.lock();
            // The key is removed only once the job ends, so a request meanwhile does not queue the
            // same page version twice.
            m_queued.erase({job.id, job.version});
        } else {
            const TReadJob job = m_readQueue.front();
            m_readQueue.pop_front();
            lock.unlock();
            read(job, engine);
            lock.lock();
            m_reading.erase({job.id, job.version});
        }
        // The count drops before the notify, so a waiter that wakes sees this job as finished.
        --m_busy;
        m_idle.notify_all();
    }
}

// Calls look without the lock and news with it. Progress is reported only when the count changes:
// 3 of 5 twice in a row reports once. Unless news says results wait, each round sleeps up to 100
// ms or until a job ends.
void TBackgroundEncoder::awaitWorkers(const std::function<TCount()>& look, const std::function<bool()>& news,
                                      const std::function<void(int done, int total)>& progress) {
    std::optional<TCount> reported;
    for (;;) {
        const TCount count = look();
        if ((!reported || count.done != reported->done || count.total != reported->total) && progress)
            progress(count.done, count.total);
        reported = count;
        // A stop signal ends the save at its first page; the rest is not worth the wait.
        if (count.done == count.total || platform::StopSignal() != 0) return;
        std::unique_lock lock(m_mutex);
        if (!news || !news()) m_idle.wait_for(lock, kAwaitPoll);
    }
}

void TBackgroundEncoder::code(const TJob& job) {
    try {
        std::uint64_t version = 0;
        const std::shared_ptr<const TPageBitmap> page = job.store->get(job.id, version);
        // A page deleted or edited since the request is not coded, and this is not counted as a
        // failure.
        if (!page || version != job.version) return;  // gone or changed since
        job.store->setReady(job.id, job.version, m_coder(*page, job.params, job.method, job.format));
    } catch (...) {
        // The page itself or its coding failed: the save meets it again and reports it there.
        std::lock_guard lock(m_mutex);
        // Any exception counts, whether from reading the page, coding it or storing the result.
        ++m_failures;
    }
}

}  // namespace pagimo::app
