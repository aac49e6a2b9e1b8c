/*
 * BuildMiniTiff turns a MiniTiffPage, which holds tag values plus already coded strips, into a
 * single-directory little-endian TIFF. WriteAndDecode writes that file to a path and hands it to
 * DecodeWithLibtiff, which reads every strip back and returns the decoded bytes end to end.
 * LibtiffMessages captures libtiff's warning and error text during a decode by swapping libtiff's
 * global handlers, so a test can require a silent read. GreyPage fills the fields for 8-bit grey
 * pages. The caller adds the strips, which must be cut at RowsPerStrip rows.
 */
#pragma once
// Test-only: wraps encoded strips in a minimal little-endian TIFF and reads files back through
// libtiff, so encoder output is checked by an independent decoder.

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pagimo::codec::testing {

struct MiniTiffPage {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint16_t BitsPerSample = 1;
    std::uint16_t SamplesPerPixel = 1;
    std::uint16_t Compression = 1;
    std::uint16_t Photometric = 0;  // WhiteIsZero: a set bit is black, as the CCITT coders take it
    std::uint16_t FillOrder = 1;
    std::uint32_t T4Options = 0;   // written for Compression 3 only
    std::uint16_t Predictor = 1;   // written when not 1
    std::uint32_t RowsPerStrip = 0;
    std::vector<std::vector<std::uint8_t>> Strips;
};

// The whole file: header, strips, then the directory and its out-of-line values.
inline std::vector<std::uint8_t> BuildMiniTiff(const MiniTiffPage& page) {
    constexpr std::uint16_t kShort = 3, kLong = 4;
    // II marks little-endian and 42 is the TIFF magic. The four zero bytes hold the directory
    // offset until it is known.
    std::vector<std::uint8_t> file = {'I', 'I', 42, 0, 0, 0, 0, 0};
    // Writes the low byte first; put32 likewise writes its low half first.
    auto put16 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](std::vector<std::uint8_t>& out, std::uint32_t v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    };
    std::vector<std::uint32_t> offsets, counts;
    for (const auto& strip : page.Strips) {
        offsets.push_back(static_cast<std::uint32_t>(file.size()));
        counts.push_back(static_cast<std::uint32_t>(strip.size()));
        file.insert(file.end(), strip.begin(), strip.end());
        // Pads to an even offset, so the next strip and the directory, which TIFF requires on a
        // word boundary, start on one.
        if (file.size() % 2 != 0) file.push_back(0);
    }
    struct Field { std::uint16_t type; std::vector<std::uint32_t> values; };
    // std::map iterates tags in ascending order, which is the order a TIFF directory requires.
    std::map<std::uint16_t, Field> fields;
    fields[256] = {kLong, {page.Width}};
    fields[257] = {kLong, {page.Height}};
    // One bits-per-sample value for each sample.
    fields[258] = {kShort, std::vector<std::uint32_t>(page.SamplesPerPixel, page.BitsPerSample)};
    fields[259] = {kShort, {page.Compression}};
    fields[262] = {kShort, {page.Photometric}};
    fields[266] = {kShort, {page.FillOrder}};
    fields[273] = {kLong, offsets};
    fields[277] = {kShort, {page.SamplesPerPixel}};
    fields[278] = {kLong, {page.RowsPerStrip}};
    fields[279] = {kLong, counts};
    if (page.Compression == 3) fields[292] = {kLong, {page.T4Options}};
    if (page.Predictor != 1) fields[317] = {kShort, {page.Predictor}};

    const auto ifdOffset = static_cast<std::uint32_t>(file.size());
    // Patches the header's placeholder now that the strips' total size is known.
    file[4] = static_cast<std::uint8_t>(ifdOffset);
    file[5] = static_cast<std::uint8_t>(ifdOffset >> 8);
    file[6] = static_cast<std::uint8_t>(ifdOffset >> 16);
    file[7] = static_cast<std::uint8_t>(ifdOffset >> 24);
    std::vector<std::uint8_t> ifd, extra;
    // Values too large for an entry go right after the directory: its 2-byte count, 12 bytes per
    // entry and the 4-byte next offset. With ten fields, as on a PackBits grey page, that area
    // starts 126 bytes past ifdOffset.
    const auto extraStart = static_cast<std::uint32_t>(ifdOffset + 2 + fields.size() * 12 + 4);
    put16(ifd, static_cast<std::uint32_t>(fields.size()));
    for (const auto& [tag, field] : fields) {
        std::vector<std::uint8_t> value;
        for (std::uint32_t v : field.values) field.type == kShort ? put16(value, v) : put32(value, v);
        put16(ifd, tag);
        put16(ifd, field.type);
        put32(ifd, static_cast<std::uint32_t>(field.values.size()));
        // Values of up to 4 bytes sit in the entry itself, padded with zeros on the right. Larger
        // ones, such as four strip offsets (16 bytes), go to extra, and the entry holds their
        // offset.
        if (value.size() <= 4) {
            value.resize(4, 0);
            ifd.insert(ifd.end(), value.begin(), value.end());
        } else {
            put32(ifd, extraStart + static_cast<std::uint32_t>(extra.size()));
            extra.insert(extra.end(), value.begin(), value.end());
        }
    }
    // A next-directory offset of 0 means the file has one page.
    put32(ifd, 0);
    file.insert(file.end(), ifd.begin(), ifd.end());
    file.insert(file.end(), extra.begin(), extra.end());
    return file;
}

// libtiff's warnings and errors while a LibtiffMessages lives.
class LibtiffMessages {
public:
    LibtiffMessages() {
        s_messages.clear();
        // libtiff's handlers are global plain functions with no user pointer, hence the static
        // text buffer. The destructor puts the previous handlers back.
        m_oldWarning = TIFFSetWarningHandler(&collect);
        m_oldError = TIFFSetErrorHandler(&collect);
    }
    ~LibtiffMessages() {
        TIFFSetWarningHandler(m_oldWarning);
        TIFFSetErrorHandler(m_oldError);
    }
    LibtiffMessages(const LibtiffMessages&) = delete;
    LibtiffMessages& operator=(const LibtiffMessages&) = delete;
    const std::string& text() const { return s_messages; }

private:
    static void collect(const char* module, const char* format, va_list args) {
        char line[1024];
        // Messages longer than 1023 characters are cut short.
        std::vsnprintf(line, sizeof line, format, args);
        s_messages += std::string(module != nullptr ? module : "") + ": " + line + "\n";
    }
    static inline std::string s_messages;
    TIFFErrorHandler m_oldWarning;
    TIFFErrorHandler m_oldError;
};

// The first page of the file decoded by libtiff: every strip's decoded bytes, rows packed as
// libtiff returns them (fill order undone). Throws std::runtime_error when libtiff refuses.
inline std::vector<std::uint8_t> DecodeWithLibtiff(const std::string& path, std::string* messages = nullptr) {
    LibtiffMessages log;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) throw std::runtime_error("libtiff cannot open " + path + ": " + log.text());
    std::vector<std::uint8_t> pixels;
    // The size of a full strip, reused as the buffer for each strip. The last strip may hold fewer
    // rows, so only `got` bytes are kept, for example 12 of 16 rows in the PackBits test.
    const tmsize_t stripSize = TIFFStripSize(tif);
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(stripSize));
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.data(), stripSize);
        if (got < 0) {
            // Closed before throwing. log's destructor restores the handlers as the exception
            // leaves.
            TIFFClose(tif);
            throw std::runtime_error("libtiff cannot decode strip " + std::to_string(s) + ": " + log.text());
        }
        pixels.insert(pixels.end(), strip.begin(), strip.begin() + got);
    }
    TIFFClose(tif);
    // Messages are handed out only on success; on failure they go into the exception text.
    if (messages != nullptr) *messages = log.text();
    return pixels;
}

// An 8-bit grey page (BlackIsZero) of the given compression, strips still to add.
inline MiniTiffPage GreyPage(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                             std::uint32_t rowsPerStrip) {
    MiniTiffPage page;
    page.Width = width;
    page.Height = height;
    page.BitsPerSample = 8;
    // Photometric 1 is BlackIsZero, where sample 0 is black.
    page.Photometric = 1;
    page.Compression = compression;
    page.RowsPerStrip = rowsPerStrip;
    return page;
}

// Writes the page as the file `path` and answers what libtiff decodes from it.
inline std::vector<std::uint8_t> WriteAndDecode(const MiniTiffPage& page, const std::string& path,
                                                std::string* messages) {
    const std::vector<std::uint8_t> file = BuildMiniTiff(page);
    pagimo::testing::writeFile(path, std::string(file.begin(), file.end()));
    return DecodeWithLibtiff(path, messages);
}

}  // namespace pagimo::codec::testing
