#include "codec/jpeg.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagimo::codec {

using imaging::TImageParams;
using imaging::TPageBitmap;

namespace {

constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;
constexpr int kMaxSmoothing = 100;
constexpr UINT8 kDensityDotsPerInch = 1;
constexpr std::int32_t kMaxDensity = 65535;
constexpr int kAdobeMarker = JPEG_APP0 + 14;
constexpr int kLastAppMarker = JPEG_APP0 + 15;
constexpr std::size_t kMaxMarkerData = 65533;
constexpr int kBgrComponents = 3;
constexpr int kCmykComponents = 4;
constexpr int kMaxSample = 255;
// JpegChromaSubsampling values.
constexpr std::uint8_t kSubsampling2x1 = 0;
constexpr std::uint8_t kSubsampling1x1 = 2;

// libjpeg reports fatal errors by calling error_exit, which must not return: it jumps back to
// the one setjmp in runGuarded with the library's message kept here.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onFatalError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr) {}  // warnings and traces are not printed

// Compressed bytes go to the output stage in blocks. An exception of the stage must not cross
// the library: it is kept, and the library left through its error exit.
struct Destination {
    jpeg_destination_mgr pub;
    TStage* output;
    std::uint8_t* buffer;
    std::exception_ptr outputFailure;
};

// False when the output stage threw (the exception is then kept).
bool writeBlock(Destination& destination, std::size_t count) {
    if (count == 0) return true;
    try {
        destination.output->write(destination.buffer, count);
    } catch (...) {
        destination.outputFailure = std::current_exception();
        return false;
    }
    return true;
}

// Inside a library call: leaves it the way a fatal library error does.
void writeBlockOrLeave(j_compress_ptr cinfo, std::size_t count) {
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    if (writeBlock(*destination, count)) return;
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void initDestination(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = kJpegOutputBlock;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    writeBlockOrLeave(cinfo, kJpegOutputBlock);
    initDestination(cinfo);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    writeBlockOrLeave(cinfo, kJpegOutputBlock - cinfo->dest->free_in_buffer);
    initDestination(cinfo);
}

J_COLOR_SPACE outputColorSpace(std::uint8_t jpegColorSpace) {
    switch (jpegColorSpace) {
    case imaging::JpegRGB: return JCS_RGB;
    case imaging::JpegGrey: return JCS_GRAYSCALE;
    case imaging::JpegCMYK: return JCS_CMYK;
    case imaging::JpegYCbCrK: return JCS_YCCK;
    default: return JCS_YCbCr;
    }
}

bool isFourComponent(std::uint8_t jpegColorSpace) {
    return jpegColorSpace == imaging::JpegCMYK || jpegColorSpace == imaging::JpegYCbCrK;
}

J_DCT_METHOD dctMethod(std::uint8_t method) {
    switch (method) {
    case imaging::JpegDctIntegerFast: return JDCT_IFAST;
    case imaging::JpegDctFloat: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
    }
}

// A blue-green-red row as CMYK in Adobe's inverted form: K from the brightest channel, the
// stored values 255 - ink.
void bgrToInvertedCmyk(const std::uint8_t* bgr, std::uint8_t* cmyk, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, bgr += kBgrComponents, cmyk += kCmykComponents) {
        const int blue = bgr[0], green = bgr[1], red = bgr[2];
        const int brightest = std::max({red, green, blue});
        if (brightest == 0) {
            cmyk[0] = cmyk[1] = cmyk[2] = kMaxSample;
            cmyk[3] = 0;
            continue;
        }
        cmyk[0] = static_cast<std::uint8_t>((red * kMaxSample + brightest / 2) / brightest);
        cmyk[1] = static_cast<std::uint8_t>((green * kMaxSample + brightest / 2) / brightest);
        cmyk[2] = static_cast<std::uint8_t>((blue * kMaxSample + brightest / 2) / brightest);
        cmyk[3] = static_cast<std::uint8_t>(brightest);
    }
}

// What the guarded part needs; plain data only, since a longjmp skips destructors.
struct CompressJob {
    jpeg_compress_struct* cinfo;
    Destination* destination;
    const TImageParams* params;
    const TPageBitmap* work;
    std::uint8_t* cmykRow;  // a row's worth of CMYK for four-component output, else null
    const imaging::ProgressRecord* progress;
    bool stopped;  // aborted between rows
};

void setUp(CompressJob& job) {
    jpeg_compress_struct& c = *job.cinfo;
    const TImageParams& params = *job.params;
    c.image_width = static_cast<JDIMENSION>(job.work->Width());
    c.image_height = static_cast<JDIMENSION>(job.work->Height());
    if (job.cmykRow != nullptr) {
        c.input_components = kCmykComponents;
        c.in_color_space = JCS_CMYK;
    } else if (job.work->PixelFormat() == imaging::pf8g) {
        c.input_components = 1;
        c.in_color_space = JCS_GRAYSCALE;
    } else {
        c.input_components = kBgrComponents;
        c.in_color_space = JCS_EXT_BGR;  // pf24RGB rows as they are stored
    }
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, outputColorSpace(params.JpegColorSpace));
    jpeg_set_quality(&c, std::clamp<int>(params.JpegQuality, kMinQuality, kMaxQuality), TRUE);
    c.dct_method = dctMethod(params.JpegDctMethod);
    c.optimize_coding = params.JpegOptimalHuffman ? TRUE : FALSE;
    c.smoothing_factor = std::clamp<int>(params.JpegSmoothing, 0, kMaxSmoothing);
    if (c.jpeg_color_space == JCS_YCbCr) {
        // Luminance 2 x 1 (0), 2 x 2 (1, and unknown values) or 1 x 1 (2); chroma 1 x 1.
        c.comp_info[0].h_samp_factor = params.JpegChromaSubsampling == kSubsampling1x1 ? 1 : 2;
        c.comp_info[0].v_samp_factor = params.JpegChromaSubsampling == kSubsampling2x1 ||
                                               params.JpegChromaSubsampling == kSubsampling1x1 ? 1 : 2;
        for (int chroma = 1; chroma < 3; ++chroma) c.comp_info[chroma].h_samp_factor = c.comp_info[chroma].v_samp_factor = 1;
    }
    if (params.JpegProgressive) jpeg_simple_progression(&c);
    const std::int32_t dpiX = params.DpiX > 0 ? params.DpiX : imaging::ImageDefaults().DpiX;
    const std::int32_t dpiY = params.DpiY > 0 ? params.DpiY : imaging::ImageDefaults().DpiY;
    c.density_unit = kDensityDotsPerInch;
    c.X_density = static_cast<UINT16>(std::clamp<std::int32_t>(dpiX, 1, kMaxDensity));
    c.Y_density = static_cast<UINT16>(std::clamp<std::int32_t>(dpiY, 1, kMaxDensity));
}

void writeRows(CompressJob& job) {
    jpeg_compress_struct& c = *job.cinfo;
    const TPageBitmap& work = *job.work;
    for (std::int32_t y = 0; y < work.Height(); ++y) {
        if (job.progress->aborted()) {
            job.stopped = true;
            return;
        }
        // libjpeg reads the rows only; its interface is not const.
        auto* row = const_cast<std::uint8_t*>(work.Scanline(y));
        if (job.cmykRow != nullptr) {
            bgrToInvertedCmyk(row, job.cmykRow, work.Width());
            row = job.cmykRow;
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&c, rows, 1);
    }
}

// Every libjpeg call of one encoding, under the one setjmp.
void compress(CompressJob& job) {
    jpeg_create_compress(job.cinfo);
    job.cinfo->dest = &job.destination->pub;
    setUp(job);
    jpeg_start_compress(job.cinfo, TRUE);
    for (const imaging::TJpegMarker& marker : job.params->JpegMarkers) {
        if (marker.Marker == kAdobeMarker) continue;  // the library writes its own
        jpeg_write_marker(job.cinfo, marker.Marker, marker.Data.data(), static_cast<unsigned>(marker.Data.size()));
    }
    writeRows(job);
    if (job.stopped) {
        // The stream ends after the last whole row coded: hand over what is buffered.
        writeBlockOrLeave(job.cinfo, kJpegOutputBlock - job.destination->pub.free_in_buffer);
        jpeg_abort_compress(job.cinfo);
        return;
    }
    jpeg_finish_compress(job.cinfo);
}

// Answers false after a fatal libjpeg error, whose message is then in the error manager.
bool runGuarded(CompressJob& job, ErrorManager& errors) {
    if (setjmp(errors.jump) != 0) return false;
    compress(job);
    return true;
}

// Owns the compressor object; destroying it frees all of libjpeg's memory for it.
class CompressorHolder {
public:
    CompressorHolder() {
        m_cinfo.err = jpeg_std_error(&m_errors.pub);
        m_errors.pub.error_exit = onFatalError;
        m_errors.pub.output_message = onMessage;
        m_errors.message[0] = '\0';
    }
    ~CompressorHolder() { destroy(); }
    CompressorHolder(const CompressorHolder&) = delete;
    CompressorHolder& operator=(const CompressorHolder&) = delete;

    void destroy() { jpeg_destroy_compress(&m_cinfo); }  // safe twice: it leaves mem null
    jpeg_compress_struct* cinfo() { return &m_cinfo; }
    ErrorManager& errors() { return m_errors; }

private:
    ErrorManager m_errors{};
    jpeg_compress_struct m_cinfo{};
};

void checkMarkers(const TImageParams& params, const TCodeSite& site) {
    for (const imaging::TJpegMarker& marker : params.JpegMarkers) {
        const bool app = marker.Marker >= JPEG_APP0 && marker.Marker <= kLastAppMarker;
        if (!app && marker.Marker != JPEG_COM) {
            throw Error("JPEG encoding: marker " + std::to_string(marker.Marker) +
                            " cannot be written; only APPn and COM markers can", site);
        }
        if (marker.Data.size() > kMaxMarkerData) {
            throw Error("JPEG encoding: a marker holds " + std::to_string(marker.Data.size()) + " bytes; at most " +
                            std::to_string(kMaxMarkerData) + " fit", site);
        }
    }
}

// The bitmap itself when it is pf24RGB, or pf8g going to grey JPEG, else a pf24RGB copy in `copy`.
// A grey row coded as it is gives the bytes of its colour copy: libjpeg's grey weights add up
// to one exactly.
const TPageBitmap& workImage(const TPageBitmap& bitmap, std::uint8_t jpegColorSpace, TPageBitmap& copy,
                             const TCodeSite& site) {
    if (bitmap.PixelFormat() == imaging::pf24RGB) return bitmap;
    if (bitmap.PixelFormat() == imaging::pf8g && jpegColorSpace == imaging::JpegGrey) return bitmap;
    copy = bitmap;
    try {
        copy.ConvertTo(imaging::pf24RGB);
    } catch (const std::invalid_argument&) {
        throw Error("JPEG encoding: pixel format " + std::to_string(bitmap.PixelFormat()) +
                        " has no conversion to 24-bit colour", site);
    }
    return copy;
}

}  // namespace

void EncodeJpegPage(const TPageBitmap& bitmap, const TImageParams& params, TStage& output,
                    const imaging::ProgressRecord& progress, const TCodeSite& site) {
    if (bitmap.IsEmpty()) throw Error("JPEG encoding: the page has no pixels", site);
    checkMarkers(params, site);
    TPageBitmap copy;
    const TPageBitmap& work = workImage(bitmap, params.JpegColorSpace, copy, site);
    std::vector<std::uint8_t> cmykRow;
    if (isFourComponent(params.JpegColorSpace)) cmykRow.resize(static_cast<std::size_t>(work.Width()) * kCmykComponents);
    std::vector<std::uint8_t> buffer(kJpegOutputBlock);

    Destination destination{};
    destination.pub.init_destination = initDestination;
    destination.pub.empty_output_buffer = emptyOutputBuffer;
    destination.pub.term_destination = termDestination;
    destination.output = &output;
    destination.buffer = buffer.data();

    CompressorHolder holder;
    CompressJob job{holder.cinfo(), &destination, &params, &work, cmykRow.empty() ? nullptr : cmykRow.data(),
                    &progress, false};
    const bool completed = runGuarded(job, holder.errors());
    holder.destroy();
    if (destination.outputFailure) std::rethrow_exception(destination.outputFailure);
    if (!completed) throw Error(std::string("JPEG encoding failed: ") + holder.errors().message, site);
    output.finish();
}

}  // namespace pagimo::codec
