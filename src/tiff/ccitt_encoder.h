#pragma once
// ITU-T T.4 / T.6 coding of 1-bit rows: Modified Huffman (TIFF Compression 2), T.4 one- and
// two-dimensional coding (Compression 3) and T.6 "Group 4" coding (Compression 4 and PDF
// CCITTFaxDecode).
//
// A row holds `width` pixels, bit 7 of byte 0 leftmost, 1 = black, 0 = white; bits beyond the
// width are never looked at. The buffer must hold (width + 7) / 8 bytes (the TIFF and PDF
// writers hand over ((width + 31) / 32) x 4). Codes are appended to the output as they are
// made; the unfinished last byte and the reference line travel in a caller-owned CcittState.
//
// Calling order of the three stateful coders: one call per row from the top down, then one
// finishing call with row == nullptr and width == 0. The finishing call puts the state back to
// its initial values, so the same state can start the next code stream (one per TIFF strip,
// one per PDF image). A short write raises *aborting (see SafeWrite); the coder finishes its
// call anyway and the caller decides when to stop.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

// Fill order 2 puts the first code bit into the least significant bit of each byte; any other
// value the most significant bit (TIFF FillOrder 1).
inline constexpr int kFillOrderLsbFirst = 2;

// State of one code stream, owned by the caller and handed to every call of that stream.
class CcittState {
public:
    // The partly filled last output byte (in the stream's fill order) and its valid bit count
    // (0-7).
    std::uint8_t PendingByte = 0;
    std::int32_t PendingBitCount = 0;

    // Whether a reference line (the previous row of a two-dimensional code stream) is held.
    bool hasReferenceLine() const { return m_hasReference; }

private:
    friend class CcittCoder;
    // The reference line, kept as its changing elements: the positions whose colour differs
    // from the pixel before (pixel -1 counts as white), ascending, then `width` sentinels.
    std::vector<std::uint32_t> m_referenceChanges;
    std::uint32_t m_referenceWidth = 0;
    bool m_hasReference = false;
    // Scratch space reused from row to row.
    std::vector<std::uint32_t> m_codingChanges;
    std::vector<std::uint64_t> m_rowWords;
    std::vector<std::uint8_t> m_buffer;
};

// T.6 two-dimensional coding of the row against the reference line (an all-white line for the
// first row). The finishing call writes EOFB and pads to a byte boundary.
void EncodeG4Row(const std::uint8_t* row, std::uint32_t width, platform::Stream& output, int fillOrder,
                 bool* aborting, CcittState& state);

// T.4 two-dimensional coding: EOL and a tag bit before each row; the first row of a code
// stream is one-dimensional (tag 1), every later one two-dimensional (tag 0). The finishing
// call writes one EOL and pads to a byte boundary.
void EncodeG3TwoDRow(const std::uint8_t* row, std::uint32_t width, platform::Stream& output, int fillOrder,
                     bool* aborting, CcittState& state);

// T.4 one-dimensional coding: EOL, then the row's run codes; rows are not byte-aligned. The
// finishing call pads the pending byte with zero bits and writes it. Uses only the pending
// byte of the state.
void EncodeG3OneDRow(const std::uint8_t* row, std::uint32_t width, platform::Stream& output, int fillOrder,
                     bool* aborting, CcittState& state);

// Modified Huffman: the row's run codes padded to a byte boundary; no EOL, no state.
// The finishing call (row == nullptr) ends the strip with kMhStripTrailer zero bytes: libtiff's
// reader looks up to 13 bits ahead and, when that runs past the strip's data before the last
// row, loses the byte alignment of the following rows; real bytes there keep it aligned.
inline constexpr std::size_t kMhStripTrailer = 2;
void EncodeMhRow(const std::uint8_t* row, std::uint32_t width, platform::Stream& output, int fillOrder,
                 bool* aborting);

// The first position p >= start whose pixel is black (black == true) or white, or width when
// there is none; start itself when start >= width. Reads only the bytes holding pixels below
// the width. Public for its tests and for callers that scan 1-bit rows.
std::uint32_t NextChange(const std::uint8_t* row, std::uint32_t start, std::uint32_t width, bool black);

}  // namespace pagimo::tiff
