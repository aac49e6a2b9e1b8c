#pragma once
// One PDF 1.4 document: the skeleton (catalog, one shared resource dictionary, information
// dictionary, page tree), numbered indirect objects, pages with their content streams, and the
// single front-to-back write of header, body, cross-reference table and trailer. A builder
// saves at most one document and is destroyed right after.

#include "codec/codec_error.h"
#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "imaging/progress.h"
#include "pdf/pdf_objects.h"
#include "platform/date_time.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


namespace pagimo::platform {
class Stream;
}

namespace pagimo::imaging {
struct TPageText;
}

namespace pagimo::pdf {

class TTextFont;

// The information strings; empty ones are left out of the document.
struct TPDFDocumentInfo {
    std::string Title;
    std::string Author;
    std::string Subject;
    std::string Keywords;
    std::string Creator;
    std::string Producer;
};

class TPDFBuilder {
public:
    TPDFBuilder();
    ~TPDFBuilder();
    TPDFBuilder(const TPDFBuilder&) = delete;
    TPDFBuilder& operator=(const TPDFBuilder&) = delete;

    // Gives the object the next number (the first registered object is 1).
    void Register(TPDFObject& object);

    // A new page of width x height points with an empty content stream; its index.
    int AddPage(std::int32_t width, std::int32_t height);
    TPDFStreamObject& PageContent(int page);
    void AppendContent(int page, std::string_view text);
    // A distance from the page's top edge becomes a PDF y coordinate.
    void FlipY(int page, double& y) const;
    int PageCount() const { return static_cast<int>(m_pageList.size()); }
    int CurrentPage() const { return m_currentPage; }
    std::pair<double, double> PageSize(int page) const;

    void AddGraphicsState(const std::string& name, const std::string& key, double value);
    // Names of the alpha graphics states, each created on first use of its level.
    std::string FillAlphaState(double alpha);
    std::string StrokeAlphaState(double alpha);

    // The non-empty strings, then CreationDate; a date of all zeros stands for now.
    void SetInfo(const TPDFDocumentInfo& info, platform::LocalDateTime date);

    // One page holding the bitmap, sized and compressed by the parameters (which it updates:
    // sample layout, and JPEG turned to Group 3 on 1-bit pages), with the invisible text of
    // `text` over it when it was recognised on a picture of the bitmap's size (the content of
    // such a page is then deflated and takes no more drawing). Answers the page index.
    int AddImagePage(const imaging::TPageBitmap& bitmap, imaging::TImageParams& params,
                     const imaging::ProgressRecord& progress, const imaging::TPageText* text = nullptr);

    // The same in two steps. The coding needs no builder, so pages may be coded on other
    // threads and added in order: the document is the same byte for byte.
    struct TCodedImage {
        std::unique_ptr<TPDFStreamObject> softMask;  // null for a bitmap without alpha
        std::unique_ptr<TPDFStreamObject> image;     // its dictionary complete but for SMask
        std::int32_t width = 0;                      // of the bitmap, in pixels
        std::int32_t height = 0;

        // A copy to add to a document while this one is kept (for the next save).
        TCodedImage Clone() const;
        std::size_t Bytes() const;  // of the image data
    };
    // `site` names the page in a coder's error.
    static TCodedImage CodeImage(const imaging::TPageBitmap& bitmap, imaging::TImageParams& params,
                                 const imaging::ProgressRecord& progress, const codec::TCodeSite& site = {});
    // params as CodeImage left them.
    int AddCodedImagePage(TCodedImage coded, const imaging::TImageParams& params,
                          const imaging::TPageText* text = nullptr);

    // Draws a coded image on the current page: top-left corner at (left, top) points from the
    // page's top-left corner, width x height points large, rotated about its centre by `angle`
    // degrees, with the given fill opacity.
    void DrawImage(std::int32_t width, std::int32_t height, TCodedImage coded, double opacity, double angle,
                   std::int32_t left, std::int32_t top);

    // Writes the whole document, with a fresh random identifier. Errors of the output
    // propagate; the builder is spent either way.
    void SaveToStream(platform::Stream& out, const TPDFDocumentInfo& info, platform::LocalDateTime date);

    const std::vector<TPDFObject*>& Objects() const { return m_objects; }
    const TPDFDictionaryObject& Resources() const { return *m_resources; }
    const TPDFDictionaryObject& Info() const { return *m_info; }
    const std::vector<std::unique_ptr<TPDFStreamObject>>& Images() const { return m_imageList; }

private:
    std::unique_ptr<TPDFDictionaryObject> BuildPageTree();
    TPDFDictionaryObject& ResourceDictionary(const char* key);
    std::string AlphaState(double alpha, const char* prefix, const char* key, std::array<bool, 256>& used);
    // Registers, lists and spills an image; its position in the image list.
    int AddImageStream(std::unique_ptr<TPDFStreamObject> image);
    static std::unique_ptr<TPDFStreamObject> BuildImageData(const imaging::TPageBitmap& bitmap,
                                                            imaging::TImageParams& params,
                                                            const imaging::ProgressRecord& progress,
                                                            const codec::TCodeSite& site);
    void WriteHeaderAndBody(platform::Stream& out);
    void WriteCrossReferenceAndTrailer(platform::Stream& out);
    void checkPage(int page) const;
    // The text over the picture drawn last on the current page, in the document's text font.
    void DrawTextLayer(const imaging::TPageText& text, std::int32_t left, std::int32_t top, std::int32_t width,
                       std::int32_t height, std::int32_t pixelWidth, std::int32_t pixelHeight);
    // Numbers the text font's objects and names it in the resources, when a page has text.
    void AddTextFont();

    std::unique_ptr<TPDFDictionaryObject> m_info;
    std::vector<std::unique_ptr<TPDFDictionaryObject>> m_pageList;
    std::unique_ptr<TPDFDictionaryObject> m_resources;
    std::vector<std::unique_ptr<TPDFStreamObject>> m_contentList;
    std::vector<std::unique_ptr<TPDFStreamObject>> m_imageList;
    std::unique_ptr<TPDFDictionaryObject> m_catalog;
    std::unique_ptr<TTextFont> m_textFont;  // the characters of every page's text
    std::vector<TPDFObject*> m_objects;  // not owning; element k is object k + 1

    std::array<bool, 256> m_strokeAlphaUsed{};
    std::array<bool, 256> m_fillAlphaUsed{};
    std::vector<std::pair<double, double>> m_pageSizes;
    int m_currentPage = -1;
    bool m_saved = false;
};

// The largest picture of the source's proportions that fits the box: scale = the smaller of
// the two quotients, each product truncated; never below 1.
std::pair<std::int32_t, std::int32_t> FitInto(std::int32_t sourceWidth, std::int32_t sourceHeight,
                                              std::int32_t boxWidth, std::int32_t boxHeight);

}  // namespace pagimo::pdf
