/*
 * Codes image pages for a TPDFBuilder, either through a work queue of coders or immediately, and
 * adds each coded result to the builder as it is delivered. Every page, whether queued, pre-coded
 * or immediate, takes the next number from m_handedOver, and that number names the page in coder
 * errors.
 */
#include "pdf/page_coder.h"

namespace pagimo::pdf {

TPageCoder::TPageCoder(TPDFBuilder& builder, imaging::TBilevelMethod method, unsigned coders)
    : m_builder(builder), m_method(method), m_work(coders) {}

TPageCoder::~TPageCoder() = default;

TPageCoder::TCoded TPageCoder::code(const imaging::TPageBitmap& page, imaging::TImageParams params,
                                    imaging::TBilevelMethod method, std::int32_t pageNumber) {
    bool refused = false;
    imaging::ProgressRecord record;
    // The progress record's abort flag points at refused, which is handed back with the coded
    // page.
    record.Aborting = &refused;
    imaging::TPageBitmap work;
    TPDFBuilder::TCodedImage image =
        TPDFBuilder::CodeImage(WithBilevelMethod(page, method, work), params, record, {{}, pageNumber});
    return {std::move(image), std::move(params), refused};
}

void TPageCoder::submit(std::shared_ptr<const imaging::TPageBitmap> page, imaging::TImageParams params, Text text,
                        Added added) {
    // The method is copied at submission, so a later change to m_method does not touch pages
    // already queued.
    const imaging::TBilevelMethod method = m_method;
    m_work.submit([page = std::move(page), params = std::move(params), method, number = ++m_handedOver]() mutable {
                      return code(*page, std::move(params), method, number);
                  },
                  [this, text = std::move(text), added = std::move(added)](TCoded coded) {
                      add(std::move(coded), text, added);
                  });
}

void TPageCoder::submitCoded(TPDFBuilder::TCodedImage image, imaging::TImageParams params, Text text, Added added) {
    // A pre-coded page still takes a number, keeping m_handedOver in step with the pages handed
    // over.
    ++m_handedOver;
    m_work.submitDone({std::move(image), std::move(params), false},
                      [this, text = std::move(text), added = std::move(added)](TCoded coded) {
                          add(std::move(coded), text, added);
                      });
}

void TPageCoder::addNow(const imaging::TPageBitmap& page, imaging::TImageParams& params, const Text& text,
                        const Added& added) {
    // Queued pages are finished first, so this page follows them.
    finish();
    TCoded coded = code(page, params, m_method, ++m_handedOver);
    // Coding may change params, for example switching JPEG to Group 3 for bilevel pages, so the
    // caller gets the values that were actually used.
    params = coded.params;
    add(std::move(coded), text, added);
}

void TPageCoder::finish(const std::function<bool()>& stop) { m_work.finish(stop); }

void TPageCoder::add(TCoded coded, const Text& text, const Added& added) {
    m_builder.AddCodedImagePage(std::move(coded.image), coded.params, text.get());
    if (added) added(coded.params, coded.refused);
}

}  // namespace pagimo::pdf
