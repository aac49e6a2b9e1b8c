// The background workers' second duty: reading each page's text while recognition is on, and
// the save's wait for every page's text.

#include "app/background_encoder.h"

#include "imaging/page_list.h"
#include "ocr/ocr_error.h"
#include "ocr/recognizer.h"

namespace pagimo::app {

using namespace imaging;

namespace {

// A copy of the exception being handled, made anew: exception objects and their messages are
// never shared between threads, whose counts of their owners ThreadSanitizer cannot see.
std::exception_ptr copyOfCurrent() {
    try {
        throw;
    } catch (const ocr::TMissingLanguage& missing) {
        return std::make_exception_ptr(ocr::TMissingLanguage(missing.Language()));
    } catch (const std::exception& error) {
        return std::make_exception_ptr(ocr::TRecognitionError(error.what()));
    } catch (...) {
        return std::make_exception_ptr(ocr::TRecognitionError("The text recognition engine would not start"));
    }
}

std::string messageOfCurrent() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "The text recognition engine would not start";
    }
}

}  // namespace

TBackgroundEncoder::Reader TBackgroundEncoder::MakeRecognizer(const std::string& languages) {
    auto engine = std::make_shared<ocr::TRecognizer>(languages);
    return [engine](const TPageBitmap& page, int dpi) { return engine->Recognize(page, dpi); };
}

void TBackgroundEncoder::recognize(TPageList& pages, const std::string& languages) {
    std::lock_guard lock(m_mutex);
    if (languages != m_languages) {
        m_readQueue.clear();
        m_reading.clear();
        m_languages = languages;
        m_engineFailure = nullptr;
        m_engineFailureMessage.clear();
    }
    TPageStore& store = pages.Store();
    for (int i = 0; i < pages.PageCount(); ++i) {
        if (pages.PageFormat(i) == pfNone) continue;
        const TPageStore::PageId id = pages.PageKey(i);
        const TKey key{id, store.version(id)};
        if (m_reading.count(key) != 0 || cleaning(id) || pages.Recognition(i)) continue;
        m_readQueue.push_back({&store, id, key.second, std::as_const(pages).PageParams(i).DpiX});
        m_reading.insert(key);
    }
    m_wake.notify_all();
}

void TBackgroundEncoder::stopRecognizing() {
    std::lock_guard lock(m_mutex);
    m_readQueue.clear();
    m_reading.clear();
}

void TBackgroundEncoder::awaitRecognition(TPageList& pages, const std::string& languages,
                                          const std::function<void(int done, int total)>& progress) {
    const auto look = [&] {
        // Again each time: a page whose pixels changed under its worker is queued anew.
        recognize(pages, languages);
        TCount count{0, 0};
        for (int i = 0; i < pages.PageCount(); ++i) {
            if (pages.PageFormat(i) == pfNone) continue;
            ++count.total;
            if (pages.Recognition(i)) ++count.done;
        }
        return count;
    };
    awaitWorkers(look, {}, progress);
}

std::exception_ptr TBackgroundEncoder::engineFailure() const {
    std::lock_guard lock(m_mutex);
    return m_engineFailure;
}

const TBackgroundEncoder::Reader& TBackgroundEncoder::engineFor(TEngine& engine) {
    const auto languages = [this] {
        std::lock_guard lock(m_mutex);
        if (m_engineFailure) throw ocr::TRecognitionError(m_engineFailureMessage);
        return m_languages;
    };
    if (engine.reader && engine.languages == languages()) return engine.reader;
    // One worker at a time makes its engine: one that will not start is tried once.
    std::lock_guard making(m_engineMaking);
    const std::string wanted = languages();
    engine.reader = nullptr;
    try {
        engine.reader = m_readerMaker(wanted);
        engine.languages = wanted;
    } catch (...) {
        // Once is enough: every other worker would fail the same way.
        std::lock_guard lock(m_mutex);
        if (m_languages == wanted) {
            m_engineFailure = copyOfCurrent();
            m_engineFailureMessage = messageOfCurrent();
        }
        throw;
    }
    return engine.reader;
}

void TBackgroundEncoder::read(const TReadJob& job, TEngine& engine) {
    auto result = std::make_shared<TPageRecognition>();
    try {
        std::uint64_t version = 0;
        const std::shared_ptr<const TPageBitmap> page = job.store->get(job.id, version);
        if (!page || version != job.version) return;  // gone or changed since
        result->Text = engineFor(engine)(*page, job.dpi);
    } catch (const std::exception& error) {
        result->Outcome = TPageRecognition::State::Failed;
        result->Failure = error.what();
    } catch (...) {
        result->Outcome = TPageRecognition::State::Failed;
        result->Failure = "unknown failure";
    }
    job.store->setRecognition(job.id, job.version, std::move(result));
}

}  // namespace pagimo::app
