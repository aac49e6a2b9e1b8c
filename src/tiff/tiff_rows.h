#pragma once
// The bytes of one image row as a TIFF strip stores them, for every work-image format.

#include "tiff/tiff_writer_context.h"

#include <cstdint>
#include <vector>

namespace pagimo::tiff {

class TRowBuilder {
public:
    TRowBuilder(const imaging::TPageBitmap& work, const TTIFFWriterContext& ctx);

    std::size_t RowBytes() const { return m_rowBytes; }
    // Row y's bytes; valid until the next call.
    const std::uint8_t* Row(std::int32_t y);

private:
    void invertedRow(const std::uint8_t* row);
    void levels(const std::uint8_t* row);
    void colourRow(const std::uint8_t* row, std::int32_t y);
    void packSamples(const std::vector<std::uint16_t>& values);
    void applyPredictor();

    const imaging::TPageBitmap& m_work;
    const TTIFFWriterContext& m_ctx;
    std::size_t m_rowBytes;
    int m_bits;
    std::vector<std::uint8_t> m_buffer;
    std::vector<std::uint16_t> m_values;
};

}  // namespace pagimo::tiff
