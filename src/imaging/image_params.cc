/*
 * Holds the paper-size table and the library-wide defaults. Each new TImageParams copies
 * resolution and JPEG quality from ImageDefaults() when it is built, so changing the defaults
 * affects only records built afterwards.
 */
#include "imaging/image_params.h"

namespace pagimo::imaging {

const TPDFPaperSizeRec PdfPaperSizes[13] = {
    {PdfPaperA0, "A0", 2380, 3368},
    {PdfPaperA1, "A1", 1684, 2380},
    {PdfPaperA2, "A2", 1190, 1684},
    {PdfPaperA3, "A3", 842, 1190},
    {PdfPaperA4, "A4", 595, 842},
    {PdfPaperA5, "A5", 421, 595},
    {PdfPaperA6, "A6", 297, 421},
    {PdfPaperB5, "B5", 501, 709},
    {PdfPaperUSLetter, "US Letter", 612, 792},
    {PdfPaperUSLegal, "US Legal", 612, 1008},
    {PdfPaperUSLedger, "US Ledger", 1224, 792},
    {PdfPaperUSTabloid, "US Tabloid", 792, 1224},
    {PdfPaperAuto, "Auto", 0, 0},
};

TImageDefaults& ImageDefaults()
{
    // A function-local static, built on the first call and shared by every caller.
    static TImageDefaults defaults;
    return defaults;
}

TImageParams::TImageParams()
{
    const TImageDefaults& defaults = ImageDefaults();
    DpiX = defaults.DpiX;
    DpiY = defaults.DpiY;
    JpegQuality = defaults.JpegQuality;
    // TIFF JPEG quality has no default of its own and starts from the same JPEG quality.
    TiffJpegQuality = defaults.JpegQuality;
}

void TImageParams::SetPdfPaperSize(std::uint8_t size)
{
    for (const TPDFPaperSizeRec& row : PdfPaperSizes) {
        // Size 4 (A4) sets 595 x 842. Size 12 (Auto) has zero sides and is skipped, and a value
        // such as 200 matches no row, so both fields keep what they held.
        if (row.Value == size && row.Width != 0 && row.Height != 0) {
            PdfPaperWidth = row.Width;
            PdfPaperHeight = row.Height;
            return;
        }
    }
}

}  // namespace pagimo::imaging
