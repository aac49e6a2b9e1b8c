#pragma once
// A page's parameters: sample layout, resolution, and the TIFF, PDF and JPEG output choices.
// One record belongs to each page and lives as long as the page.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::imaging {

// TIFF compression requested for a page.
enum TTiffCompression : std::uint8_t {
    TiffCompressNone = 0,
    TiffCompressCcittRle = 1,
    TiffCompressG3OneD = 2,
    TiffCompressG3TwoD = 3,
    TiffCompressG4 = 4,
    TiffCompressLzw = 5,
    TiffCompressOldJpeg = 6,
    TiffCompressJpeg = 7,
    TiffCompressPackBits = 8,
    TiffCompressDeflate = 9,
    TiffCompressDeflateAlt = 10,
};

// TIFF photometric interpretation requested for a page.
enum TTiffPhotometric : std::uint8_t {
    TiffPhotoWhiteIsZero = 0,
    TiffPhotoBlackIsZero = 1,
    TiffPhotoRGB = 2,
    TiffPhotoPalette = 3,
    TiffPhotoMask = 4,
    TiffPhotoCMYK = 5,
    TiffPhotoYCbCr = 6,
    TiffPhotoCIELab = 7,
};

// Colour space of JPEG data (TiffJpegColorSpace and JpegColorSpace).
enum TJpegColorSpace : std::uint8_t {
    JpegRGB = 0,
    JpegGrey = 1,
    JpegYCbCr = 2,
    JpegCMYK = 3,
    JpegYCbCrK = 4,
};

enum TJpegDctMethod : std::uint8_t {
    JpegDctIntegerAccurate = 0,
    JpegDctIntegerFast = 1,
    JpegDctFloat = 2,
};

// How the data of a PDF page image are stored.
enum TPdfCompression : std::uint8_t {
    PdfCompressNone = 0,
    PdfCompressRunLength = 1,
    PdfCompressG4 = 2,
    PdfCompressG3TwoD = 3,
    PdfCompressJpeg = 4,
    PdfCompressLzw = 5,
};

// Rows of the paper-size table.
enum TPdfPaperSize : std::uint8_t {
    PdfPaperA0 = 0,
    PdfPaperA1,
    PdfPaperA2,
    PdfPaperA3,
    PdfPaperA4,
    PdfPaperA5,
    PdfPaperA6,
    PdfPaperB5,
    PdfPaperUSLetter,
    PdfPaperUSLegal,
    PdfPaperUSLedger,
    PdfPaperUSTabloid,
    PdfPaperAuto,
};

struct TPDFPaperSizeRec {
    TPdfPaperSize Value;
    const char* Name;
    std::int32_t Width;   // points
    std::int32_t Height;  // points
};

// The 13 rows, in value order.
extern const TPDFPaperSizeRec PdfPaperSizes[13];

// An extra JPEG marker written after the frame header (APPn, COM).
struct TJpegMarker {
    std::uint8_t Marker = 0;
    std::vector<std::uint8_t> Data;
    bool operator==(const TJpegMarker&) const = default;
};

// Library-wide settings that new records take their defaults from.
struct TImageDefaults {
    std::int32_t DpiX = 300;
    std::int32_t DpiY = 300;
    std::int32_t JpegQuality = 80;
};
TImageDefaults& ImageDefaults();

struct TImageParams {
    TImageParams();  // takes the library-wide defaults

    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t OriginalWidth = 0;
    std::int32_t OriginalHeight = 0;
    std::int32_t BitsPerSample = 8;
    std::int32_t SamplesPerPixel = 3;
    std::int32_t DpiX = 300;
    std::int32_t DpiY = 300;
    std::vector<std::uint32_t> ColorMap;  // 0x00RRGGBB entries
    std::int32_t ColorMapCount = 0;

    std::uint8_t TiffCompressionMode = TiffCompressNone;
    std::uint8_t TiffPhotometric = TiffPhotoRGB;
    std::int32_t TiffJpegQuality = 80;
    std::uint8_t TiffJpegColorSpace = JpegYCbCr;
    std::int32_t TiffDeflateLevel = 1;
    std::int32_t TiffStripCount = 0;
    std::int32_t TiffFillOrder = 1;
    std::int32_t TiffSubfileType = 0;
    std::int32_t TiffXPosition = 0;
    std::int32_t TiffYPosition = 0;
    std::string TiffDocumentName;
    std::string TiffImageDescription;
    std::string TiffPageName;
    std::int32_t TiffPageNumber = -1;
    std::int32_t TiffPageCount = -1;
    std::int32_t TiffInsertIndex = 0;

    std::int32_t PdfPaperWidth = 595;
    std::int32_t PdfPaperHeight = 842;
    std::int32_t PdfMargin = 0;
    std::uint8_t PdfCompressionMode = PdfCompressG4;
    std::string PdfTitle;
    std::string PdfAuthor;
    std::string PdfSubject;
    std::string PdfKeywords;
    std::string PdfCreator;
    std::string PdfProducer;

    std::int32_t JpegQuality = 80;
    std::uint8_t JpegColorSpace = JpegYCbCr;
    std::uint8_t JpegDctMethod = JpegDctIntegerAccurate;
    std::uint8_t JpegChromaSubsampling = 1;
    bool JpegOptimalHuffman = false;
    bool JpegProgressive = false;
    std::int32_t JpegSmoothing = 0;
    std::vector<TJpegMarker> JpegMarkers;

    // Metadata blocks that only the TIFF tag catalogue reads; empty on scanned pages.
    std::vector<std::uint8_t> IptcData;
    std::string XmpPacket;
    std::vector<std::uint8_t> WangAnnotations;
    std::vector<std::uint8_t> ImageAnnotations;
    std::vector<std::uint8_t> IccProfile;
    std::vector<std::uint8_t> PhotoshopResources;
    std::vector<std::uint8_t> ImageSourceData;
    bool HasExifData = false;

    // Copies the row's width and height into PdfPaperWidth and PdfPaperHeight when both are
    // non-zero; "Auto" and values outside the table change nothing.
    void SetPdfPaperSize(std::uint8_t size);

    bool operator==(const TImageParams&) const = default;
};

}  // namespace pagimo::imaging
