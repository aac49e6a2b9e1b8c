#include "ocr/recognizer_pool.h"

namespace pagimo::ocr {

TRecognizerPool::TRecognizerPool(std::string languages)
    : m_engines([languages = std::move(languages)] { return std::make_unique<TRecognizer>(languages); }) {}

imaging::TPageText TRecognizerPool::Recognize(const imaging::TPageBitmap& page, int dpi) {
    // An engine that failed on a page reads the next one as well: each page starts afresh.
    platform::TIdlePool<std::unique_ptr<TRecognizer>>::TLoan engine(m_engines);
    return (*engine)->Recognize(page, dpi);
}

}  // namespace pagimo::ocr
