// The invisible text of image pages: one font for the document, built when it is saved (it
// holds a glyph for every character its pages used), and each page's words over its picture.

#include "imaging/page_text.h"
#include "pdf/deflated_stream.h"
#include "pdf/pdf_builder.h"
#include "pdf/text_font.h"
#include "pdf/text_layer.h"

namespace pagimo::pdf {

namespace {

// The text font's name in the shared resources.
constexpr char kTextFontResource[] = "F0";

}  // namespace

void TPDFBuilder::DrawTextLayer(const imaging::TPageText& text, std::int32_t left, std::int32_t top, std::int32_t width,
                                std::int32_t height, std::int32_t pixelWidth, std::int32_t pixelHeight) {
    if (text.Width != pixelWidth || text.Height != pixelHeight || pixelWidth < 1 || pixelHeight < 1) return;
    double pictureTop = top;
    FlipY(m_currentPage, pictureTop);
    const TPicturePlacement picture{static_cast<double>(left), pictureTop, static_cast<double>(width) / pixelWidth,
                                    static_cast<double>(height) / pixelHeight};
    if (!m_textFont) m_textFont = std::make_unique<TTextFont>();
    const std::string layer = TextLayerContent(text, picture, *m_textFont, kTextFontResource);
    if (layer.empty()) return;
    AppendContent(m_currentPage, layer);
    // The page is complete: a few dozen bytes a word would weigh on the file as they are.
    DeflateStreamData(PageContent(m_currentPage));
}

void TPDFBuilder::AddTextFont() {
    if (!m_textFont || m_textFont->Empty()) return;
    const TPDFObject& font = m_textFont->Build([this](TPDFObject& object) { Register(object); });
    ResourceDictionary("Font").AddEntry(kTextFontResource, std::make_unique<TPDFRefObject>(font.ObjectNumber, 0));
    dynamic_cast<TPDFArrayObject&>(*m_resources->FindEntry("ProcSet")).Add(std::make_unique<TPDFNameObject>("Text"));
}

}  // namespace pagimo::pdf
