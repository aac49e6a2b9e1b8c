#pragma once
// The multi-page PDF save of the page strip's I/O companion: every page (or the selected
// ones) becomes one image page of one document, whose information strings come from page 0.

#include "imaging/document_writer.h"
#include "imaging/ready_stream.h"
#include "pdf/page_coder.h"
#include "platform/temp_file.h"

#include <memory>

#include <string>

namespace pagimo::imaging {
class TPageStripIO;
}

namespace pagimo::platform {
class Stream;
}

namespace pagimo::pdf {

struct TPDFDocumentInfo;

// A PDF page coded ahead of a save; a save takes it for a page whose pixels, parameters and
// method are still those it was coded from.
std::shared_ptr<const imaging::TReadyStream> CodeReadyPdfPage(const imaging::TPageBitmap& page,
                                                              const imaging::TImageParams& params,
                                                              imaging::TBilevelMethod method);

// Writes the document at the stream's position, in one pass after every page was prepared (on
// every core, each page's parameters updated as it joins the document, in order); a page coded
// ahead of the save under the same parameters and method goes in as it was coded. What
// recognition found on a page as it is now lies over its picture as invisible text.
// Progress goes to io.OnProgress (0, 100/n, ... truncated, one report after each page, then
// 100) and io.OnFinishWork fires once at the end, also when an error propagates. An empty list
// writes nothing. When io.Aborting is raised during the save (an encoder's short write or the
// user), no further page joins the document, nothing is written and platform::Error is raised: an
// incomplete document is never passed off as a finished one.
void SavePagesToPdfStream(imaging::TPageStripIO& io, platform::Stream& out, bool selectedPages);

// The same into a file that appears under its name only when the whole document was written:
// bytes go to a temporary file beside it, renamed into place on success (with NoReplace only
// while that name is free). On an error or an abort the temporary file is removed, an existing
// file of that name stays as it was, and platform::Error names the file and the reason.
void SavePagesToPdfFile(imaging::TPageStripIO& io, const std::string& fileName, bool selectedPages,
                        platform::CommitMode mode = platform::CommitMode::Replace);

// The same file from one page at a time: the bytes are those of SavePagesToPdfFile with the same
// pages, parameters and method (the information strings come from the first page), whatever
// the number of coders. A page handed over is coded on a thread of its own, up to `coders` at
// once, and added to the document in order; the document is written by finish().
class TPdfFileWriter final : public imaging::TDocumentWriter {
public:
    TPdfFileWriter(const std::string& fileName, imaging::TBilevelMethod method,
                   platform::CommitMode mode = platform::CommitMode::Replace, unsigned coders = 1);
    ~TPdfFileWriter() override;

    void add(const imaging::TPageBitmap& page, imaging::TImageParams& params) override;
    void add(imaging::TPageBitmap&& page, imaging::TImageParams params) override;
    // The same with what recognition found on the page, laid over its picture as invisible text
    // when it was found on a picture of the page's size; null for none.
    void add(const imaging::TPageBitmap& page, imaging::TImageParams& params,
             std::shared_ptr<const imaging::TPageText> text);
    void add(imaging::TPageBitmap&& page, imaging::TImageParams params, std::shared_ptr<const imaging::TPageText> text);
    void finish() override;

private:
    TPageCoder::Added added();

    std::unique_ptr<TPDFBuilder> m_builder;
    std::unique_ptr<TPageCoder> m_coder;  // after the builder it adds to
    std::unique_ptr<TPDFDocumentInfo> m_info;
};

}  // namespace pagimo::pdf
