#pragma once
// Which way up a page lies, from Tesseract's orientation detection: one engine on the "osd" data,
// started once and kept. An engine is not for two threads at a time; one per worker.

#include "imaging/page_bitmap.h"
#include "ocr/engine.h"

#include <optional>

namespace pagimo::ocr {

struct TOrientation {
    int ClockwiseTurns = 0;  // quarter turns clockwise that bring the page upright, 0 to 3
    float Confidence = 0;    // the engine's, from 0 up; unbounded
};

class TOrientationFinder {
public:
    // Measured on drawn pages: lines that read the same upside down (SOS, 808) score up to 1.5
    // and are sometimes wrong; a line of capitals or figures alone 1.7 to 2.3, a line of prose 4,
    // two lines 11, a full page 25 to 40, all right. A page is better left than turned wrong.
    static constexpr float kLeastConfidence = 3.0f;

    // Throws TMissingLanguage("osd") when the orientation data is not installed,
    // TRecognitionError when the engine will not start otherwise.
    TOrientationFinder();
    ~TOrientationFinder();
    TOrientationFinder(const TOrientationFinder&) = delete;
    TOrientationFinder& operator=(const TOrientationFinder&) = delete;

    // What the engine makes of the page (1-bit, grey or colour, scanned at `dpi`), or nothing
    // when it finds too little text to tell. Throws TRecognitionError for an empty page.
    std::optional<TOrientation> Detect(const imaging::TPageBitmap& page, int dpi);

    // Quarter turns clockwise that bring the page upright, or nothing when the engine is unsure.
    std::optional<int> ClockwiseTurns(const imaging::TPageBitmap& page, int dpi);

private:
    detail::EnginePtr m_api;
};

}  // namespace pagimo::ocr
