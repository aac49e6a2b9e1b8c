#pragma once
// What the coders of a TIFF page name in their errors: the file the page goes into, when it is
// known, and the page's place in the TIFF.

#include "codec/codec_error.h"
#include "tiff/tiff_writer_context.h"

#include <string>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

codec::TCodeSite CodeSiteOf(const TTIFFWriterContext& ctx);

// The file a stream writes, or nothing.
std::string FileNameOf(const platform::Stream& output);

}  // namespace pagimo::tiff
