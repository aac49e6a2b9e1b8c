#include "tiff/tiff_save.h"

#include "platform/error.h"
#include "platform/stop_signal.h"
#include "platform/stream.h"
#include "platform/temp_file.h"
#include "tiff/tiff_page_writer.h"

#include <cmath>
#include <memory>
#include <new>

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

// Writes page number `index` of the TIFF that starts at `start`, with the save's bilevel
// conversion method. The page writer never changes the page it is given, so the page is written
// as it is unless its method must first be set. False when the stream could not go back to the
// TIFF's start (the abort flag is raised then).
bool writePageAt(platform::Stream& stream, std::int64_t start, int index, const TPageBitmap& page,
                 TBilevelMethod method, TImageParams& params, const ProgressRecord& record) {
    if (stream.seek(start, platform::SeekOrigin::Begin) != start) {
        *record.Aborting = true;
        return false;
    }
    TPageBitmap work;
    params.TiffInsertIndex = index;
    WriteTiffPage(stream, index != 0, WithBilevelMethod(page, method, work), record, params);
    return true;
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

    // No progress from inside a page: the page writer gets the abort flag only.
    ProgressRecord pageRecord;
    pageRecord.Aborting = &io.Aborting;
    io.Aborting = false;

    TPageList& pages = io.Pages();
    const std::int64_t start = stream.position();
    const double step = kPercent / count;
    for (int i = 0; i < count && !io.Aborting; ++i) {
        const int k = io.PageToProcess(selectedOnly, i);
        if (!writePageAt(stream, start, i, *pages.PageBitmap(k), io.BilevelConversionMethod, pages.PageParams(k), pageRecord))
            break;
        // A page cut short by a stop signal is no page: the save ends here.
        if (platform::StopSignal() != 0) io.Aborting = true;
        if (io.OnProgress) io.OnProgress(&io, static_cast<int>(std::trunc(i * step)));
    }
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

TTiffFileWriter::TTiffFileWriter(const std::string& fileName, TBilevelMethod method, platform::CommitMode mode)
    : TDocumentWriter(fileName, method, mode), m_start(m_file.stream().position()) {}

void TTiffFileWriter::add(const TPageBitmap& page, TImageParams& params) {
    ProgressRecord record;
    record.Aborting = &m_aborting;
    try {
        writePageAt(m_file.stream(), m_start, m_pages, page, m_method, params, record);
    } catch (const std::bad_alloc&) {
        m_file.discard();
        failSave(m_fileName, "out of memory");
    } catch (const std::exception& e) {
        m_file.discard();
        failSave(m_fileName, e.what());
    }
    failIfStopped(m_file, m_fileName);
    if (m_aborting) failAborted(m_file, m_fileName);
    ++m_pages;
}

void TTiffFileWriter::finish() {
    if (m_pages == 0) failSave(m_fileName, "there is no page to write");
    failIfStopped(m_file, m_fileName);
    m_file.commit();
}

}  // namespace pagimo::tiff
