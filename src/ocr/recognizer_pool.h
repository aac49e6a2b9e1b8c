#pragma once
// Engines for pages read on several threads at once: each reading borrows an idle engine, or
// starts one, and gives it back after, so there are never more engines than readings at once.

#include "ocr/recognizer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pagimo::ocr {

class TRecognizerPool {
public:
    // Starts the first engine at once, so a language that is not installed shows before any
    // page is read (it throws what TRecognizer throws).
    explicit TRecognizerPool(std::string languages);

    // Any thread: the page's text, read by an engine no other thread uses meanwhile.
    imaging::TPageText Recognize(const imaging::TPageBitmap& page, int dpi);

    std::size_t EngineCount() const;

private:
    std::unique_ptr<TRecognizer> borrow();
    void giveBack(std::unique_ptr<TRecognizer> engine);

    const std::string m_languages;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<TRecognizer>> m_idle;
    std::size_t m_started = 0;
};

}  // namespace pagimo::ocr
