#pragma once
// The multi-page TIFF save of the page strip: every page (or the selected ones, in selection
// order) into one TIFF, the first page as a new TIFF and every later one linked behind it.

#include "imaging/document_writer.h"
#include "imaging/page_strip_io.h"
#include "imaging/ready_stream.h"
#include "platform/ordered_work.h"
#include "platform/temp_file.h"

#include <memory>

#include <string>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

// Writes the pages as one TIFF from the stream's position; a page coded ahead of the save under
// the same parameters and method is written as it was coded. Clears io.Aborting at the start and
// stops before the next page once it is set (a short write sets it). Progress: Trunc(i x 100 /
// count) after page i, then 100 and OnFinishWork, also when an error passes.
void SavePagesToTiffStream(imaging::TPageStripIO& io, platform::Stream& stream, bool selectedOnly);

// Writes the TIFF into a temporary file beside fileName and renames it over fileName only when
// every page was written (with NoReplace only while that name is free). A failed or aborted
// save removes the temporary file, leaves an existing fileName as it was and raises
// platform::Error naming fileName and the reason.
void SavePagesToTiffFile(imaging::TPageStripIO& io, const std::string& fileName, bool selectedOnly,
                         platform::CommitMode mode = platform::CommitMode::Replace);

// A TIFF page coded ahead of a save; a save takes it for a page whose pixels, parameters and
// method are still those it was coded from.
std::shared_ptr<const imaging::TReadyStream> CodeReadyTiffPage(const imaging::TPageBitmap& page,
                                                               const imaging::TImageParams& params,
                                                               imaging::TBilevelMethod method);

struct TCodedTiffPage;

// The same file written one page at a time: the bytes are those of SavePagesToTiffFile with the
// same pages, parameters and method, whatever the number of coders. A page handed over is coded
// on a thread of its own, up to `coders` at once, and written in order as soon as it is its
// turn, so the first short write ends the save.
class TTiffFileWriter final : public imaging::TDocumentWriter {
public:
    TTiffFileWriter(const std::string& fileName, imaging::TBilevelMethod method,
                    platform::CommitMode mode = platform::CommitMode::Replace, unsigned coders = 1);
    ~TTiffFileWriter() override;
    void add(const imaging::TPageBitmap& page, imaging::TImageParams& params) override;
    void add(imaging::TPageBitmap&& page, imaging::TImageParams params) override;
    void finish() override;

private:
    template <class Step>
    void guarded(Step&& step);
    void write(const TCodedTiffPage& page);

    std::int64_t m_start;
    int m_pages = 0;
    int m_handedOver = 0;  // pages, for their numbers
    bool m_aborting = false;
    std::unique_ptr<platform::TOrderedWork<std::shared_ptr<const TCodedTiffPage>>> m_work;  // last: its coders end first
};

}  // namespace pagimo::tiff
