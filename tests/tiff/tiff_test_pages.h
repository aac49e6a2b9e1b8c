#pragma once
// Pages for the TIFF writer tests, and libtiff as the independent reader of what was written.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::tiff::test_pages {

imaging::TPageBitmap WhitePage(std::int32_t width, std::int32_t height);
// Black-and-white text-like content: blocks of "letters", lines and noise; deterministic.
imaging::TPageBitmap TextPage(std::int32_t width, std::int32_t height, std::uint32_t seed = 1);
// A smooth colour gradient with a few sharp bars.
imaging::TPageBitmap ColourPage(std::int32_t width, std::int32_t height);

// BitsPerSample 1, SamplesPerPixel 1, G4, 300 dpi.
imaging::TImageParams BlackAndWhiteParams();

// The page's pixel at (x, y) as 0xRRGGBB (pf1g, pf8g, pf24RGB).
std::uint32_t RgbAt(const imaging::TPageBitmap& page, std::int32_t x, std::int32_t y);

struct LibTiffPage {
    std::uint32_t Width = 0, Height = 0;
    std::uint16_t BitsPerSample = 0, SamplesPerPixel = 0, Photometric = 0, Compression = 0, FillOrder = 0;
    std::uint32_t StripCount = 0;
    bool RgbaRead = false;
    std::vector<std::uint32_t> Rgba;  // top-down, 0xRRGGBB per pixel
};

struct LibTiffFile {
    bool Opened = false;
    std::vector<LibTiffPage> Pages;
    std::string Messages;  // every warning and error libtiff reported but the fax-options notice
};

// libtiff knows T4Options only on Compression 3 and T6Options only on Compression 4 and notes
// the other as an unknown tag; the directory of a fax page carries both, so that notice is
// expected and is the one message these helpers let through.
bool IsFaxOptionsNotice(const std::string& line);
std::string WithoutFaxOptionsNotices(const std::string& text);

// Reads every directory and its pixels through libtiff's RGBA interface.
LibTiffFile ReadWithLibTiff(const std::string& path);

// The stored samples of row 0 of the first page, as libtiff decodes them.
std::vector<std::uint8_t> FirstScanline(const std::string& path);

// Largest difference of one colour channel between the page and what libtiff decoded.
int MaxChannelDifference(const imaging::TPageBitmap& page, const LibTiffPage& decoded);

}  // namespace pagimo::tiff::test_pages
