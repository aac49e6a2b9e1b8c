/*
 * Turns pages into one PDF document, either all at once from the page list or one page at a time
 * through TPdfFileWriter. Both paths hand pages to a TPageCoder, which codes them on several
 * threads and adds them to a shared TPDFBuilder in submission order. Each page that joins fires an
 * "added" callback. Once every page has joined, the builder writes the whole document in one pass.
 * A page coded ahead through CodeReadyPdfPage is reused while it still matches the page's
 * parameters and method. File saves go through an AtomicOutputFile, and a stop signal before
 * commit discards it, so no partial document appears under the target name.
 */
#include "pdf/pdf_save.h"

#include "pdf/page_coder.h"
#include "pdf/pdf_builder.h"

#include "imaging/page_list.h"
#include "imaging/page_strip_io.h"
#include "imaging/page_text.h"
#include "imaging/progress.h"
#include "platform/error.h"
#include "platform/ordered_work.h"
#include "platform/stop_signal.h"
#include "platform/temp_file.h"

#include <memory>
#include <new>
#include <utility>

namespace pagimo::pdf {

namespace {

// The progress scale: each page is worth kWholeWork / count of it.
constexpr double kWholeWork = 100.0;

// The six information strings in the order TPDFDocumentInfo takes them: title, author, subject,
// keywords, creator, producer.
TPDFDocumentInfo documentInfo(const imaging::TImageParams& params) {
    return {params.PdfTitle, params.PdfAuthor, params.PdfSubject,
            params.PdfKeywords, params.PdfCreator, params.PdfProducer};
}

// Keeps the coded image together with two sets of parameters: the ones it was coded from, passed
// to the base for matching, and the ones the page takes once coded.
class TReadyPdfPage final : public imaging::TReadyStream {
public:
    TReadyPdfPage(const imaging::TImageParams& source, imaging::TBilevelMethod method,
                  TPDFBuilder::TCodedImage image, imaging::TImageParams coded)
        : TReadyStream(imaging::TDocumentFormat::Pdf, source, method), Image(std::move(image)), Coded(std::move(coded)) {}
    std::size_t Bytes() const override { return Image.Bytes(); }

    const TPDFBuilder::TCodedImage Image;
    const imaging::TImageParams Coded;  // the page's parameters once it is in a document
};

// The page coded ahead of the save for this page as it is, if there is one.
std::shared_ptr<const TReadyPdfPage> readyPage(const imaging::TPageList& pages, int k, imaging::TBilevelMethod method) {
    // The cast yields null for a ready stream of another format. Matches then compares the page's
    // current parameters and the method, so a page edited since it was coded is coded again.
    auto ready = std::dynamic_pointer_cast<const TReadyPdfPage>(pages.ReadyStream(k));
    return ready && ready->Matches(imaging::TDocumentFormat::Pdf, pages.PageParams(k), method) ? ready : nullptr;
}

// The text recognised on page k as its pixels are now, if recognition went through.
std::shared_ptr<const imaging::TPageText> recognisedText(const imaging::TPageList& pages, int k) {
    std::shared_ptr<const imaging::TPageRecognition> result = pages.Recognition(k);
    if (!result || result->Outcome != imaging::TPageRecognition::State::Done) return nullptr;
    // Aliasing constructor: the pointer addresses Text but shares ownership of the whole
    // recognition result, which keeps the result alive while the coder uses it.
    return {result, &result->Text};
}

// Prepares every page, then writes the document; the caller signals the end of the work.
void writeDocument(imaging::TPageStripIO& io, platform::Stream& out, bool selectedPages) {
    imaging::TPageList& pages = io.Pages();
    const int count = io.PagesToProcess(selectedPages);
    // No page means no bytes and no progress reports, but the caller still signals the end of the
    // work.
    if (count <= 0) return;

    // Example: with count 3, perPage is 33.33, and the reports after the three pages are 0, 33 and
    // 66, because done is read before it is incremented.
    const double perPage = kWholeWork / count;
    TPDFBuilder builder;
    int done = 0;
    {
        // Every core codes pages while the document takes them in order.
        TPageCoder coder(builder, io.BilevelConversionMethod, platform::CoreCount());
        // Captures index by value and pages, io and done by reference. These stay valid because
        // the coder is destroyed at the end of the enclosing block, before they go out of scope.
        // The callback writes the coded parameters back into the list.
        const auto added = [&](int index) {
            return [&, index](const imaging::TImageParams& coded, bool refused) {
                pages.PageParams(index) = coded;
                // A page cut short by a stop signal is no page: the save ends here.
                if (refused || platform::StopSignal() != 0) io.Aborting = true;
                if (io.OnProgress) io.OnProgress(&io, static_cast<int>(done * perPage));
                ++done;
            };
        };
        // Once a callback raises Aborting, no further page is submitted.
        for (int i = 0; i < count && !io.Aborting; ++i) {
            const int index = io.PageToProcess(selectedPages, i);
            auto text = recognisedText(pages, index);
            // The ready page is shared and const, so the document gets a clone of its coded image;
            // any other page is coded from its bitmap.
            if (const auto ready = readyPage(pages, index, io.BilevelConversionMethod))
                coder.submitCoded(ready->Image.Clone(), ready->Coded, std::move(text), added(index));
            else
                coder.submit(pages.PageBitmap(index), pages.PageParams(index), std::move(text), added(index));
        }
        coder.finish([&io] { return io.Aborting; });
    }
    // Reached only after the coder is gone, so every callback has run and done is final. The stop
    // signal is tested first, so its message names the signal even when a callback also raised
    // Aborting.
    if (const int signal = platform::StopSignal(); signal != 0)
        throw platform::Error("The PDF save was stopped by " + platform::SignalName(signal) + "; no document was written");
    if (io.Aborting)
        throw platform::Error("The PDF save was aborted after " + std::to_string(done) + " of " +
                              std::to_string(count) + " pages; no document was written");
    // The information strings come from page 0 of the list, whose parameters a callback may just
    // have replaced with the coded ones.
    builder.SaveToStream(out, documentInfo(pages.PageParams(0)), platform::LocalDateTime{});
}

// Runs a step of the save into `file`; a failure removes the temporary file and names the target.
template <class Step>
void guardedSave(platform::AtomicOutputFile& file, const std::string& fileName, Step&& step) {
    platform::RunWriteStep(file, "Cannot save \"" + fileName + "\"", std::forward<Step>(step));
}

// A stop signal during the last step still leaves no document.
void failIfStopped(platform::AtomicOutputFile& file, const std::string& fileName) {
    if (const int signal = platform::StopSignal(); signal != 0) {
        // Discarding before the throw removes the temporary file and leaves any existing file of
        // that name untouched.
        file.discard();
        throw platform::Error("Cannot save \"" + fileName + "\": the save was stopped by " + platform::SignalName(signal));
    }
}

}  // namespace

void SavePagesToPdfStream(imaging::TPageStripIO& io, platform::Stream& out, bool selectedPages) {
    // Reset so that an abort left over from an earlier save cannot stop this one.
    io.Aborting = false;
    try {
        writeDocument(io, out, selectedPages);
    } catch (...) {
        // Finish is signalled on the error path too, and the original exception is rethrown
        // unchanged.
        io.SignalFinishWork();
        throw;
    }
    io.SignalFinishWork();
}

void SavePagesToPdfFile(imaging::TPageStripIO& io, const std::string& fileName, bool selectedPages,
                        platform::CommitMode mode) {
    io.Aborting = false;
    platform::AtomicOutputFile file(fileName, mode);
    guardedSave(file, fileName, [&] { SavePagesToPdfStream(io, file.stream(), selectedPages); });
    // The order is write, then check for a stop signal, then commit; only commit makes the file
    // appear under its name.
    failIfStopped(file, fileName);
    file.commit();  // its errors name the file
}

std::shared_ptr<const imaging::TReadyStream> CodeReadyPdfPage(const imaging::TPageBitmap& page,
                                                              const imaging::TImageParams& params,
                                                              imaging::TBilevelMethod method) {
    // Codes on the calling thread. A refused page throws, and then no ready page exists.
    TPageCoder::TCoded coded = TPageCoder::code(page, params, method);
    if (coded.refused) throw platform::Error("the page could not be coded");
    return std::make_shared<const TReadyPdfPage>(params, method, std::move(coded.image), std::move(coded.params));
}

// The builder is created before the coder, which holds a reference to it; the member declaration
// order guarantees this.
TPdfFileWriter::TPdfFileWriter(const std::string& fileName, imaging::TBilevelMethod method, platform::CommitMode mode,
                               unsigned coders)
    : TDocumentWriter(fileName, method, mode),
      m_builder(std::make_unique<TPDFBuilder>()),
      m_coder(std::make_unique<TPageCoder>(*m_builder, method, coders)) {}

TPdfFileWriter::~TPdfFileWriter() = default;

TPageCoder::Added TPdfFileWriter::added() {
    // Throwing on a refused page or a pending stop signal ends the save. m_info is taken only from
    // the first page that joins, and it is what marks that the document has a page at all.
    return [this](const imaging::TImageParams& params, bool refused) {
        if (refused) throw platform::Error("the page could not be prepared");
        if (const int signal = platform::StopSignal(); signal != 0)
            throw platform::Error("the save was stopped by " + platform::SignalName(signal));
        if (!m_info) m_info = std::make_unique<TPDFDocumentInfo>(documentInfo(params));
    };
}

void TPdfFileWriter::add(const imaging::TPageBitmap& page, imaging::TImageParams& params) { add(page, params, nullptr); }

void TPdfFileWriter::add(imaging::TPageBitmap&& page, imaging::TImageParams params) {
    add(std::move(page), std::move(params), nullptr);
}

void TPdfFileWriter::add(const imaging::TPageBitmap& page, imaging::TImageParams& params,
                         std::shared_ptr<const imaging::TPageText> text) {
    guardedSave(m_file, m_fileName, [&] { m_coder->addNow(page, params, text, added()); });
}

void TPdfFileWriter::add(imaging::TPageBitmap&& page, imaging::TImageParams params,
                         std::shared_ptr<const imaging::TPageText> text) {
    // The page was moved in, so the method is set on it directly; it then becomes a shared bitmap
    // that can be coded on another thread.
    page.BilevelConversionMethod = m_method;  // the page is ours now: no copy to set it
    guardedSave(m_file, m_fileName, [&] {
        m_coder->submit(std::make_shared<const imaging::TPageBitmap>(std::move(page)), std::move(params),
                        std::move(text), added());
    });
}

void TPdfFileWriter::finish() {
    // Waits for every submitted page to join. If none joined, m_info is still null, and the save
    // fails before a single document byte is written.
    guardedSave(m_file, m_fileName, [&] { m_coder->finish(); });
    if (!m_info) throw platform::Error("Cannot save \"" + m_fileName + "\": there is no page to write");
    guardedSave(m_file, m_fileName, [&] { m_builder->SaveToStream(m_file.stream(), *m_info, platform::LocalDateTime{}); });
    // A stop signal raised while the builder was writing still discards the file before commit.
    failIfStopped(m_file, m_fileName);
    m_file.commit();
}

}  // namespace pagimo::pdf
