#pragma once
// Tests against the scripted source manager: the library is loaded through the layer's own
// loader (PAGIMO_TWAIN_DSM), answers from `dsm()` and writes down what it was sent; the trace
// goes to a file of the test's own folder.

#include "support/temp_dir.h"
#include "twain/scripted_dsm/dsm_script.h"
#include "twain/twain_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::twain::testing {

class ScriptedDsmTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static scripted::Script& dsm();
    std::string traceText() const;
    int traceCount(const std::string& line) const;  // whole lines ending with `line`

    pagimo::testing::TempDir m_folder;
};

// Script pieces.
std::vector<std::uint8_t> oneValue(TW_UINT16 itemType, TW_UINT32 item);
std::vector<std::uint8_t> enumeration(TW_UINT16 itemType, const std::vector<TW_UINT32>& items, TW_UINT32 current);
std::vector<std::uint8_t> range(TW_UINT16 itemType, TW_UINT32 minimum, TW_UINT32 maximum, TW_UINT32 step,
                                TW_UINT32 current);
TW_UINT32 fix32Slot(double value);

// Image info of a page: width x length pixels, `bitsPerPixel` (1, 8 or 24), 300 dpi.
TW_IMAGEINFO imageInfo(std::int32_t width, std::int32_t length, int bitsPerPixel);

// A page sent in strips of `rowsPerStrip` rows, row y of the page filled by `rowPattern(y, x)`
// (one byte a sample or, for 1 bit, one bit a pixel from the pattern's low bit), with every
// strip's YOffset moved by `firstOffset`. The last strip answers TWRC_XFERDONE.
using RowPattern = std::uint8_t (*)(std::int32_t y, std::int32_t x);
scripted::Page stripPage(std::int32_t width, std::int32_t length, int bitsPerPixel, std::int32_t rowsPerStrip,
                         RowPattern pattern, TW_UINT32 firstOffset = 0);

// A packed bottom-up DIB (BITMAPINFOHEADER, palette, rows padded to 32 bits); `pixel(y, x)`
// gives the value of the pixel in row y counted from the top (a palette index, or a grey level
// written into each of blue, green and red).
using PixelValue = std::uint8_t (*)(std::int32_t y, std::int32_t x);
std::vector<std::uint8_t> packedDib(std::int32_t width, std::int32_t height, int bitCount, PixelValue pixel,
                                    const std::vector<std::uint32_t>& palette = {});

// Capabilities every negotiation asks for, answered as a plain memory-transfer source would.
void addStandardCapabilities(scripted::Script& script);

}  // namespace pagimo::twain::testing
