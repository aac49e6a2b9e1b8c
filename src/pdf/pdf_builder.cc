/*
 * Builds one PDF document in memory and writes it front to back in a single pass. The constructor
 * creates and numbers the catalog, the shared resource dictionary and the information dictionary.
 * AddPage numbers a content stream and a page dictionary for each page, and every page refers to
 * the same resource dictionary. Objects are written in the order they were registered, so each
 * number from Register matches a position in m_objects, and the cross-reference table reuses the
 * offsets WriteHeaderAndBody records. SaveToStream runs once: it fills the information dictionary,
 * adds the text font, builds the page tree and writes body, table and trailer; after that, new
 * pages and saves are refused.
 */
#include "pdf/pdf_builder.h"

#include "pdf/pdf_format.h"
#include "pdf/text_font.h"
#include "platform/error.h"
#include "platform/guid.h"
#include "platform/stream.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace pagimo::pdf {

namespace {

// Alpha is bucketed into the levels 0 to 255, one per slot of the 256-entry used arrays, and each
// level gets at most one graphics state.
constexpr int kMaxAlphaLevel = 255;
constexpr int kOffsetDigits = 10;
// WriteCrossReferenceAndTrailer throws rather than write a wider offset, because every
// cross-reference line must stay exactly 20 bytes long.
constexpr std::int64_t kLargestOffset = 9'999'999'999;  // ten digits in the xref table

// "%PDF-1.4", then a comment of four bytes above 127 that marks the file as binary.
constexpr char kHeader[] = "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n";

std::unique_ptr<TPDFNameObject> name(const char* value) { return std::make_unique<TPDFNameObject>(value); }

// The object must already be registered, so that its ObjectNumber is the one it is written under;
// the generation is always 0.
std::unique_ptr<TPDFRefObject> referenceTo(const TPDFObject& object) {
    return std::make_unique<TPDFRefObject>(object.ObjectNumber, 0);
}

}  // namespace

// Registration order fixes the numbers: catalog 1, resources 2, info 3, then each page's content
// stream and page dictionary as they are added. The catalog's Pages entry is only inserted at save
// time.
TPDFBuilder::TPDFBuilder()
    : m_info(std::make_unique<TPDFDictionaryObject>()),
      m_resources(std::make_unique<TPDFDictionaryObject>()),
      m_catalog(std::make_unique<TPDFDictionaryObject>()) {
    m_catalog->AddEntry("Type", name("Catalog"));
    Register(*m_catalog);

    auto procSet = std::make_unique<TPDFArrayObject>();
    procSet->Add(name("PDF"));
    procSet->Add(name("ImageB"));
    m_resources->AddEntry("ProcSet", std::move(procSet));
    m_resources->AddEntry("XObject", std::make_unique<TPDFDictionaryObject>());
    m_resources->AddEntry("Font", std::make_unique<TPDFDictionaryObject>());
    m_resources->AddEntry("ExtGState", std::make_unique<TPDFDictionaryObject>());
    m_resources->NotOwned = true;
    Register(*m_resources);

    Register(*m_info);
}

TPDFBuilder::~TPDFBuilder() {
    m_info.reset();
    m_pageList.clear();
    m_resources.reset();
    m_contentList.clear();
    m_imageList.clear();
    m_catalog.reset();
    m_textFont.reset();
}

// The number is taken from the list length, so element k of m_objects is object k + 1; registering
// the same object twice lists it twice and leaves it with the later number.
void TPDFBuilder::Register(TPDFObject& object) {
    m_objects.push_back(&object);
    object.ObjectNumber = static_cast<std::int32_t>(m_objects.size());
}

void TPDFBuilder::checkPage(int page) const {
    if (page < 0 || page >= PageCount())
        throw std::out_of_range("PDF page " + std::to_string(page) + " does not exist");
}

// The content stream is registered before its page, so a page's number is always its content's
// number plus one. The new page becomes the current page, with a MediaBox of [0 0 width height].
int TPDFBuilder::AddPage(std::int32_t width, std::int32_t height) {
    if (m_saved) throw std::logic_error("PDF page added after the document was saved");
    auto mediaBox = std::make_unique<TPDFArrayObject>();
    for (const std::int32_t value : {0, 0, width, height}) mediaBox->Add(std::make_unique<TPDFIntegerObject>(value));

    auto content = std::make_unique<TPDFStreamObject>();
    Register(*content);
    auto page = std::make_unique<TPDFDictionaryObject>();
    page->AddEntry("Type", name("Page"));
    page->AddEntry("Resources", referenceTo(*m_resources));
    page->AddEntry("MediaBox", std::move(mediaBox));
    page->AddEntry("Contents", referenceTo(*content));
    Register(*page);
    m_contentList.push_back(std::move(content));
    m_pageList.push_back(std::move(page));

    // m_pageSizes is kept parallel to m_pageList, so the page sizes used by FlipY and PageSize
    // share the page indices checkPage validates.
    m_currentPage = PageCount() - 1;
    m_pageSizes.resize(static_cast<std::size_t>(m_currentPage) + 1);
    m_pageSizes[static_cast<std::size_t>(m_currentPage)] = {static_cast<double>(width), static_cast<double>(height)};
    return m_currentPage;
}

TPDFStreamObject& TPDFBuilder::PageContent(int page) {
    checkPage(page);
    return *m_contentList[static_cast<std::size_t>(page)];
}

void TPDFBuilder::AppendContent(int page, std::string_view text) {
    TPDFStreamObject& content = PageContent(page);
    // A Filter entry means the stream bytes are already compressed, so plain text appended to them
    // would corrupt the stream.
    if (content.Dictionary->FindEntry("Filter") != nullptr)
        throw std::logic_error("PDF content appended to page " + std::to_string(page) + " after it was deflated");
    content.AppendData(text.data(), text.size());
}

// For example, on a page 792 points high, 72 points from the top becomes y = 720.
void TPDFBuilder::FlipY(int page, double& y) const {
    checkPage(page);
    y = m_pageSizes[static_cast<std::size_t>(page)].second - y;
}

std::pair<double, double> TPDFBuilder::PageSize(int page) const {
    checkPage(page);
    return m_pageSizes[static_cast<std::size_t>(page)];
}

TPDFDictionaryObject& TPDFBuilder::ResourceDictionary(const char* key) {
    return dynamic_cast<TPDFDictionaryObject&>(*m_resources->FindEntry(key));
}

void TPDFBuilder::AddGraphicsState(const std::string& stateName, const std::string& key, double value) {
    auto state = std::make_unique<TPDFDictionaryObject>();
    state->AddEntry(key, std::make_unique<TPDFRealObject>(value));
    ResourceDictionary("ExtGState").AddEntry(stateName, std::move(state));
}

// Example: alpha 0.5 gives 127.5, truncated to level 127, and the name GSF127; NaN gives level 0,
// and values outside 0..1 clamp to 0 or 255. The state is created with the alpha of the first call
// at that level, so a later 0.499 (also 127) reuses the state that holds 0.5.
std::string TPDFBuilder::AlphaState(double alpha, const char* prefix, const char* key, std::array<bool, 256>& used) {
    const double scaled = std::isnan(alpha) ? 0.0 : std::trunc(alpha * kMaxAlphaLevel);
    const int level = static_cast<int>(std::clamp(scaled, 0.0, static_cast<double>(kMaxAlphaLevel)));
    std::string stateName = prefix + FormatInteger(level);
    if (!used[static_cast<std::size_t>(level)]) {
        AddGraphicsState(stateName, key, alpha);
        used[static_cast<std::size_t>(level)] = true;
    }
    return stateName;
}

std::string TPDFBuilder::FillAlphaState(double alpha) { return AlphaState(alpha, "GSF", "ca", m_fillAlphaUsed); }

std::string TPDFBuilder::StrokeAlphaState(double alpha) { return AlphaState(alpha, "GSS", "CA", m_strokeAlphaUsed); }

// Each call appends its entries, so a second call would add duplicate keys. The date is formatted
// after a "D:" prefix.
void TPDFBuilder::SetInfo(const TPDFDocumentInfo& info, platform::LocalDateTime date) {
    const std::pair<const char*, const std::string*> strings[] = {
        {"Title", &info.Title},       {"Author", &info.Author},   {"Subject", &info.Subject},
        {"Keywords", &info.Keywords}, {"Creator", &info.Creator}, {"Producer", &info.Producer},
    };
    for (const auto& [key, value] : strings)
        if (!value->empty()) m_info->AddEntry(key, std::make_unique<TPDFStringObject>(*value));
    if (date == platform::LocalDateTime{}) date = platform::localNow();
    m_info->AddEntry("CreationDate",
                     std::make_unique<TPDFStringObject>(Concat({"D:", platform::formatDateTime(platform::kPdfDatePattern, date)})));
}

// The Pages node is registered last, so it gets the highest number, and SaveToStream's cleanup
// depends on that. Each page gains a Parent entry, and the catalog gets Pages at position 1, right
// after Type.
std::unique_ptr<TPDFDictionaryObject> TPDFBuilder::BuildPageTree() {
    auto pages = std::make_unique<TPDFDictionaryObject>();
    Register(*pages);
    pages->AddEntry("Type", name("Pages"));
    auto kids = std::make_unique<TPDFArrayObject>();
    for (auto& page : m_pageList) {
        kids->Add(referenceTo(*page));
        page->AddEntry("Parent", referenceTo(*pages));
    }
    pages->AddEntry("Kids", std::move(kids));
    pages->AddEntry("Count", std::make_unique<TPDFIntegerObject>(PageCount()));
    m_catalog->InsertEntry(1, "Pages", referenceTo(*pages));
    return pages;
}

// The header comes first, so the first object's offset already lies past it.
void TPDFBuilder::WriteHeaderAndBody(platform::Stream& out) {
    WriteBytes(out, kHeader, sizeof kHeader - 1);
    for (TPDFObject* object : m_objects) {
        const std::int64_t position = StreamPosition(out);
        WriteText(out, FormatInteger(object->ObjectNumber) + " 0 obj\n");
        object->Write(out);
        WriteText(out, "\nendobj\n");
        // Set after Write, which stores the position of the object's own syntax; the
        // cross-reference table needs the start of the "N 0 obj" line instead.
        object->Offset = position;
    }
}

void TPDFBuilder::WriteCrossReferenceAndTrailer(platform::Stream& out) {
    const std::int64_t tablePosition = StreamPosition(out);
    // One more than the object count, because entry 0 is the free head written on the next line.
    const std::string size = FormatInteger(static_cast<std::int64_t>(m_objects.size()) + 1);
    std::string text = Concat({"xref\n0 ", size, "\n0000000000 65535 f \n"});
    for (const TPDFObject* object : m_objects) {
        if (object->Offset > kLargestOffset)
            throw platform::Error("Cannot write the PDF document: it exceeds the 10-digit offsets of its cross-reference table");
        std::string offset = FormatInteger(object->Offset);
        // Left-padded with zeros to ten digits; for example, offset 1234 becomes 0000001234.
        offset.insert(0, static_cast<std::size_t>(kOffsetDigits) - offset.size(), '0');
        text += offset + " 00000 n \n";
    }
    // A new identifier is drawn on each save, and both elements of /ID use the same value.
    const std::string identifier = Concat({"<", platform::toHexString(platform::newGuid()), ">"});
    text += Concat({"trailer\n<< /Size ", size, "\n/Root ", FormatInteger(m_catalog->ObjectNumber), " 0 R\n/Info ",
                    FormatInteger(m_info->ObjectNumber), " 0 R\n/ID [", identifier, " ", identifier, "]>>\n"});
    // startxref gives the position of the "xref" keyword recorded before the table was built.
    text += Concat({"startxref\n", FormatInteger(tablePosition), "\n%%EOF\n"});
    WriteText(out, text);
}

void TPDFBuilder::SaveToStream(platform::Stream& out, const TPDFDocumentInfo& info, platform::LocalDateTime date) {
    // m_saved is set before any work is done, so a save that throws still leaves the builder
    // spent.
    if (m_saved) throw std::logic_error("A PDF builder saves one document only");
    m_saved = true;
    SetInfo(info, date);
    AddTextFont();
    std::unique_ptr<TPDFDictionaryObject> pages = BuildPageTree();
    // The Pages node dies with this call; it must not stay listed.
    struct Unlist {
        std::vector<TPDFObject*>& objects;
        ~Unlist() { objects.pop_back(); }
    } unlist{m_objects};
    WriteHeaderAndBody(out);
    WriteCrossReferenceAndTrailer(out);
}

}  // namespace pagimo::pdf
