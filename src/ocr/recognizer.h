#pragma once
// Text recognition of a page with Tesseract: one engine, started once with its languages and
// kept for every page after. An engine is not for two threads at a time; one per worker.

#include "imaging/page_bitmap.h"
#include "imaging/page_text.h"

#include "ocr/engine.h"

#include <string>

namespace pagimo::ocr {

class TRecognizer {
public:
    // `languages` as the setting gives them ("fra+eng"). Throws TBadLanguages for a setting
    // that is no list of codes, TMissingLanguage naming the first language whose data is not
    // installed, TRecognitionError when the engine will not start otherwise.
    explicit TRecognizer(const std::string& languages);
    ~TRecognizer();
    TRecognizer(const TRecognizer&) = delete;
    TRecognizer& operator=(const TRecognizer&) = delete;

    const std::string& Languages() const { return m_languages; }
    // The folder the engine took its language data from.
    std::string DataFolder() const;

    // The words of the page (1-bit, grey or colour, scanned at `dpi`) with their boxes and
    // confidence, in lines, and the direction the text runs. A page without text gives no
    // lines. Throws TRecognitionError when the engine fails on it.
    imaging::TPageText Recognize(const imaging::TPageBitmap& page, int dpi);

private:
    std::string m_languages;
    detail::EnginePtr m_api;
};

}  // namespace pagimo::ocr
