#pragma once
// A page as a packed device-independent bitmap (BITMAPINFOHEADER, colour table, rows bottom-up
// padded to four bytes), the form a native transfer hands over.

#include <cstdint>
#include <vector>

#include "sanedsm/page_reader.h"
#include "twain/twain_types.h"

namespace pagimo::sanedsm {

// `rows` holds `rowCount` rows of layout.bytesPerRow bytes, top-down, as the device sent them
// after the pixel-flavor choice. Black-and-white and grey data come with a colour table that
// says what 0 means (`zeroIsBlack`); 16-bit samples keep their high byte. Null when memory is
// short or the page too large for the format.
twain::TW_HANDLE packDib(const PageLayout& layout, const std::vector<std::uint8_t>& rows, std::int32_t rowCount,
                         bool zeroIsBlack, double xResolution, double yResolution);

}  // namespace pagimo::sanedsm
