#include "tiff/code_site.h"

#include "platform/stream.h"

#include <algorithm>

namespace pagimo::tiff {

codec::TCodeSite CodeSiteOf(const TTIFFWriterContext& ctx) {
    codec::TCodeSite site;
    site.File = ctx.FileName;
    // The save hands every page its index in the TIFF, the first page 0.
    site.Page = std::max(ctx.Params.TiffInsertIndex, 0) + 1;
    return site;
}

std::string FileNameOf(const platform::Stream& output) {
    const auto* file = dynamic_cast<const platform::FileStream*>(&output);
    return file != nullptr ? file->path() : std::string();
}

}  // namespace pagimo::tiff
