// JPEG through libjpeg(-turbo). libjpeg reports a fatal error by calling back; the callback
// jumps to the one setjmp of this file, in guarded(), and the C++ side turns the failure into
// an exception only after jpeg_destroy_decompress has run.

#include "imaging/memory_budget.h"
#include "imaging/reader_support.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace pagimo::imaging::detail {

namespace {

// Every 8 x 8 block of the first component costs at least one bit, whatever the tables.
constexpr double kMostPixelsPerByte = 8 * 64;
constexpr UINT8 kDensityDotsPerInch = 1;
constexpr UINT8 kDensityDotsPerCentimetre = 2;

struct JpegJob {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    char damage[JMSG_LENGTH_MAX] = {};  // the first warning about the data, which spoils the page
    bool created = false;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    TPageBitmap* bitmap = nullptr;
};

JpegJob& jobOf(j_common_ptr info)
{
    return *static_cast<JpegJob*>(info->client_data);
}

[[noreturn]] void onError(j_common_ptr info)
{
    JpegJob& job = jobOf(info);
    info->err->format_message(info, job.message);
    std::longjmp(job.jump, 1);
}

// Warnings that leave every pixel as the file holds it.
bool harmless(int code)
{
    return code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC;
}

void onMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning: libjpeg goes on past damaged data with grey or repeated blocks,
    // rows the file does not hold.
    JpegJob& job = jobOf(info);
    if (level < 0 && !harmless(info->err->msg_code) && job.damage[0] == '\0') info->err->format_message(info, job.damage);
}

using Step = void (*)(JpegJob& job);

// The only setjmp. Steps hold no object with a destructor, so the jump skips nothing.
bool guarded(JpegJob& job, Step step)
{
    if (setjmp(job.jump) != 0) return false;
    step(job);
    return true;
}

void createAndReadHeader(JpegJob& job)
{
    jpeg_create_decompress(&job.info);
    job.created = true;
    jpeg_mem_src(&job.info, job.data, static_cast<unsigned long>(job.size));
    jpeg_read_header(&job.info, TRUE);
    // Progressive images keep every coefficient; the budget bounds what libjpeg may take.
    job.info.mem->max_memory_to_use = static_cast<long>(kDecodedPagesBudget);
    const bool inks = job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK;
    job.info.out_color_space = inks ? JCS_CMYK : JCS_EXT_BGR;
}

void decodeRows(JpegJob& job)
{
    jpeg_start_decompress(&job.info);
    const int expectedComponents = job.info.out_color_space == JCS_CMYK ? 4 : 3;
    if (job.info.output_components != expectedComponents ||
        job.info.output_width != static_cast<JDIMENSION>(job.bitmap->Width()) ||
        job.info.output_height != static_cast<JDIMENSION>(job.bitmap->Height()))
        ERREXIT(&job.info, JERR_CONVERSION_NOTIMPL);
    while (job.info.output_scanline < job.info.output_height) {
        JSAMPROW row = job.bitmap->Scanline(static_cast<std::int32_t>(job.info.output_scanline));
        jpeg_read_scanlines(&job.info, &row, 1);
    }
    jpeg_finish_decompress(&job.info);
}

class JpegReader {
public:
    JpegReader(std::span<const std::uint8_t> bytes, const std::string& name) : m_name(name)
    {
        m_job.info.err = jpeg_std_error(&m_job.errors);
        m_job.info.client_data = &m_job;
        m_job.errors.error_exit = onError;
        m_job.errors.emit_message = onMessage;
        m_job.data = bytes.data();
        m_job.size = bytes.size();
    }
    ~JpegReader()
    {
        if (m_job.created) jpeg_destroy_decompress(&m_job.info);
    }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    TLoadedPage read()
    {
        if (!guarded(m_job, createAndReadHeader)) fail();
        checkDataHolds(m_name, m_job.info.image_width, m_job.info.image_height, kMostPixelsPerByte,
                       static_cast<std::int64_t>(m_job.size));
        TLoadedPage page;
        const bool inks = m_job.info.out_color_space == JCS_CMYK;
        allocatePage(page.Bitmap, m_job.info.image_width, m_job.info.image_height, inks ? pfCMYK : pf24RGB, m_name);
        m_job.bitmap = &page.Bitmap;
        if (!guarded(m_job, decodeRows)) fail();
        if (m_job.damage[0] != '\0') failRead(m_name, std::string("damaged JPEG data: ") + m_job.damage);
        if (inks) {
            // Adobe's CMYK JPEGs store inverted inks.
            if (m_job.info.saw_Adobe_marker) page.Bitmap.InvertBits();
            page.Bitmap.ConvertTo(pf24RGB);
        }
        clearRowPadding(page.Bitmap);
        resolution(page);
        return page;
    }

private:
    [[noreturn]] void fail()
    {
        const std::string reason = std::string("bad JPEG data: ") + m_job.message;
        jpeg_destroy_decompress(&m_job.info);
        m_job.created = false;
        failRead(m_name, reason);
    }

    void resolution(TLoadedPage& page) const
    {
        if (!m_job.info.saw_JFIF_marker) return;
        double scale = 0.0;
        if (m_job.info.density_unit == kDensityDotsPerInch) scale = 1.0;
        if (m_job.info.density_unit == kDensityDotsPerCentimetre) scale = kCentimetresPerInch;
        page.DpiX = dpiOrDefault(m_job.info.X_density * scale);
        page.DpiY = dpiOrDefault(m_job.info.Y_density * scale);
    }

    JpegJob m_job;
    const std::string& m_name;
};

}  // namespace

void readJpeg(std::span<const std::uint8_t> bytes, const std::string& name, const PageSink& onPage)
{
    JpegReader reader(bytes, name);
    onPage(reader.read());
}

}  // namespace pagimo::imaging::detail
