#pragma once
// One page's pixels in a file of its own, as the page store keeps them: a short header (size,
// pixel format, how the payload is packed) and the payload. Grey and colour pages are packed
// with zstd, black-and-white pages stored as they are (they are small, and a general-purpose
// compressor gains little on them); either way the payload is checked when it is read back.
// A page file from a crashed session is outside input: every size is checked before use.

#include "imaging/page_bitmap.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pagimo::imaging {

// A page's content as its copies in the page store follow each other: the palette of a pf8p
// page, the pixels (rows padded as in memory), the alpha plane when there is one. The second
// form gives the pieces of a page allocated to be filled.
std::vector<std::span<const std::uint8_t>> PagePieces(const TPageBitmap& page);
std::vector<std::span<std::uint8_t>> PagePieces(TPageBitmap& page);

// Whether a write waits until the data are on the disk (fsync): the session store needs it
// before its manifest may name the file, a private spill file does not.
enum class TPageFileSync { No, Yes };

// Writes the page (pixels, palette of pf8p pages, alpha plane, bilevel conversion method) to
// `path`, created or replaced. An empty page cannot be written (std::invalid_argument). Throws
// platform::Error naming the file and the system's reason when it cannot be written (a full
// disk, for one); the partial file is then removed.
void WritePageFile(const std::string& path, const TPageBitmap& page, TPageFileSync sync);

// What the header says, without reading the payload.
struct TPageFileHeader {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    TPixelFormat Format = pfNone;
    bool HasAlpha = false;
};
TPageFileHeader ReadPageFileHeader(const std::string& path);

// Reads a page back. Throws platform::Error naming the file and what is wrong: missing or
// unreadable, not a page file, written by a newer version, cut short, a size that does not
// match its header, or damaged data.
TPageBitmap ReadPageFile(const std::string& path);

}  // namespace pagimo::imaging
