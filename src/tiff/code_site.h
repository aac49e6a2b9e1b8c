#pragma once
// What the coders of a TIFF page name in their errors: the file the page goes into, when the
// output is a file, and the page's place in the TIFF.

#include "codec/codec_error.h"
#include "tiff/tiff_writer_context.h"

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

codec::TCodeSite CodeSiteOf(platform::Stream& output, const TTIFFWriterContext& ctx);

}  // namespace pagimo::tiff
