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

    TPageBitmap work;
    TPageList& pages = io.Pages();
    const std::int64_t start = stream.position();
    const double step = kPercent / count;
    for (int i = 0; i < count && !io.Aborting; ++i) {
        const int k = io.PageToProcess(selectedOnly, i);
        if (stream.seek(start, platform::SeekOrigin::Begin) != start) {
            io.Aborting = true;
            break;
        }
        // The page writer never changes the page it is given, so the stored page is written
        // as it is unless its bilevel conversion method must first be set.
        const std::shared_ptr<const TPageBitmap> stored = pages.PageBitmap(k);
        const TPageBitmap* page = stored.get();
        if (stored->BilevelConversionMethod != io.BilevelConversionMethod) {
            work.Assign(*stored);
            work.BilevelConversionMethod = io.BilevelConversionMethod;
            page = &work;
        }
        TImageParams& params = pages.PageParams(k);
        params.TiffInsertIndex = i;
        WriteTiffPage(stream, i != 0, *page, pageRecord, params);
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
    if (const int signal = platform::StopSignal(); signal != 0) {
        file.discard();
        failSave(fileName, "the save was stopped by " + platform::SignalName(signal));
    }
    if (io.Aborting) {
        const auto* written = dynamic_cast<const platform::FileStream*>(&file.stream());
        const int error = written != nullptr ? written->lastError() : 0;
        file.discard();
        failSave(fileName, error != 0 ? platform::systemReason(error) : std::string("the save was stopped before the last page"));
    }
    file.commit();
}

}  // namespace pagimo::tiff
