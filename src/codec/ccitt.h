#pragma once
// ITU-T T.4 / T.6 coding of 1-bit rows: Modified Huffman (TIFF Compression 2), T.4 one- and
// two-dimensional coding (Compression 3) and T.6 "Group 4" coding (Compression 4 and PDF
// CCITTFaxDecode).
//
// Polarity: a row holds `width` pixels, bit 7 of byte 0 leftmost, 1 = black and 0 = white, as
// T.4 and T.6 code them. The stage never inverts: a caller whose rows store white as 1 inverts
// them once before they come here (the TIFF row builder does), or declares its polarity to
// the reader (PDF /BlackIs1).

#include "codec/stage.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pagimo::codec {

struct TCcittLines;

enum class TCcittCoding {
    ModifiedHuffman,  // the row's run codes, padded to a byte boundary; no EOL
    G3OneD,           // EOL, then the row's run codes; rows are not byte-aligned
    G3TwoD,           // EOL and a tag bit before each row; the first row one-dimensional
    G4,               // every row two-dimensional against the one before (white before the first)
};

// Fill order 2 puts the first code bit into the least significant bit of each byte; any other
// value the most significant bit (TIFF FillOrder 1).
inline constexpr int kFillOrderLsbFirst = 2;

// Modified Huffman ends its code stream with this many zero bytes: libtiff's reader looks up
// to 13 bits ahead and, when that runs past the strip's data before the last row, loses the
// byte alignment of the following rows; real bytes there keep it aligned.
inline constexpr std::size_t kMhStripTrailer = 2;

// The bytes of one row of `width` pixels.
std::size_t CcittRowBytes(std::uint32_t width);

// One code stream (a TIFF strip, a PDF image). write() takes whole rows, each exactly
// CcittRowBytes(width) bytes, top row first; a count that is no multiple of it is refused.
// finish() ends the code stream: EOFB (G4) or one EOL (G3 2-D), then padding to a byte
// boundary; the last partial byte (G3 1-D); the strip trailer (Modified Huffman).
class TCcittStage final : public TCheckedStage {
public:
    TCcittStage(TStage& next, TCcittCoding coding, std::uint32_t width, int fillOrder, TCodeSite site = {});
    ~TCcittStage() override;

private:
    void code(const std::uint8_t* bytes, std::size_t count) override;
    void end() override;

    TCcittCoding m_coding;
    std::uint32_t m_width;
    int m_fillOrder;
    std::unique_ptr<TCcittLines> m_lines;
};

// The first position p >= start whose pixel is black (black == true) or white, or width when
// there is none; start itself when start >= width. Reads only the bytes holding pixels below
// the width. Public for its tests and for callers that scan 1-bit rows.
std::uint32_t NextChange(const std::uint8_t* row, std::uint32_t start, std::uint32_t width, bool black);

}  // namespace pagimo::codec
