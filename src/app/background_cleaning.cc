// The background workers' first duty: cleaning the pages just scanned (the steps the scanner could
// not do itself), before anything is coded or read from them.

#include "app/background_encoder.h"

#include "imaging/page_list.h"
#include "platform/error.h"

#include <cstdint>

namespace pagimo::app {

using namespace imaging;

void TBackgroundEncoder::clean(TPageList& pages, int i, const clean::TCleanSteps& steps) {
    if (!steps.Any() || pages.PageFormat(i) == pfNone) return;
    TPageStore& store = pages.Store();
    const TPageStore::PageId id = pages.PageKey(i);
    {
        std::lock_guard lock(m_mutex);
        if (m_cleaning.empty()) m_cleanTotal = 0;
        m_cleanQueue.push_back({&store, id, store.version(id), std::as_const(pages).PageParams(i).DpiX, steps});
        m_cleaning.insert(id);
        ++m_cleanTotal;
    }
    m_wake.notify_all();
}

bool TBackgroundEncoder::cleaning(TPageStore::PageId id) const { return m_cleaning.count(id) != 0; }

std::size_t TBackgroundEncoder::cleaningPending() const {
    std::lock_guard lock(m_mutex);
    return m_cleaning.size();
}

const clean::TUprightFinder& TBackgroundEncoder::uprightFor(TEngine& engine) {
    if (engine.upright) return engine.upright;
    // As with the readers: one worker at a time, and a finder that would not start is tried once.
    std::lock_guard making(m_engineMaking);
    {
        std::lock_guard lock(m_mutex);
        if (m_uprightFailure) throw platform::Error(*m_uprightFailure);
    }
    try {
        engine.upright = m_uprightMaker();
    } catch (const std::exception& error) {
        std::lock_guard lock(m_mutex);
        m_uprightFailure = error.what();
        throw;
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_uprightFailure = "unknown failure";
        throw;
    }
    return engine.upright;
}

void TBackgroundEncoder::cleanPage(const TCleanJob& job, TEngine& engine) {
    TCleaned result{job.id, job.version, {}, std::nullopt, {}};
    try {
        std::uint64_t version = 0;
        const std::shared_ptr<const TPageBitmap> page = job.store->get(job.id, version);
        if (page && version == job.version) {
            TPageBitmap cleaned = *page;
            result.report = clean::CleanPage(cleaned, job.dpi, job.steps,
                                             job.steps.Upright ? uprightFor(engine) : engine.upright);
            if (result.report.Changed()) result.page = std::move(cleaned);
        }
    } catch (const std::exception& error) {
        result.failure = error.what();
    } catch (...) {
        result.failure = "unknown failure";
    }
    {
        std::lock_guard lock(m_mutex);
        m_cleaned.push_back(std::move(result));
    }
    if (OnCleaned) OnCleaned();
}

std::vector<TBackgroundEncoder::TCleanFailure> TBackgroundEncoder::applyCleaned(TPageList& pages) {
    std::deque<TCleaned> done;
    {
        std::lock_guard lock(m_mutex);
        done.swap(m_cleaned);
    }
    std::vector<TCleanFailure> failures;
    for (TCleaned& result : done) {
        const std::optional<int> index = pages.IndexOfKey(result.id);
        // A page deleted or edited meanwhile: the clerk's hand wins over the program's.
        const bool current = index && pages.Store().version(result.id) == result.version;
        if (current && !result.failure.empty()) failures.push_back({*index, result.failure});
        if (current && result.report.Blank) pages.BinPage(*index);
        if (current && result.page) pages.SetPageBitmap(*index, std::move(*result.page));
        // Only now: until the page is in the list as cleaned, nothing is coded or read from it.
        std::lock_guard lock(m_mutex);
        m_cleaning.erase(m_cleaning.find(result.id));
    }
    return failures;
}

std::vector<TBackgroundEncoder::TCleanFailure> TBackgroundEncoder::awaitCleaning(
    TPageList& pages, const std::function<void(int done, int total)>& progress) {
    std::vector<TCleanFailure> failures;
    const auto look = [&] {
        for (TCleanFailure& failure : applyCleaned(pages)) failures.push_back(std::move(failure));
        std::lock_guard lock(m_mutex);
        return TCount{static_cast<int>(m_cleanTotal - m_cleaning.size()), static_cast<int>(m_cleanTotal)};
    };
    awaitWorkers(look, [this] { return !m_cleaned.empty(); }, progress);
    return failures;
}

}  // namespace pagimo::app
