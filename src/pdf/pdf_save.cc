#include "pdf/pdf_save.h"

#include "pdf/pdf_builder.h"

#include "imaging/page_strip_io.h"
#include "imaging/progress.h"
#include "platform/error.h"
#include "platform/stop_signal.h"
#include "platform/temp_file.h"

#include <algorithm>
#include <memory>
#include <new>

namespace pagimo::pdf {

namespace {

constexpr double kWholeWork = 100.0;

TPDFDocumentInfo documentInfo(const imaging::TImageParams& params) {
    return {params.PdfTitle, params.PdfAuthor, params.PdfSubject,
            params.PdfKeywords, params.PdfCreator, params.PdfProducer};
}

// One image page of the document, with the save's bilevel conversion method. The page is
// handed over untouched unless its method must first be set.
void addPage(TPDFBuilder& builder, const imaging::TPageBitmap& page, imaging::TBilevelMethod method,
             imaging::TImageParams& params, const imaging::ProgressRecord& progress) {
    if (page.BilevelConversionMethod == method) {
        builder.AddImagePage(page, params, progress);
        return;
    }
    imaging::TPageBitmap work(page);
    work.BilevelConversionMethod = method;
    builder.AddImagePage(work, params, progress);
}

// Prepares every page, then writes the document; the caller signals the end of the work.
void writeDocument(imaging::TPageStripIO& io, platform::Stream& out, bool selectedPages) {
    imaging::TPageList& pages = io.Pages();
    const int count = io.PagesToProcess(selectedPages);
    if (count <= 0) return;

    const double perPage = kWholeWork / count;
    imaging::ProgressRecord inner;
    inner.Aborting = &io.Aborting;
    TPDFBuilder builder;
    int done = 0;
    for (; done < count && !io.Aborting; ++done) {
        const int index = io.PageToProcess(selectedPages, done);
        addPage(builder, *pages.PageBitmap(index), io.BilevelConversionMethod, pages.PageParams(index), inner);
        // A page cut short by a stop signal is no page: the save ends here.
        if (platform::StopSignal() != 0) io.Aborting = true;
        if (io.OnProgress) io.OnProgress(&io, static_cast<int>(done * perPage));
    }
    if (const int signal = platform::StopSignal(); signal != 0)
        throw platform::Error("The PDF save was stopped by " + platform::SignalName(signal) + "; no document was written");
    if (io.Aborting)
        throw platform::Error("The PDF save was aborted after " + std::to_string(done) + " of " +
                              std::to_string(count) + " pages; no document was written");
    builder.SaveToStream(out, documentInfo(pages.PageParams(0)), platform::LocalDateTime{});
}

// Runs a step of the save into `file`; a failure removes the temporary file and names the target.
template <class Step>
void guardedSave(platform::AtomicOutputFile& file, const std::string& fileName, Step&& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        file.discard();
        throw platform::Error("Cannot save \"" + fileName + "\": out of memory");
    } catch (const std::exception& e) {
        file.discard();
        throw platform::Error("Cannot save \"" + fileName + "\": " + e.what());
    }
}

// A stop signal during the last step still leaves no document.
void failIfStopped(platform::AtomicOutputFile& file, const std::string& fileName) {
    if (const int signal = platform::StopSignal(); signal != 0) {
        file.discard();
        throw platform::Error("Cannot save \"" + fileName + "\": the save was stopped by " + platform::SignalName(signal));
    }
}

}  // namespace

void SavePagesToPdfStream(imaging::TPageStripIO& io, platform::Stream& out, bool selectedPages) {
    io.Aborting = false;
    try {
        writeDocument(io, out, selectedPages);
    } catch (...) {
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
    failIfStopped(file, fileName);
    file.commit();  // its errors name the file
}

struct TPdfFileWriter::TCoded {
    TPDFBuilder::TCodedImage image;
    imaging::TImageParams params;
};

namespace {

// Codes a page with its own abort flag (a coder's refused write).
TPDFBuilder::TCodedImage codePage(const imaging::TPageBitmap& page, imaging::TImageParams& params) {
    bool aborting = false;
    imaging::ProgressRecord record;
    record.Aborting = &aborting;
    TPDFBuilder::TCodedImage coded = TPDFBuilder::CodeImage(page, params, record);
    if (aborting) throw platform::Error("the page could not be prepared");
    return coded;
}

}  // namespace

TPdfFileWriter::TPdfFileWriter(const std::string& fileName, imaging::TBilevelMethod method, platform::CommitMode mode,
                               unsigned coders)
    : TDocumentWriter(fileName, method, mode), m_builder(std::make_unique<TPDFBuilder>()), m_coders(std::max(coders, 1u)) {}

// The coders' futures wait for their threads as they go.
TPdfFileWriter::~TPdfFileWriter() = default;

void TPdfFileWriter::add(const imaging::TPageBitmap& page, imaging::TImageParams& params) {
    guardedSave(m_file, m_fileName, [&] {
        while (!m_coding.empty()) addOldest();
        if (page.BilevelConversionMethod == m_method) {
            TPDFBuilder::TCodedImage image = codePage(page, params);
            addCoded({std::move(image), params});
            return;
        }
        imaging::TPageBitmap work(page);
        work.BilevelConversionMethod = m_method;
        TPDFBuilder::TCodedImage image = codePage(work, params);
        addCoded({std::move(image), params});
    });
}

void TPdfFileWriter::add(imaging::TPageBitmap&& page, imaging::TImageParams params) {
    guardedSave(m_file, m_fileName, [&] {
        if (m_coding.size() >= m_coders) addOldest();
        page.BilevelConversionMethod = m_method;  // the page is ours now
        m_coding.push_back(std::async(std::launch::async, [page = std::move(page), params]() mutable {
            TPDFBuilder::TCodedImage image = codePage(page, params);
            return TCoded{std::move(image), params};
        }));
    });
}

void TPdfFileWriter::addOldest() {
    std::future<TCoded> oldest = std::move(m_coding.front());
    m_coding.pop_front();
    addCoded(oldest.get());
}

void TPdfFileWriter::addCoded(TCoded coded) {
    m_builder->AddCodedImagePage(std::move(coded.image), coded.params);
    if (const int signal = platform::StopSignal(); signal != 0)
        throw platform::Error("the save was stopped by " + platform::SignalName(signal));
    if (!m_info) m_info = std::make_unique<TPDFDocumentInfo>(documentInfo(coded.params));
}

void TPdfFileWriter::finish() {
    guardedSave(m_file, m_fileName, [&] {
        while (!m_coding.empty()) addOldest();
    });
    if (!m_info) throw platform::Error("Cannot save \"" + m_fileName + "\": there is no page to write");
    guardedSave(m_file, m_fileName, [&] { m_builder->SaveToStream(m_file.stream(), *m_info, platform::LocalDateTime{}); });
    failIfStopped(m_file, m_fileName);
    m_file.commit();
}

}  // namespace pagimo::pdf
