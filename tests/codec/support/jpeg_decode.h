/*
 * DecodeJpeg runs libjpeg on a byte buffer and fills a DecodedJpeg with the header facts, the
 * saved markers, the largest entry of quantization table 0 and all output rows. libjpeg's fatal
 * errors become a failed result: a custom error manager formats the message and longjmps back to
 * the setjmp in DecodeJpeg. decodeInto therefore returns true only when it ran to the end.
 * Warnings are counted rather than printed.
 */
#pragma once
// Test-only: decodes a JPEG stream with libjpeg-turbo and reports what a reader sees: the frame
// (components, sampling, progressive), JFIF density, Adobe marker, the APPn/COM markers and the
// pixels.

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::codec::testing {

struct DecodedJpeg {
    bool ok = false;
    std::string error;
    int warnings = 0;
    int width = 0;
    int height = 0;
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;  // of the stored data
    bool progressive = false;
    bool sawJfif = false;
    bool sawAdobe = false;
    int densityUnit = 0;
    int densityX = 0;
    int densityY = 0;
    std::vector<std::pair<int, int>> sampling;  // per component, horizontal and vertical
    int maxLuminanceQuant = 0;
    std::vector<std::pair<int, std::string>> markers;  // APPn and COM as saved
    std::vector<std::uint8_t> pixels;  // RGB, grey or CMYK (as stored) samples, rows packed
};

namespace detail {
// pub must stay the first member, because libjpeg keeps a pointer to it and the handlers cast that
// pointer back to the whole manager.
struct TestErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int warnings = 0;
    char message[JMSG_LENGTH_MAX] = {};
};
inline void testErrorExit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<TestErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    // Jumps back into DecodeJpeg, where libjpeg's default handler would end the process.
    std::longjmp(errors->jump, 1);
}
inline void testEmitMessage(j_common_ptr cinfo, int level) {
    // libjpeg passes -1 for warnings and 0 or more for trace messages, which are ignored.
    if (level < 0) ++reinterpret_cast<TestErrorManager*>(cinfo->err)->warnings;
}

inline bool decodeInto(jpeg_decompress_struct& d, const std::vector<std::uint8_t>& bytes, DecodedJpeg& out) {
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // Must come before jpeg_read_header, which reads the markers. A limit of 0xFFFF keeps every
    // APP0 to APP15 and COM marker whole.
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&d, JPEG_APP0 + m, 0xFFFF);
    jpeg_save_markers(&d, JPEG_COM, 0xFFFF);
    jpeg_read_header(&d, TRUE);
    out.width = static_cast<int>(d.image_width);
    out.height = static_cast<int>(d.image_height);
    out.components = d.num_components;
    out.colorSpace = d.jpeg_color_space;
    out.progressive = d.progressive_mode != 0;
    out.sawJfif = d.saw_JFIF_marker != 0;
    out.sawAdobe = d.saw_Adobe_marker != 0;
    out.densityUnit = d.density_unit;
    out.densityX = d.X_density;
    out.densityY = d.Y_density;
    for (int c = 0; c < d.num_components; ++c) out.sampling.push_back({d.comp_info[c].h_samp_factor, d.comp_info[c].v_samp_factor});
    // Keeps the largest of the 64 entries of table 0, when that table exists.
    if (d.quant_tbl_ptrs[0] != nullptr) {
        for (int i = 0; i < DCTSIZE2; ++i) out.maxLuminanceQuant = std::max<int>(out.maxLuminanceQuant, d.quant_tbl_ptrs[0]->quantval[i]);
    }
    for (jpeg_saved_marker_ptr m = d.marker_list; m != nullptr; m = m->next) {
        out.markers.push_back({m->marker, std::string(reinterpret_cast<char*>(m->data), m->data_length)});
    }
    jpeg_start_decompress(&d);
    // Output width, components and height are set only by jpeg_start_decompress.
    const std::size_t rowSize = static_cast<std::size_t>(d.output_width) * d.output_components;
    out.pixels.resize(rowSize * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.pixels.data() + rowSize * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    return true;
}
}  // namespace detail

inline DecodedJpeg DecodeJpeg(const std::vector<std::uint8_t>& bytes) {
    DecodedJpeg out;
    jpeg_decompress_struct d{};
    detail::TestErrorManager errors;
    d.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = detail::testErrorExit;
    errors.pub.emit_message = detail::testEmitMessage;
    // setjmp returns 0 on the first pass. A nonzero return means testErrorExit jumped here, so ok
    // stays false, while fields filled before the failure keep their values.
    if (setjmp(errors.jump) != 0) {
        out.error = errors.message;
    } else {
        out.ok = detail::decodeInto(d, bytes, out);
    }
    out.warnings = errors.warnings;
    // Runs on both paths and frees what libjpeg allocated.
    jpeg_destroy_decompress(&d);
    return out;
}

}  // namespace pagimo::codec::testing
