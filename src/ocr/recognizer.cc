/*
 * Runs Tesseract on one page at a time and turns its result into a TPageText. The constructor
 * checks the setting, starts the engine and checks that every asked language loaded. Recognize
 * sets the page as a Pix with its resolution, recognizes, and walks the words through collect. It
 * then clears the engine for the next page.
 */
#include "ocr/recognizer.h"

#include "ocr/engine.h"
#include "ocr/languages.h"
#include "ocr/ocr_error.h"
#include "ocr/page_image.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>

namespace pagimo::ocr {

using imaging::TPageText;
using imaging::TTextBox;
using imaging::TTextDirection;

namespace {

std::vector<std::string> loadedLanguages(tesseract::TessBaseAPI& api) {
    std::vector<std::string> loaded;
    api.GetLoadedLanguagesAsVector(&loaded);
    return loaded;
}

TTextBox boxAt(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
    TTextBox box;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (it.BoundingBox(level, &left, &top, &right, &bottom)) box = {left, top, right, bottom};
    return box;
}

// The row the baseline crosses in the middle of the line.
std::int32_t baselineRow(const tesseract::ResultIterator& it, const TTextBox& box) {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // When the engine gives no baseline, the bottom of the line's box is used.
    if (!it.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2)) return box.Bottom;
    // A vertical baseline has no slope to follow, so its middle row is taken.
    if (x1 == x2) return (y1 + y2) / 2;
    const double middle = (box.Left + box.Right) / 2.0;
    // Reads the baseline at the box's middle column, rounded. For a baseline from (0, 100) to
    // (200, 110) and a box from 0 to 100: middle is 50, and 100 + 10 * 50 / 200 + 0.5 = 103.
    return static_cast<std::int32_t>(y1 + (y2 - y1) * (middle - x1) / (x2 - x1) + 0.5);
}

TTextDirection directionAt(const tesseract::ResultIterator& it) {
    tesseract::Orientation orientation{};
    tesseract::WritingDirection writing{};
    tesseract::TextlineOrder order{};
    float deskew = 0;
    it.Orientation(&orientation, &writing, &order, &deskew);
    // Lines turned a quarter clockwise read downwards on the page as it lies.
    if (orientation == tesseract::ORIENTATION_PAGE_RIGHT || writing == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM)
        return TTextDirection::TopToBottom;
    return writing == tesseract::WRITING_DIRECTION_RIGHT_TO_LEFT ? TTextDirection::RightToLeft
                                                                 : TTextDirection::LeftToRight;
}

std::string wordText(const tesseract::ResultIterator& it) {
    const std::unique_ptr<char[]> text(it.GetUTF8Text(tesseract::RIL_WORD));
    return text ? std::string(text.get()) : std::string();
}

void collect(tesseract::ResultIterator& it, TPageText& page) {
    bool directionKnown = false;
    it.Begin();
    do {
        // Empty words and words of only spaces, tabs or newlines are dropped, so they never open a
        // line.
        if (it.Empty(tesseract::RIL_WORD)) continue;
        std::string text = wordText(it);
        if (text.find_first_not_of(" \t\n") == std::string::npos) continue;
        // A line opens at the first kept word, then at each word that begins one of the engine's
        // lines. Its box and baseline are read there.
        if (page.Lines.empty() || it.IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            imaging::TTextLine& line = page.Lines.emplace_back();
            line.Box = boxAt(it, tesseract::RIL_TEXTLINE);
            line.Baseline = baselineRow(it, line.Box);
        }
        if (!directionKnown) {
            page.Direction = directionAt(it);
            directionKnown = true;
        }
        // Confidence is held within 0 to 100, whatever the engine reports.
        page.Lines.back().Words.push_back(
            {std::move(text), boxAt(it, tesseract::RIL_WORD), std::clamp(it.Confidence(tesseract::RIL_WORD), 0.0f, 100.0f)});
    } while (it.Next(tesseract::RIL_WORD));
}

}  // namespace

TRecognizer::TRecognizer(const std::string& languages) : m_languages(languages) {
    // The setting is checked first, so a bad one throws TBadLanguages before any engine starts.
    const std::vector<std::string> codes = SplitLanguages(languages);
    m_api = detail::StartEngine(languages);
    if (!m_api) {
        // Only the first language stops the engine; whether its data is there tells why.
        if (!detail::StartEngine(codes.front())) throw TMissingLanguage(codes.front());
        throw TRecognitionError("The text recognition engine would not start with the languages \"" + languages + "\"");
    }
    // The others it leaves out by itself.
    const std::vector<std::string> loaded = loadedLanguages(*m_api);
    // For example, with fra+eng and only fra installed, loaded holds just fra and this throws
    // TMissingLanguage("eng"). Codes go in setting order, so the first missing one is named.
    for (const std::string& code : codes)
        if (std::find(loaded.begin(), loaded.end(), code) == loaded.end()) throw TMissingLanguage(code);
    m_api->SetPageSegMode(tesseract::PSM_AUTO);
}

TRecognizer::~TRecognizer() = default;

std::string TRecognizer::DataFolder() const { return m_api->GetDatapath(); }

TPageText TRecognizer::Recognize(const imaging::TPageBitmap& page, int dpi) {
    if (page.IsEmpty()) throw TRecognitionError("Text recognition was given an empty page");
    detail::UseOneThread();
    if (dpi <= 0) dpi = detail::kFallbackDpi;
    {
        const detail::PixPtr image = detail::PageImage(page, dpi);
        m_api->SetImage(image.get());  // the engine keeps a copy of its own
    }
    m_api->SetSourceResolution(dpi);
    TPageText text;
    text.Width = page.Width();
    text.Height = page.Height();
    const int failed = m_api->Recognize(nullptr);
    if (failed == 0) {
        const std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
        if (it) collect(*it, text);
    }
    // Clear runs before a failure is thrown, so the engine keeps no image or result for the next
    // page either way.
    m_api->Clear();
    if (failed != 0) throw TRecognitionError("The text recognition engine failed on the page");
    return text;
}

}  // namespace pagimo::ocr
