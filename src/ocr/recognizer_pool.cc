#include "ocr/recognizer_pool.h"

namespace pagimo::ocr {

TRecognizerPool::TRecognizerPool(std::string languages) : m_languages(std::move(languages)) {
    m_idle.push_back(std::make_unique<TRecognizer>(m_languages));
    m_started = 1;
}

imaging::TPageText TRecognizerPool::Recognize(const imaging::TPageBitmap& page, int dpi) {
    std::unique_ptr<TRecognizer> engine = borrow();
    // An engine that failed on a page reads the next one as well: each page starts afresh.
    struct TGiveBack {
        TRecognizerPool& pool;
        std::unique_ptr<TRecognizer>& engine;
        ~TGiveBack() { pool.giveBack(std::move(engine)); }
    } giveBack{*this, engine};
    return engine->Recognize(page, dpi);
}

std::size_t TRecognizerPool::EngineCount() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

std::unique_ptr<TRecognizer> TRecognizerPool::borrow() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<TRecognizer> engine = std::move(m_idle.back());
            m_idle.pop_back();
            return engine;
        }
    }
    auto engine = std::make_unique<TRecognizer>(m_languages);  // seconds: outside the lock
    std::lock_guard lock(m_mutex);
    ++m_started;
    return engine;
}

void TRecognizerPool::giveBack(std::unique_ptr<TRecognizer> engine) {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(engine));
}

}  // namespace pagimo::ocr
