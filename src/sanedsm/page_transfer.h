#pragma once
// Hands a page being read from the device to the application: strips into its memory buffers,
// or the whole page as a native bitmap. SANE's statuses become TWAIN's answers here.

#include "sanedsm/capabilities.h"
#include "sanedsm/page_reader.h"
#include "twain/twain_types.h"

namespace pagimo::sanedsm {

// Brings device data to the negotiated pixel flavor. SANE sends one-bit data with 1 for black
// and grey with 0 for black.
void applyPixelFlavor(const PageLayout& layout, twain::TW_UINT16 flavor, std::uint8_t* data, std::size_t bytes);

// Rows a memory strip carries at most: about what a device's pipe holds, so the application
// stores each strip while the next arrives and both stay in the processor's cache. Larger
// buffers are filled only this far.
std::uint32_t rowsPerStrip(std::uint32_t rowBytes);

// The next strip of the page into the application's buffer. SUCCESS while more follows,
// XFERDONE with the last one.
Outcome fillMemoryStrip(PageReader& reader, twain::TW_UINT16 flavor, twain::TW_IMAGEMEMXFER& xfer);

// The rest of the page as a packed bitmap in a new global block.
Outcome fillNative(PageReader& reader, twain::TW_UINT16 flavor, double xResolution, double yResolution,
                   twain::TW_HANDLE& dib);

// Reads the rest of a page the application does not want; the device's status at its end.
SANE_Status skipRestOfPage(PageReader& reader);

}  // namespace pagimo::sanedsm
