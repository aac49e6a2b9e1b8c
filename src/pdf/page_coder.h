#pragma once
// Image pages coded on threads of their own and added to a document in the order they came:
// the document is the same byte for byte whatever the number of coders. Each page is coded with
// an abort flag of its own, so no coder shares a flag with the caller's thread.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "imaging/page_text.h"
#include "pdf/pdf_builder.h"

#include "platform/ordered_work.h"

#include <functional>
#include <memory>

namespace pagimo::pdf {

class TPageCoder {
public:
    // Runs on the caller's thread once the page is in the document, with its parameters as the
    // coding left them; `refused` when a coder's write was refused (the page is then no page).
    using Added = std::function<void(const imaging::TImageParams& params, bool refused)>;

    // `method` makes pages black and white where their parameters ask for it.
    // A page coded as a save with `method` reads it, with its parameters as the coding left them.
    struct TCoded {
        TPDFBuilder::TCodedImage image;
        imaging::TImageParams params;
        bool refused = false;  // a write was refused: the page is no page
    };
    // pageNumber, counted from 1 (0 for none), names the page in a coder's error.
    static TCoded code(const imaging::TPageBitmap& page, imaging::TImageParams params, imaging::TBilevelMethod method,
                       std::int32_t pageNumber = 0);

    TPageCoder(TPDFBuilder& builder, imaging::TBilevelMethod method, unsigned coders);
    ~TPageCoder();  // waits for the pages still being coded, and drops them
    TPageCoder(const TPageCoder&) = delete;
    TPageCoder& operator=(const TPageCoder&) = delete;

    using Text = std::shared_ptr<const imaging::TPageText>;

    // With one coder the page is coded and added at once; with more it is coded on a thread of
    // its own while at most that many pages are, and added in turn (by a later call or finish).
    // `text`, when there is one, is laid over the picture as the page joins the document.
    void submit(std::shared_ptr<const imaging::TPageBitmap> page, imaging::TImageParams params, Text text, Added added);
    // A page coded already (params as the coding left them), added in its turn.
    void submitCoded(TPDFBuilder::TCodedImage image, imaging::TImageParams params, Text text, Added added);
    // Codes and adds this page at once, after the pages handed over before; params updated.
    void addNow(const imaging::TPageBitmap& page, imaging::TImageParams& params, const Text& text, const Added& added);
    // Adds every page handed over, or stops before the next one once `stop` answers true.
    void finish(const std::function<bool()>& stop = {});

private:
    void add(TCoded coded, const Text& text, const Added& added);

    TPDFBuilder& m_builder;
    imaging::TBilevelMethod m_method;
    std::int32_t m_handedOver = 0;  // pages, for their numbers
    platform::TOrderedWork<TCoded> m_work;
};

}  // namespace pagimo::pdf
