/*
 * Turns a page and the request in its params into the sample layout, compression and context that
 * strip coding uses. PreparePage clamps the requested bits and samples, then runs normalise, which
 * applies ordered rules to the request against the working image's format. It then runs coerce,
 * which falls back to 8-bit RGB where the row builder has no form, writes the result back into the
 * params and fills the context. The colour quantizer is built on the way and left in the context.
 * TWorkImage refers to the caller's page until a step must change it, and from then on owns a
 * copy. SampleLayoutOf, StripSamples and EncodedRowBytes read the work image's format and the
 * finished context to give per-sample bits, strip samples and row size.
 */
#include "tiff/tiff_writer_context.h"

#include "platform/error.h"
#include "tiff/tiff_tags.h"

#include <algorithm>
#include <numeric>

namespace pagimo::tiff {

using namespace imaging;

namespace {

// Cap on the quantizer's colour count, reached from 8 bits per sample upwards.
constexpr int kMaxPaletteColours = 256;
constexpr int kMaxBitsPerSample = 32;
constexpr int kMaxSamplesPerPixel = 5;
constexpr std::uint8_t kOpaque = 0xFF;

// The request being normalised: bits per sample, samples per pixel, photometric and compression
// mode. The rules change it in place, and PreparePage copies it back into the params.
struct Requested {
    std::int32_t bps, spp;
    std::uint8_t ph, mode;
};

// Formats the quantizer path accepts; 24-bit colour is included so colour pages can be reduced to
// a palette or grey.
bool isGreyOrPaletteFormat(TPixelFormat f) { return f == pf8g || f == pf8p || f == pf16g || f == pf24RGB; }

// Weighted sum of the channels; adding 50 rounds the division by 100, so white gives (25500 + 50)
// / 100 = 255 and black 0.
int luminance(std::uint32_t c) {
    const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
    return (21 * r + 71 * g + 8 * b + 50) / 100;
}

// A page of exactly two colours becomes those two colours in black and white, the darker one
// black; any other page goes through the bilevel conversion.
TPageBitmap toOneBit(const TPageBitmap& source) {
    // A 24-bit copy lets every pixel be compared as one packed RGB value.
    TPageBitmap colour(source);
    if (colour.PixelFormat() != pf24RGB) colour.ConvertTo(pf24RGB);
    std::uint32_t first = 0, second = 0;
    int found = 0;
    // found counts distinct colours and stops the scan at the third, so a busy page is not read to
    // its end.
    for (std::int32_t y = 0; y < colour.Height() && found < 3; ++y) {
        const std::uint8_t* row = colour.Scanline(y);
        for (std::int32_t x = 0; x < colour.Width() && found < 3; ++x) {
            const std::uint32_t c = PixelRgb(colour, row, x);
            if (found == 0) {
                first = c;
                found = 1;
            } else if (found == 1 && c != first) {
                second = c;
                found = 2;
            } else if (found == 2 && c != first && c != second) {
                found = 3;
            }
        }
    }
    TPageBitmap result;
    // A single colour (found 1) or three or more colours go through the ordinary conversion with
    // the source's own method.
    if (found != 2) {
        result = colour;
        result.ConvertTo(pf1g, source.BilevelConversionMethod);
        return result;
    }
    // Zeroing first matters because the loop below only ORs bits in.
    result.Allocate(colour.Width(), colour.Height(), pf1g);
    result.Fill(0);
    // The lighter colour gets bit 1. With first black (luminance 0) and second white (255), invert
    // is false and white pixels get 1; if second is darker, invert flips it so first's pixels get
    // 1. Equal luminance leaves second as 1.
    const bool invert = luminance(second) < luminance(first);
    for (std::int32_t y = 0; y < colour.Height(); ++y) {
        const std::uint8_t* row = colour.Scanline(y);
        std::uint8_t* out = result.Scanline(y);
        for (std::int32_t x = 0; x < colour.Width(); ++x) {
            const bool one = (PixelRgb(colour, row, x) != first) != invert;
            // Most significant bit first: x = 10 sets mask 0x20 in byte 1.
            if (one) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    }
    return result;
}

// An alpha channel whose size differs from the image counts as none; otherwise any value below
// fully opaque makes the alpha visible.
bool hasVisibleAlpha(const TPageBitmap& image) {
    const TPageBitmap* alpha = image.AlphaChannelOrNull();
    if (alpha == nullptr || alpha->Width() != image.Width() || alpha->Height() != image.Height()) return false;
    for (std::int32_t y = 0; y < alpha->Height(); ++y) {
        const std::uint8_t* row = alpha->Scanline(y);
        if (!std::all_of(row, row + alpha->Width(), [](std::uint8_t a) { return a == kOpaque; })) return true;
    }
    return false;
}

// Copy() converts an owned copy, so the caller's page keeps its format.
void makeColour(TWorkImage& work) {
    if (work.Image().PixelFormat() != pf24RGB) work.Copy().ConvertTo(pf24RGB);
}

// Rules 1 to 16 of the normalisation, in order.
void normalise(const TPageBitmap& source, TWorkImage& work, TTIFFWriterContext& ctx, Requested& r) {
    // The rules run in order and each sees the changes of the ones before, so moving one changes
    // the outcome.
    const auto isW = [&](TPixelFormat f) { return work.Image().PixelFormat() == f; };
    const bool alpha = work.Image().HasAlphaChannel();
    // JPEG strips take 8 bits and either grey or three samples.
    if (r.mode == TiffCompressJpeg) {
        r.bps = 8;
        if (r.spp != 1 && r.spp != 3) r.spp = 3;
    }
    // Photometric values up to BlackIsZero are treated as grey throughout, so a 1-bit request on
    // bilevel or colour work is made grey.
    if (source.PixelFormat() == pf1g && r.spp == 1 && r.bps == 1) r.ph = TiffPhotoBlackIsZero;
    if (isW(pf24RGB) && r.spp == 1 && r.bps == 1) r.ph = TiffPhotoBlackIsZero;
    // An 8-bit one- or two-sample request on colour work becomes a one-sample palette. With alpha
    // it becomes uncompressed four-sample RGB instead.
    if (isW(pf24RGB) && r.spp <= 2 && r.bps == 8 && !alpha) r.ph = TiffPhotoPalette, r.spp = 1;
    if (isW(pf24RGB) && r.spp <= 2 && r.bps == 8 && alpha) r.ph = TiffPhotoRGB, r.spp = 4, r.mode = TiffCompressNone;
    // A grey 1-bit request turns a non-bilevel source into 1 bit. Under any other request, a
    // bilevel source is widened to 24-bit colour.
    if (r.bps == 1 && r.spp == 1 && r.ph <= TiffPhotoBlackIsZero) {
        if (source.PixelFormat() != pf1g) work.Replace(toOneBit(source));
    } else if (source.PixelFormat() == pf1g) {
        makeColour(work);
    }
    // One-sample grey or palette output gets a quantizer with up to 2^bps colours, capped at 256:
    // bps 4 gives 16, bps 16 gives 256. A grey result forces BlackIsZero. A palette keeps only
    // LZW, PackBits or Deflate, else goes uncompressed, and 16 bits drop to 8.
    if (r.spp == 1 && (r.bps <= 8 || r.bps == 16) && (r.bps > 1 || r.ph == TiffPhotoPalette) &&
        isGreyOrPaletteFormat(work.Image().PixelFormat())) {
        ctx.Quantizer = std::make_unique<TColorQuantizer>(work.Image(), std::min(1 << std::min(r.bps, 8), kMaxPaletteColours));
        if (ctx.Quantizer->IsGrey()) {
            r.ph = TiffPhotoBlackIsZero;
        } else {
            r.ph = TiffPhotoPalette;
            if (r.mode != TiffCompressLzw && r.mode != TiffCompressPackBits && r.mode != TiffCompressDeflate) r.mode = TiffCompressNone;
            if (r.bps == 16) r.bps = 8;
        }
    } else if ((r.spp == 1 || r.spp == 4) && isW(pf24RGB)) {
        // Three samples at 24 bits; the later rule for more than 8 bits on several samples turns
        // this into 8-bit RGB.
        r.spp = 3, r.bps = 24, r.ph = TiffPhotoBlackIsZero;
    }
    if (r.ph == TiffPhotoPalette && r.spp > 1) r.ph = TiffPhotoRGB;
    if (isW(pfRGB48)) r.spp = 3, r.bps = 16, r.ph = TiffPhotoRGB;
    if (r.bps > 8 && r.spp != 1) r.spp = 3, r.bps = 8, r.ph = TiffPhotoRGB;
    // Three 8-bit samples cannot be grey, so they become RGB.
    if (r.ph <= TiffPhotoBlackIsZero && r.bps == 8 && r.spp == 3) r.ph = TiffPhotoRGB;
    if (r.ph == TiffPhotoRGB && r.spp == 1 && r.bps == 1) r.ph = TiffPhotoBlackIsZero;
    // YCbCr survives only with JPEG compression.
    if (r.ph == TiffPhotoYCbCr && r.mode != TiffCompressJpeg) r.ph = TiffPhotoRGB;
    if (r.ph == TiffPhotoRGB && r.spp > 3) r.spp = 3;
    // Formats with a fixed layout come last, so no earlier rule can change what they write.
    if (isW(pfRGB48)) r.spp = 3, r.bps = 16, r.ph = TiffPhotoRGB;
    if (isW(pfCMYK)) r.spp = 4, r.bps = 8, r.ph = TiffPhotoCMYK;
    if (isW(pf32f)) r.spp = 1, r.bps = kMaxBitsPerSample, r.ph = TiffPhotoBlackIsZero;
}

// Combinations the row builder has no form for become 8-bit RGB from a colour copy.
void coerce(TWorkImage& work, TTIFFWriterContext& ctx, Requested& r) {
    // The format is read before this function converts anything.
    const TPixelFormat f = work.Image().PixelFormat();
    // JPEG strips need only colour work, and no other layout check applies.
    if (r.mode == TiffCompressJpeg || r.mode == TiffCompressOldJpeg) {
        makeColour(work);
        return;
    }
    bool supported = false;
    switch (f) {
    case pf1g: supported = r.bps == 1 && r.spp == 1 && r.ph <= TiffPhotoBlackIsZero; break;
    case pf8g:
    case pf8p:
    case pf16g:
    case pf24RGB:
        // Grey or palette output needs one sample at up to 8 or exactly 16 bits. Any other
        // photometric is supported only for 24-bit colour at 8 bits.
        supported = (r.ph == TiffPhotoBlackIsZero || r.ph == TiffPhotoPalette) ? r.spp == 1 && (r.bps <= 8 || r.bps == 16)
                                                                               : f == pf24RGB && r.bps == 8;
        break;
    case pf32f:
    case pfCMYK:
    case pfRGB48: supported = true; break;
    default: break;
    }
    // The fallback drops the quantizer, since palette indexes no longer apply to RGB output.
    if (!supported) {
        makeColour(work);
        ctx.Quantizer.reset();
        r.spp = 3, r.bps = 8, r.ph = TiffPhotoRGB;
    }
    // Grey or palette output of non-bilevel work always needs a quantizer; one is built here if
    // normalise made none.
    if ((r.ph == TiffPhotoBlackIsZero || r.ph == TiffPhotoPalette) && work.Image().PixelFormat() != pf1g && !ctx.Quantizer)
        ctx.Quantizer = std::make_unique<TColorQuantizer>(work.Image(), std::min(1 << std::min(r.bps, 8), kMaxPaletteColours));
}

// WhiteIsZero is written as BlackIsZero, and any value not listed, YCbCr included, becomes RGB.
std::uint8_t photometricFromRequest(std::uint8_t ph) {
    switch (ph) {
    case TiffPhotoWhiteIsZero:
    case TiffPhotoBlackIsZero: return TiffPhotoBlackIsZero;
    case TiffPhotoPalette: return TiffPhotoPalette;
    case TiffPhotoCMYK: return TiffPhotoCMYK;
    case TiffPhotoCIELab: return TiffPhotoCIELab;
    default: return TiffPhotoRGB;
    }
}

void setCompression(TTIFFWriterContext& ctx, Requested& r) {
    // CCITT modes override the photometric with WhiteIsZero and mark the page for bit inversion by
    // the row builder.
    const auto ccitt = [&](std::uint32_t value) {
        ctx.Compression = value;
        ctx.Photometric = TiffPhotoWhiteIsZero;
        ctx.CcittCoded = true;
    };
    switch (r.mode) {
    case TiffCompressCcittRle: ccitt(compression::CcittRle); break;
    case TiffCompressG3OneD: ccitt(compression::CcittT4); break;
    // The 2-D flag is later written as T4Options.
    case TiffCompressG3TwoD: ccitt(compression::CcittT4), ctx.T4TwoD = 1; break;
    case TiffCompressG4: ccitt(compression::CcittT6); break;
    case TiffCompressLzw:
        ctx.Compression = compression::Lzw;
        // LZW turns on horizontal prediction, and setUpContext may turn it off again.
        ctx.Predictor = kPredictorHorizontal;
        break;
    case TiffCompressOldJpeg:
    case TiffCompressJpeg: {
        ctx.Compression = r.mode == TiffCompressJpeg ? compression::Jpeg : compression::OldJpeg;
        ctx.JpegStripQuality = ctx.Params.TiffJpegQuality;
        ctx.JpegStripColorSpace = ctx.Params.TiffJpegColorSpace;
        // Indexed by the JPEG colour space. Values above JpegYCbCrK become JpegRGB before the
        // table is read, so the index stays inside the table.
        static constexpr std::uint8_t kPhotometricOfSpace[] = {TiffPhotoRGB, TiffPhotoBlackIsZero, TiffPhotoYCbCr,
                                                               TiffPhotoCMYK, TiffPhotoRGB};
        if (ctx.JpegStripColorSpace > JpegYCbCrK) ctx.JpegStripColorSpace = JpegRGB;
        ctx.Photometric = kPhotometricOfSpace[ctx.JpegStripColorSpace];
        // YCbCrK takes its photometric from the table, but its strips are coded as RGB.
        if (ctx.JpegStripColorSpace == JpegYCbCrK) ctx.JpegStripColorSpace = JpegRGB;
        break;
    }
    case TiffCompressPackBits: ctx.Compression = compression::PackBits; break;
    case TiffCompressDeflate:
    case TiffCompressDeflateAlt: ctx.Compression = compression::Deflate; break;
    default: ctx.Compression = compression::None; break;
    }
}

void setUpContext(TWorkImage& work, TTIFFWriterContext& ctx, Requested& r) {
    // setCompression only ever sets the 2-D flag, so it is cleared here first.
    ctx.T4TwoD = 0;
    ctx.Photometric = photometricFromRequest(r.ph);
    if (r.ph == TiffPhotoCMYK) r.spp = 4;
    setCompression(ctx, r);
    // Fill order 2 only when asked for, else 1.
    ctx.FillOrder = ctx.Params.TiffFillOrder == 2 ? 2 : 1;
    if (work.Image().PixelFormat() != pf1g && ctx.CcittCoded) {
        // CCITT codes only 1-bit pages; the others are written uncompressed as they are.
        ctx.Compression = compression::None;
        ctx.CcittCoded = false;
        ctx.T4TwoD = 0;
        ctx.Photometric = photometricFromRequest(r.ph);
    }
    // Prediction stays only for 8-bit strips of one or three samples that are neither grey nor
    // palette and have no alpha channel. Every other page gets 1, meaning none.
    const bool sampled = r.spp == 1 || r.spp == 3;
    if (r.bps != 8 || !sampled || ctx.Photometric == TiffPhotoPalette || ctx.Photometric == TiffPhotoBlackIsZero ||
        work.Image().HasAlphaChannel())
        ctx.Predictor = 1;
    // The row builder packs samples at this width.
    ctx.StripBitsPerSample = r.bps;
}

}  // namespace

// The first call copies the current image and switches to the copy. Later calls return that same
// copy, so conversions build on one another.
TPageBitmap& TWorkImage::Copy() {
    if (!m_copy) {
        m_copy = std::make_unique<TPageBitmap>(*m_image);
        m_image = m_copy.get();
    }
    return *m_copy;
}

void TWorkImage::Replace(TPageBitmap&& image) {
    // Replacing destroys any earlier copy, so a reference returned by Copy() before this no longer
    // refers to the image in use.
    m_copy = std::make_unique<TPageBitmap>(std::move(image));
    m_image = m_copy.get();
}

// Empty pages, CIE L*a*b* pages and formats of zero bits throw. 32-bit RGB is first reduced to
// 24-bit colour.
void PreparePage(const TPageBitmap& page, TWorkImage& work, TTIFFWriterContext& ctx) {
    if (page.IsEmpty()) throw platform::Error("The page has no pixels to write");
    if (page.PixelFormat() == pf32RGB) makeColour(work);
    if (page.PixelFormat() == pfCIELab || BitsPerPixel(page.PixelFormat()) == 0)
        throw platform::Error("A page of pixel format " + std::to_string(page.PixelFormat()) +
                              " cannot be written as TIFF");
    TImageParams& p = ctx.Params;
    Requested r{p.BitsPerSample, p.SamplesPerPixel, p.TiffPhotometric, p.TiffCompressionMode};
    // Out-of-range requests fall back: bits 0 or 40 become 8, samples 0 or 6 become 3.
    if (r.bps < 1 || r.bps > kMaxBitsPerSample) r.bps = 8;
    if (r.spp < 1 || r.spp > kMaxSamplesPerPixel) r.spp = 3;
    normalise(page, work, ctx, r);
    coerce(work, ctx, r);
    // The caller's params receive the request as normalised and coerced.
    p.BitsPerSample = r.bps;
    p.SamplesPerPixel = r.spp;
    p.TiffPhotometric = r.ph;
    p.TiffCompressionMode = r.mode;
    setUpContext(work, ctx, r);
    const int samples = StripSamples(work.Image(), ctx);
    // A separate alpha sample is written only for 8-bit three- or four-sample strips with visible
    // alpha, uncompressed or under LZW or PackBits. An RGB page whose alpha is all opaque gets
    // none.
    ctx.ExtraAlpha = (samples == 3 || samples == 4) && r.bps == 8 && hasVisibleAlpha(work.Image()) &&
                     (ctx.Compression == compression::None || ctx.Compression == compression::Lzw ||
                      ctx.Compression == compression::PackBits);
}

// Bilevel and float pages return a fixed layout early. Others take their bits from the
// photometric, which is then mapped to the value TIFF stores.
TSampleLayout SampleLayoutOf(const TPageBitmap& work, const TTIFFWriterContext& ctx) {
    TSampleLayout layout;
    const std::uint16_t bps = static_cast<std::uint16_t>(ctx.StripBitsPerSample);
    switch (work.PixelFormat()) {
    case pf1g:
        layout.BitsPerSample = {1};
        layout.Photometric = ctx.Photometric;
        return layout;
    case pf32f:
        layout.BitsPerSample = {32};
        layout.FloatSamples = true;
        layout.Photometric = TiffPhotoBlackIsZero;
        return layout;
    case pfCMYK: layout.BitsPerSample = {8, 8, 8, 8}; break;
    case pfRGB48: layout.BitsPerSample = {16, 16, 16}; break;
    default:
        if (ctx.Photometric == TiffPhotoBlackIsZero || ctx.Photometric == TiffPhotoPalette)
            layout.BitsPerSample = {bps};
        else if (ctx.Photometric == TiffPhotoCMYK)
            layout.BitsPerSample = {8, 8, 8, 8};
        else
            layout.BitsPerSample = {8, 8, 8};
        break;
    }
    switch (ctx.Photometric) {
    case TiffPhotoBlackIsZero:
    case TiffPhotoPalette:
    case TiffPhotoCMYK:
    case TiffPhotoYCbCr: layout.Photometric = ctx.Photometric; break;
    case TiffPhotoCIELab: layout.Photometric = 8; break;  // TIFF's CIE L*a*b* value
    default: layout.Photometric = TiffPhotoRGB; break;
    }
    // Alpha adds one 8-bit sample, and the sample count is the number of entries: RGB with alpha
    // gives {8, 8, 8, 8} and 4.
    if (ctx.ExtraAlpha) layout.BitsPerSample.push_back(8);
    layout.SamplesPerPixel = static_cast<std::uint16_t>(layout.BitsPerSample.size());
    return layout;
}

// Counts the colour samples of a strip pixel without alpha; 1-bit and float pages always have one.
int StripSamples(const TPageBitmap& work, const TTIFFWriterContext& ctx) {
    if (work.PixelFormat() == pf1g || work.PixelFormat() == pf32f) return 1;
    switch (ctx.Photometric) {
    case TiffPhotoWhiteIsZero:
    case TiffPhotoBlackIsZero:
    case TiffPhotoPalette: return 1;
    case TiffPhotoCMYK: return 4;
    default: return 3;
    }
}

// Sums the bits of one pixel, times the width, rounded up to bytes: a 1-bit row 10 wide needs (10
// + 7) / 8 = 2 bytes, and 8-bit RGB 30. The 64-bit product keeps wide rows from overflowing.
std::size_t EncodedRowBytes(const TPageBitmap& work, const TTIFFWriterContext& ctx) {
    const TSampleLayout layout = SampleLayoutOf(work, ctx);
    const std::uint64_t bits = std::accumulate(layout.BitsPerSample.begin(), layout.BitsPerSample.end(), std::uint64_t{0});
    return static_cast<std::size_t>((bits * static_cast<std::uint64_t>(work.Width()) + 7) / 8);
}

}  // namespace pagimo::tiff
