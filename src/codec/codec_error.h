#pragma once
// The one failure of the coders: a library that refused (zlib, libjpeg), a page that cannot be
// coded, or a stage used after its code stream ended. A full disk is no such failure: the sink
// latches it and the writer decides (sinks.h).

#include "platform/error.h"

#include <cstdint>
#include <string>

namespace pagimo::codec {

// Where a code stream goes, as far as its creator knows it: the file (empty when unknown) and
// the page, counted from 1 (0 when unknown). Only messages use it.
struct TCodeSite {
    std::string File;
    std::int32_t Page = 0;
};

// what() is the reason followed by the site, e.g.
//   zlib cannot start: stream error (page 2 of "/scans/batch.tif")
class Error : public platform::Error {
public:
    Error(const std::string& reason, const TCodeSite& site);

    const std::string& reason() const { return m_reason; }
    const TCodeSite& site() const { return m_site; }

private:
    std::string m_reason;
    TCodeSite m_site;
};

}  // namespace pagimo::codec
