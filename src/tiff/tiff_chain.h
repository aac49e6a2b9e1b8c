#pragma once
// Reading the directory chain of an existing little-endian TIFF, to link a new page into it.
// The file is outside input: every offset and count is checked against the stream's size.

#include <cstdint>
#include <optional>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

struct TChainInsertPoint {
    std::int64_t LinkPosition = 0;  // the link field to rewrite with the new directory's offset
    std::uint32_t LinkValue = 0;    // what it held: the new directory's next link
    std::int32_t PageCount = 0;     // directories in the chain before the new page
};

// Walks the chain of the TIFF that starts at the stream's current position and finds where a
// page with insertIndex goes: 0 first, an index at or past the page count (or negative) last,
// else before the page that had that index. Nothing when the data are not a little-endian TIFF
// or the chain is malformed (an offset outside the data, a directory that overruns it, a loop).
std::optional<TChainInsertPoint> WalkTiffChain(platform::Stream& stream, std::int32_t insertIndex);

}  // namespace pagimo::tiff
