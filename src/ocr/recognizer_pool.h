#pragma once
// Engines for pages read on several threads at once: each reading borrows an idle engine, or
// starts one, and gives it back after, so there are never more engines than readings at once.

#include "ocr/recognizer.h"
#include "platform/idle_pool.h"

#include <memory>
#include <string>

namespace pagimo::ocr {

class TRecognizerPool {
public:
    // Starts the first engine at once, so a language that is not installed shows before any
    // page is read (it throws what TRecognizer throws).
    explicit TRecognizerPool(std::string languages);

    // Any thread: the page's text, read by an engine no other thread uses meanwhile.
    imaging::TPageText Recognize(const imaging::TPageBitmap& page, int dpi);

    std::size_t EngineCount() const { return m_engines.Made(); }

private:
    platform::TIdlePool<std::unique_ptr<TRecognizer>> m_engines;
};

}  // namespace pagimo::ocr
