#pragma once
// A document written one page at a time, for a caller that never holds the whole document: the
// file appears under its name only when finish() succeeds, and a failure at any step removes
// the temporary file and raises platform::Error naming the file.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "platform/temp_file.h"

#include <string>

namespace pagimo::imaging {

class TDocumentWriter {
public:
    virtual ~TDocumentWriter() = default;
    TDocumentWriter(const TDocumentWriter&) = delete;
    TDocumentWriter& operator=(const TDocumentWriter&) = delete;

    // The next page; params receive what the writer sets (sample layout, compression...).
    virtual void add(const TPageBitmap& page, TImageParams& params) = 0;
    // The next page, handed over: a writer may code it while the caller reads the next one.
    virtual void add(TPageBitmap&& page, TImageParams params) { add(page, params); }
    virtual void finish() = 0;

protected:
    // `method` makes colour and grey pages black and white where their parameters ask for it.
    TDocumentWriter(const std::string& fileName, TBilevelMethod method, platform::CommitMode mode)
        : m_fileName(fileName), m_method(method), m_file(fileName, mode) {}

    std::string m_fileName;
    TBilevelMethod m_method;
    platform::AtomicOutputFile m_file;
};

}  // namespace pagimo::imaging
