#include "ocr/orientation.h"

#include "ocr/ocr_error.h"
#include "ocr/page_image.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

namespace pagimo::ocr {

namespace {

constexpr const char* kOrientationData = "osd";
constexpr int kDegreesPerTurn = 90;
constexpr int kTurns = 4;
// Orientation is told from the shapes of letters: at 150 dpi the engine no longer finds 8-point
// text it finds at 300, so only finer scans are halved, each halving a quarter of the work.
constexpr int kDetectionDpi = 300;
// Leptonica's halvings want a few pixels each way; a page smaller holds no letter anyway.
constexpr int kLeastHalvedSide = 16;

// Letters are told by their shapes, not their colours: made grey here, a colour page takes the
// engine an eighth less time than when it makes it grey itself.
detail::PixPtr greyOf(detail::PixPtr pix) {
    if (pixGetDepth(pix.get()) != 32) return pix;
    detail::PixPtr grey(pixConvertRGBToLuminance(pix.get()));
    if (!grey) throw TRecognitionError("Cannot make the page grey for orientation detection: out of memory");
    return grey;
}

// Halves the page while it stays at kDetectionDpi or over, greys averaging the pixels halved.
detail::PixPtr reduced(detail::PixPtr pix, int& dpi) {
    while (dpi / 2 >= kDetectionDpi && pixGetWidth(pix.get()) >= kLeastHalvedSide &&
           pixGetHeight(pix.get()) >= kLeastHalvedSide) {
        Pix* half = pixGetDepth(pix.get()) == 1 ? pixScaleToGray2(pix.get()) : pixScaleAreaMap2(pix.get());
        if (!half) throw TRecognitionError("Cannot reduce the page for orientation detection: out of memory");
        pix.reset(half);
        dpi /= 2;
        pixSetResolution(pix.get(), dpi, dpi);
    }
    return pix;
}

}  // namespace

TOrientationFinder::TOrientationFinder() : m_api(detail::StartEngine(kOrientationData)) {
    if (!m_api) throw TMissingLanguage(kOrientationData);
    m_api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
}

TOrientationFinder::~TOrientationFinder() = default;

std::optional<TOrientation> TOrientationFinder::Detect(const imaging::TPageBitmap& page, int dpi) {
    if (page.IsEmpty()) throw TRecognitionError("Orientation detection was given an empty page");
    detail::UseOneThread();
    if (dpi <= 0) dpi = detail::kFallbackDpi;
    {
        const detail::PixPtr image = reduced(greyOf(detail::PageImage(page, dpi)), dpi);
        m_api->SetImage(image.get());  // the engine keeps a copy of its own
    }
    m_api->SetSourceResolution(dpi);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool found = m_api->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    m_api->Clear();
    if (!found || degrees % kDegreesPerTurn != 0) return std::nullopt;
    // The engine gives how far the page lies turned clockwise; turning it back is the rest of a
    // whole turn.
    const int lying = degrees / kDegreesPerTurn % kTurns;
    return TOrientation{(kTurns - lying) % kTurns, confidence};
}

std::optional<int> TOrientationFinder::ClockwiseTurns(const imaging::TPageBitmap& page, int dpi) {
    const std::optional<TOrientation> found = Detect(page, dpi);
    if (!found || found->Confidence < kLeastConfidence) return std::nullopt;
    return found->ClockwiseTurns;
}

}  // namespace pagimo::ocr
