#include "pdf/pdf_save.h"

#include "pdf/pdf_builder.h"

#include "imaging/page_strip_io.h"
#include "imaging/progress.h"
#include "platform/error.h"
#include "platform/stop_signal.h"
#include "platform/temp_file.h"

#include <memory>
#include <new>

namespace pagimo::pdf {

namespace {

constexpr double kWholeWork = 100.0;

TPDFDocumentInfo documentInfo(const imaging::TImageParams& params) {
    return {params.PdfTitle, params.PdfAuthor, params.PdfSubject,
            params.PdfKeywords, params.PdfCreator, params.PdfProducer};
}

// Prepares every page, then writes the document; the caller signals the end of the work.
void writeDocument(imaging::TPageStripIO& io, platform::Stream& out, bool selectedPages) {
    imaging::TPageList& pages = io.Pages();
    const int count = io.PagesToProcess(selectedPages);
    if (count <= 0) return;

    const double perPage = kWholeWork / count;
    imaging::ProgressRecord inner;
    inner.Aborting = &io.Aborting;
    imaging::TPageBitmap work;
    std::unique_ptr<TPDFBuilder> builder;
    int done = 0;
    for (; done < count && !io.Aborting; ++done) {
        const int index = io.PageToProcess(selectedPages, done);
        imaging::TImageParams& params = pages.PageParams(index);
        if (!builder) builder = std::make_unique<TPDFBuilder>();
        pages.CopyPageBitmap(index, work);
        work.BilevelConversionMethod = io.BilevelConversionMethod;
        builder->AddImagePage(work, params, inner);
        // A page cut short by a stop signal is no page: the save ends here.
        if (platform::StopSignal() != 0) io.Aborting = true;
        if (io.OnProgress) io.OnProgress(&io, static_cast<int>(done * perPage));
    }
    work.Clear();
    if (const int signal = platform::StopSignal(); signal != 0)
        throw platform::Error("The PDF save was stopped by " + platform::SignalName(signal) + "; no document was written");
    if (io.Aborting)
        throw platform::Error("The PDF save was aborted after " + std::to_string(done) + " of " +
                              std::to_string(count) + " pages; no document was written");
    builder->SaveToStream(out, documentInfo(pages.PageParams(0)), platform::LocalDateTime{});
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
    try {
        SavePagesToPdfStream(io, file.stream(), selectedPages);
    } catch (const std::bad_alloc&) {
        file.discard();
        throw platform::Error("Cannot save \"" + fileName + "\": out of memory");
    } catch (const std::exception& e) {
        file.discard();
        throw platform::Error("Cannot save \"" + fileName + "\": " + e.what());
    }
    // A stop signal during the last step still leaves no document.
    if (const int signal = platform::StopSignal(); signal != 0) {
        file.discard();
        throw platform::Error("Cannot save \"" + fileName + "\": the save was stopped by " + platform::SignalName(signal));
    }
    file.commit();  // its errors name the file
}

}  // namespace pagimo::pdf
