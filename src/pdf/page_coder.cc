#include "pdf/page_coder.h"

#include <algorithm>

namespace pagimo::pdf {

TPageCoder::TPageCoder(TPDFBuilder& builder, imaging::TBilevelMethod method, unsigned coders)
    : m_builder(builder), m_method(method), m_coders(std::max(coders, 1u)) {}

// The futures' own destructors wait for their threads.
TPageCoder::~TPageCoder() = default;

TPageCoder::TCoded TPageCoder::code(const imaging::TPageBitmap& page, imaging::TImageParams params,
                                    imaging::TBilevelMethod method, std::int32_t pageNumber) {
    bool refused = false;
    imaging::ProgressRecord record;
    record.Aborting = &refused;
    imaging::TPageBitmap work;
    TPDFBuilder::TCodedImage image =
        TPDFBuilder::CodeImage(WithBilevelMethod(page, method, work), params, record, {{}, pageNumber});
    return {std::move(image), std::move(params), refused};
}

void TPageCoder::submit(std::shared_ptr<const imaging::TPageBitmap> page, imaging::TImageParams params, Added added) {
    if (m_coders == 1) {
        add(code(*page, std::move(params), m_method, nextPageNumber()), added);
        return;
    }
    if (m_pending.size() >= m_coders) addOldest();
    const imaging::TBilevelMethod method = m_method;
    m_pending.push_back({std::async(std::launch::async,
                                    [page = std::move(page), params = std::move(params), method,
                                     number = nextPageNumber()]() mutable {
                                        return code(*page, std::move(params), method, number);
                                    }),
                         std::move(added)});
}

void TPageCoder::addNow(const imaging::TPageBitmap& page, imaging::TImageParams& params, const Added& added) {
    finish();
    TCoded coded = code(page, params, m_method, nextPageNumber());
    params = coded.params;
    add(std::move(coded), added);
}

std::int32_t TPageCoder::nextPageNumber() const {
    return static_cast<std::int32_t>(m_builder.PageCount() + m_pending.size() + 1);
}

void TPageCoder::finish(const std::function<bool()>& stop) {
    while (!m_pending.empty() && !(stop && stop())) addOldest();
}

void TPageCoder::addOldest() {
    TPending oldest = std::move(m_pending.front());
    m_pending.pop_front();
    add(oldest.coded.get(), oldest.added);
}

void TPageCoder::add(TCoded coded, const Added& added) {
    m_builder.AddCodedImagePage(std::move(coded.image), coded.params);
    if (added) added(coded.params, coded.refused);
}

}  // namespace pagimo::pdf
