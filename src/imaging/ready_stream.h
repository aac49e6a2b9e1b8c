#pragma once
// A page coded for a save ahead of time, kept with the page while it stays as it was coded: a
// save that finds one made under the same parameters and method writes it instead of coding the
// page again, and the document is the same byte for byte. Each file format derives its own.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"

#include <cstddef>

namespace pagimo::imaging {

enum class TDocumentFormat { Tiff, Pdf };

class TReadyStream {
public:
    TReadyStream(TDocumentFormat format, const TImageParams& source, TBilevelMethod method)
        : m_format(format), m_source(source), m_method(method) {}
    virtual ~TReadyStream() = default;
    TReadyStream(const TReadyStream&) = delete;
    TReadyStream& operator=(const TReadyStream&) = delete;

    TDocumentFormat Format() const { return m_format; }
    // Memory the coded page holds.
    virtual std::size_t Bytes() const = 0;

    // Whether a page with these parameters, saved with this method, codes to this stream. Where
    // a page goes in the document is no part of its coding.
    bool Matches(TDocumentFormat format, const TImageParams& params, TBilevelMethod method) const {
        if (format != m_format || method != m_method) return false;
        TImageParams placed = params;
        placed.TiffInsertIndex = m_source.TiffInsertIndex;
        return placed == m_source;
    }

private:
    TDocumentFormat m_format;
    TImageParams m_source;
    TBilevelMethod m_method;
};

}  // namespace pagimo::imaging
