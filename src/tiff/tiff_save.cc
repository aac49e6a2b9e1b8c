#include "tiff/tiff_save.h"

#include "platform/error.h"
#include "platform/stop_signal.h"
#include "platform/stream.h"
#include "platform/temp_file.h"
#include "tiff/tiff_page_writer.h"
#include "platform/ordered_work.h"
#include "tiff/code_site.h"
#include "tiff/coded_page.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace pagimo::tiff {

using namespace imaging;

namespace {

constexpr double kPercent = 100.0;

// OnProgress(100) and OnFinishWork when the save leaves, however it leaves.
class FinishSignal {
public:
    explicit FinishSignal(TPageStripIO& io) : m_io(io) {}
    ~FinishSignal() {
        try {
            m_io.SignalFinishWork();
        } catch (...) {
            // A handler's failure must not replace the save's own outcome.
        }
    }
    FinishSignal(const FinishSignal&) = delete;
    FinishSignal& operator=(const FinishSignal&) = delete;

private:
    TPageStripIO& m_io;
};

[[noreturn]] void failSave(const std::string& fileName, const std::string& reason) {
    throw platform::Error("Cannot write \"" + fileName + "\": " + reason);
}

// The page coded as a save with `method` reads it, with an abort flag of its own so that no
// coder shares a flag with the caller's thread.
TCodedTiffPage codePage(const TPageBitmap& page, TBilevelMethod method, const TImageParams& params,
                        const std::string& fileName = {}) {
    bool cut = false;
    ProgressRecord record;
    record.Aborting = &cut;
    TPageBitmap work;
    return CodeTiffPage(WithBilevelMethod(page, method, work), record, params, fileName);
}

using TCoded = std::shared_ptr<const TCodedTiffPage>;

class TReadyTiffPage final : public TReadyStream {
public:
    TReadyTiffPage(const TImageParams& params, TBilevelMethod method, TCodedTiffPage page)
        : TReadyStream(TDocumentFormat::Tiff, params, method), Page(std::move(page)) {}
    std::size_t Bytes() const override { return Page.Bytes(); }

    const TCodedTiffPage Page;
};

// The page coded ahead of the save for this page as it is, if there is one; it stays valid
// whatever becomes of the page meanwhile.
TCoded readyPage(const TPageList& pages, int k, TBilevelMethod method) {
    std::shared_ptr<const TReadyStream> stream = pages.ReadyStream(k);
    const auto* ready = dynamic_cast<const TReadyTiffPage*>(stream.get());
    if (ready == nullptr || !ready->Matches(TDocumentFormat::Tiff, pages.PageParams(k), method)) return nullptr;
    return TCoded(std::move(stream), &ready->Page);
}

// Writes a coded page as page number `index` of the TIFF that starts at `start`. False when the
// stream could not go back to the TIFF's start (the abort flag is raised then).
bool writePageAt(platform::Stream& stream, std::int64_t start, int index, const TCodedTiffPage& page, bool* aborting) {
    if (stream.seek(start, platform::SeekOrigin::Begin) != start) {
        *aborting = true;
        return false;
    }
    WriteCodedTiffPage(stream, index != 0, index, page, aborting);
    return true;
}

// The parameters of page number `index`: its place names it in a coder's error, and a written
// page's parameters say where it went.
TImageParams placed(TImageParams params, int index) {
    params.TiffInsertIndex = index;
    return params;
}

// Why a save whose abort flag went up failed: the file's own error, when it has one.
[[noreturn]] void failAborted(platform::AtomicOutputFile& file, const std::string& fileName) {
    const auto* written = dynamic_cast<const platform::FileStream*>(&file.stream());
    const int error = written != nullptr ? written->lastError() : 0;
    file.discard();
    failSave(fileName, error != 0 ? platform::systemReason(error) : std::string("the save was stopped before the last page"));
}

// A stop signal during the last step still leaves no document.
void failIfStopped(platform::AtomicOutputFile& file, const std::string& fileName) {
    if (const int signal = platform::StopSignal(); signal != 0) {
        file.discard();
        failSave(fileName, "the save was stopped by " + platform::SignalName(signal));
    }
}

}  // namespace

void SavePagesToTiffStream(TPageStripIO& io, platform::Stream& stream, bool selectedOnly) {
    io.Aborting = false;
    FinishSignal finish(io);
    const int count = io.PagesToProcess(selectedOnly);
    if (count <= 0) return;

    TPageList& pages = io.Pages();
    const std::int64_t start = stream.position();
    const double step = kPercent / count;
    const TBilevelMethod method = io.BilevelConversionMethod;
    const auto write = [&](int i, int k, const TCoded& coded) {
        if (io.Aborting || !writePageAt(stream, start, i, *coded, &io.Aborting)) return;
        pages.PageParams(k) = placed(coded->Params, i);
        // A page cut short by a stop signal is no page: the save ends here.
        if (platform::StopSignal() != 0) io.Aborting = true;
        if (io.OnProgress) io.OnProgress(&io, static_cast<int>(std::trunc(i * step)));
    };
    const std::string fileName = FileNameOf(stream);
    // Every core codes pages while the file takes them in order.
    platform::TOrderedWork<TCoded> work(platform::CoreCount());
    for (int i = 0; i < count && !io.Aborting; ++i) {
        const int k = io.PageToProcess(selectedOnly, i);
        const auto taker = [&write, i, k](TCoded coded) { write(i, k, coded); };
        if (TCoded ready = readyPage(pages, k, method)) {
            work.submitDone(std::move(ready), taker);
            continue;
        }
        work.submit([page = pages.PageBitmap(k), method, params = placed(pages.PageParams(k), i), &fileName] {
            return std::make_shared<const TCodedTiffPage>(codePage(*page, method, params, fileName));
        }, taker);
    }
    work.finish([&io] { return io.Aborting; });
}
void SavePagesToTiffFile(TPageStripIO& io, const std::string& fileName, bool selectedOnly, platform::CommitMode mode) {
    io.Aborting = false;
    platform::AtomicOutputFile file(fileName, mode);
    try {
        SavePagesToTiffStream(io, file.stream(), selectedOnly);
    } catch (const std::bad_alloc&) {
        failSave(fileName, "out of memory");
    } catch (const std::exception& e) {
        failSave(fileName, e.what());
    }
    failIfStopped(file, fileName);
    if (io.Aborting) failAborted(file, fileName);
    file.commit();
}

std::shared_ptr<const TReadyStream> CodeReadyTiffPage(const TPageBitmap& page, const TImageParams& params,
                                                      TBilevelMethod method) {
    return std::make_shared<const TReadyTiffPage>(params, method, codePage(page, method, params));
}

TTiffFileWriter::TTiffFileWriter(const std::string& fileName, TBilevelMethod method, platform::CommitMode mode,
                                 unsigned coders)
    : TDocumentWriter(fileName, method, mode),
      m_start(m_file.stream().position()),
      m_work(std::make_unique<platform::TOrderedWork<std::shared_ptr<const TCodedTiffPage>>>(coders)) {}

TTiffFileWriter::~TTiffFileWriter() = default;

template <class Step>
void TTiffFileWriter::guarded(Step&& step) {
    platform::RunWriteStep(m_file, "Cannot write \"" + m_fileName + "\"", std::forward<Step>(step));
}

void TTiffFileWriter::write(const TCodedTiffPage& page) {
    if (page.Cut) failSave(m_fileName, "the page could not be prepared");
    writePageAt(m_file.stream(), m_start, m_pages, page, &m_aborting);
    failIfStopped(m_file, m_fileName);
    if (m_aborting) failAborted(m_file, m_fileName);
    ++m_pages;
}

void TTiffFileWriter::add(const TPageBitmap& page, TImageParams& params) {
    guarded([&] {
        m_work->finish();
        const TCodedTiffPage coded = codePage(page, m_method, placed(params, m_handedOver++), m_fileName);
        write(coded);
        params = placed(coded.Params, m_pages - 1);
    });
}

void TTiffFileWriter::add(TPageBitmap&& page, TImageParams params) {
    page.BilevelConversionMethod = m_method;  // the page is ours now: no copy to set it
    guarded([&] {
        m_work->submit([page = std::make_shared<const TPageBitmap>(std::move(page)), method = m_method,
                        params = placed(std::move(params), m_handedOver++), fileName = m_fileName] {
            return std::make_shared<const TCodedTiffPage>(codePage(*page, method, params, fileName));
        },
                       [this](TCoded coded) { write(*coded); });
    });
}

void TTiffFileWriter::finish() {
    guarded([&] { m_work->finish(); });
    if (m_pages == 0) failSave(m_fileName, "there is no page to write");
    failIfStopped(m_file, m_fileName);
    m_file.commit();
}

}  // namespace pagimo::tiff
