/*
 * Codes one page and writes it as a TIFF directory with its value blocks and image data.
 * CodeTiffPage prepares the page and copies the settings it produced into a TCodedTiffPage along
 * with the coded strips or old-style JPEG data. WriteCodedTiffPage either reserves a header or
 * finds where the page joins an existing chain. It then writes the leading entries' blocks, the
 * image data, the trailing entries and finally the directory, patching the header or chain link
 * last. The shared abort flag is checked between stages, so once it is raised no directory or link
 * is written. WriteTiffPage runs both steps and hands the normalised params back.
 */
#include "tiff/tiff_page_writer.h"

#include "platform/stream.h"
#include "tiff/code_site.h"
#include "tiff/coded_page.h"
#include "tiff/ifd_writer.h"
#include "tiff/jpeg_strips.h"
#include "tiff/safe_write.h"
#include "tiff/tiff_chain.h"
#include "tiff/tiff_strips.h"
#include "tiff/tiff_tags.h"

#include <optional>

namespace pagimo::tiff {

using namespace imaging;

namespace {

// The IPTC count is given in 4-byte units.
constexpr std::uint32_t kIptcUnit = 4;
// Widens a byte to the full 16-bit range: 255 × 257 = 65535.
constexpr std::uint16_t kColorMapScale = 257;

bool isCcitt(std::uint32_t c) {
    return c == compression::CcittRle || c == compression::CcittT4 || c == compression::CcittT6;
}

// The entries before the image data, in the order their value blocks go into the stream.
void addLeadingEntries(platform::Stream& out, TTIFFIFDWriter& ifd, bool* aborting, const TCodedTiffPage& page) {
    const TImageParams& p = page.Params;
    const TSampleLayout& layout = page.Layout;
    // Adders that take the stream write their value blocks now. The short and long adders take no
    // stream and only record the entry.
    ifd.AddString(out, tag::ImageDescription, aborting, p.TiffImageDescription);
    ifd.AddRational(out, tag::XResolution, aborting, p.DpiX);
    ifd.AddRational(out, tag::YResolution, aborting, p.DpiY);
    ifd.AddShort(tag::ResolutionUnit, kResolutionUnitInch);
    ifd.AddLong(tag::ImageWidth, static_cast<std::uint32_t>(page.Width));
    ifd.AddLong(tag::ImageLength, static_cast<std::uint32_t>(page.Height));
    ifd.AddShortArray(out, tag::BitsPerSample, aborting, layout.BitsPerSample);
    if (layout.FloatSamples) ifd.AddShort(tag::SampleFormat, kSampleFormatFloat);
    ifd.AddShort(tag::Compression, static_cast<std::uint16_t>(page.Compression));
    ifd.AddShort(tag::PhotometricInterpretation, layout.Photometric);
    ifd.AddString(out, tag::DocumentName, aborting, p.TiffDocumentName);
    // CCITT pages alone carry fill order, planar configuration and clean-fax entries.
    if (isCcitt(page.Compression)) {
        ifd.AddShort(tag::FillOrder, static_cast<std::uint16_t>(page.FillOrder));
        ifd.AddShort(tag::PlanarConfiguration, 1);
        ifd.AddShort(tag::CleanFaxData, 0);
    }
}

void addMetadata(platform::Stream& out, TTIFFIFDWriter& ifd, bool* aborting, const TImageParams& p) {
    if (!p.IptcData.empty()) {
        // Counted in 4-byte units: the block is padded to cover the last one.
        std::vector<std::uint8_t> block(p.IptcData);
        // 10 bytes are padded to 12, giving a count of 3.
        block.resize((block.size() + kIptcUnit - 1) / kIptcUnit * kIptcUnit, 0);
        // The offset is taken after alignment and before the block is written.
        const std::uint32_t offset = ToOffset(WordAlign(out, aborting), aborting);
        SafeWrite(out, aborting, block.data(), block.size());
        ifd.AddTag(tag::IptcRecords, FieldLong, offset, static_cast<std::uint32_t>(block.size() / kIptcUnit));
    }
    // AddBlob takes bytes, so the XMP text is copied into a byte vector.
    const std::vector<std::uint8_t> xmp(p.XmpPacket.begin(), p.XmpPacket.end());
    ifd.AddBlob(out, tag::XmpPacket, aborting, xmp, FieldByte);
    ifd.AddBlob(out, tag::WangAnnotation, aborting, p.WangAnnotations, FieldByte);
    ifd.AddBlob(out, ImageAnnotationTag(), aborting, p.ImageAnnotations, FieldByte);
    ifd.AddBlob(out, tag::IccProfile, aborting, p.IccProfile, FieldUndefined);
    ifd.AddBlob(out, tag::PhotoshopResources, aborting, p.PhotoshopResources, FieldByte);
    ifd.AddBlob(out, tag::ImageSourceData, aborting, p.ImageSourceData, FieldUndefined);
}

// The map holds all reds, then all greens, then all blues, 3n shorts for n colours. An entry with
// red 255, green 128 and blue 0 gives 65535, 32896 and 0. An empty palette writes no map.
void addColorMap(platform::Stream& out, TTIFFIFDWriter& ifd, bool* aborting, const std::vector<std::uint32_t>& palette) {
    if (palette.empty()) return;
    const std::size_t n = palette.size();
    std::vector<std::uint16_t> map(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        map[i] = static_cast<std::uint16_t>(((palette[i] >> 16) & 0xFF) * kColorMapScale);
        map[n + i] = static_cast<std::uint16_t>(((palette[i] >> 8) & 0xFF) * kColorMapScale);
        map[2 * n + i] = static_cast<std::uint16_t>((palette[i] & 0xFF) * kColorMapScale);
    }
    ifd.AddShortArray(out, tag::ColorMap, aborting, map);
}

// The entries after the image data, added only while the page is not aborted.
void addTrailingEntries(platform::Stream& out, TTIFFIFDWriter& ifd, bool* aborting, const TCodedTiffPage& page) {
    const TImageParams& p = page.Params;
    if (page.ExtraAlpha) ifd.AddShort(tag::ExtraSamples, kExtraSampleAssociatedAlpha);
    ifd.AddShort(tag::SamplesPerPixel, page.Layout.SamplesPerPixel);
    if (page.Predictor == kPredictorHorizontal) ifd.AddShort(tag::Predictor, kPredictorHorizontal);
    ifd.AddString(out, tag::PageName, aborting, p.TiffPageName);
    if (p.TiffXPosition != 0) ifd.AddRational(out, tag::XPosition, aborting, p.TiffXPosition);
    if (p.TiffYPosition != 0) ifd.AddRational(out, tag::YPosition, aborting, p.TiffYPosition);
    if (page.Compression == compression::CcittT4 || page.Compression == compression::CcittT6) {
        // Both option entries go with G3 or G4, but only G3 carries the 2-D flag.
        ifd.AddLong(tag::T4Options, page.Compression == compression::CcittT4 ? page.T4TwoD : 0);
        ifd.AddLong(tag::T6Options, 0);
    }
    ifd.AddLong(tag::NewSubfileType, static_cast<std::uint32_t>(p.TiffSubfileType));
    // Written if either value is set; a negative one wraps when cast, so −1 becomes 65535.
    if (p.TiffPageNumber >= 0 || p.TiffPageCount >= 0) {
        const std::uint16_t pages[2] = {static_cast<std::uint16_t>(p.TiffPageNumber),
                                        static_cast<std::uint16_t>(p.TiffPageCount)};
        ifd.AddShortArray(out, tag::PageNumber, aborting, pages);
    }
    addMetadata(out, ifd, aborting, p);
    // Only palette pages get a colour map.
    if (page.Photometric == TiffPhotoPalette) addColorMap(out, ifd, aborting, page.Palette);
}

// The directory at the end of the data; only then is it linked in, so a failure on the way
// never leaves a link to a half-written directory.
void writeDirectory(platform::Stream& out, TTIFFIFDWriter& ifd, bool* aborting, std::int64_t start,
                    const std::optional<TChainInsertPoint>& link) {
    // The directory starts word-aligned at the data's end.
    const std::uint32_t directory = ToOffset(WordAlign(out, aborting), aborting);
    // When inserting, the new directory points to what the link held. A new TIFF ends its chain
    // with 0.
    ifd.WriteDirectory(out, aborting, link ? link->LinkValue : 0);
    // Once aborted, neither the header nor the link is touched.
    if (*aborting) return;
    std::uint8_t bytes[kHeaderSize] = {'I', 'I'};
    PutU16(bytes + 2, kTiffMagic);
    PutU32(bytes + 4, directory);
    // A new TIFF gets its whole header over the placeholder at start. An insertion rewrites only
    // the 4-byte link with the new directory's offset.
    if (!link) {
        if (out.seek(start, platform::SeekOrigin::Begin) != start) *aborting = true;
        else SafeWrite(out, aborting, bytes, kHeaderSize);
    } else {
        if (out.seek(link->LinkPosition, platform::SeekOrigin::Begin) != link->LinkPosition) *aborting = true;
        else SafeWrite(out, aborting, bytes + 4, 4);
    }
    // Returns to the end so later writes append.
    out.seek(0, platform::SeekOrigin::End);
}

}  // namespace

TCodedTiffPage CodeTiffPage(const TPageBitmap& page, const ProgressRecord& progress, const TImageParams& params,
                            const std::string& fileName) {
    TCodedTiffPage coded;
    coded.Params = params;
    TWorkImage work(page);
    TTIFFWriterContext ctx(coded.Params);
    ctx.FileName = fileName;
    PreparePage(page, work, ctx);

    // The fields the writer needs are copied out, so it needs neither the work image nor the
    // context.
    const TPageBitmap& w = work.Image();
    coded.Width = w.Width();
    coded.Height = w.Height();
    coded.Layout = SampleLayoutOf(w, ctx);
    coded.Compression = ctx.Compression;
    coded.T4TwoD = ctx.T4TwoD;
    coded.FillOrder = ctx.FillOrder;
    coded.Photometric = ctx.Photometric;
    coded.Predictor = ctx.Predictor;
    coded.ExtraAlpha = ctx.ExtraAlpha;
    if (ctx.Quantizer) coded.Palette = ctx.Quantizer->Palette();
    // Old-style JPEG is coded as one image; every other compression is coded as strips.
    if (ctx.Compression == compression::OldJpeg)
        CodeOldJpegImage(w, progress, ctx, coded);
    else
        CodeTiffStrips(w, progress, ctx, coded);
    return coded;
}

std::int32_t WriteCodedTiffPage(platform::Stream& output, bool append, std::int32_t insertIndex,
                                const TCodedTiffPage& page, bool* aborting) {
    // For a new TIFF the header goes here, so this is recorded before anything is written.
    const std::int64_t start = output.position();
    std::optional<TChainInsertPoint> link;
    if (append) {
        // The chain is read from the stream's current position. On failure nothing is written and
        // 0 is returned with the abort flag raised.
        link = WalkTiffChain(output, insertIndex);
        if (!link) {
            *aborting = true;
            return 0;
        }
    } else {
        // A zeroed header reserves the space; writeDirectory fills it only once the directory is
        // complete.
        const std::uint8_t placeholder[kHeaderSize] = {};
        SafeWrite(output, aborting, placeholder, kHeaderSize);
    }

    TTIFFIFDWriter ifd;
    addLeadingEntries(output, ifd, aborting, page);
    if (page.Compression == compression::OldJpeg)
        AddOldJpegImage(output, ifd, aborting, page);
    else
        AddTiffStrips(output, ifd, aborting, page);
    // A cut page raises the abort flag, so its directory is never written.
    if (page.Cut) *aborting = true;
    if (!*aborting) {
        addTrailingEntries(output, ifd, aborting, page);
        if (!*aborting) writeDirectory(output, ifd, aborting, start, link);
    }
    // The count is returned even when aborted later: inserting into a 3-page TIFF gives 4.
    return link ? link->PageCount + 1 : 1;
}

std::int32_t WriteTiffPage(platform::Stream& output, bool append, const TPageBitmap& page,
                           const ProgressRecord& progress, TImageParams& params) {
    bool localAbort = false;
    ProgressRecord record = progress;
    // Without a caller's flag a local one is used, so the stages still see aborts raised by one
    // another.
    if (record.Aborting == nullptr) record.Aborting = &localAbort;

    TCodedTiffPage coded = CodeTiffPage(page, record, params, FileNameOf(output));
    const std::int32_t pages = WriteCodedTiffPage(output, append, params.TiffInsertIndex, coded, record.Aborting);
    // The caller's params receive the layout and compression chosen for the page.
    params = std::move(coded.Params);
    return pages;
}

}  // namespace pagimo::tiff
