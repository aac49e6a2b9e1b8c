#include "tiff/code_site.h"

#include "platform/stream.h"

#include <algorithm>

namespace pagimo::tiff {

codec::TCodeSite CodeSiteOf(platform::Stream& output, const TTIFFWriterContext& ctx) {
    codec::TCodeSite site;
    if (const auto* file = dynamic_cast<const platform::FileStream*>(&output)) site.File = file->path();
    // The save hands every page its index in the TIFF, the first page 0.
    site.Page = std::max(ctx.Params.TiffInsertIndex, 0) + 1;
    return site;
}

}  // namespace pagimo::tiff
