#include "codec/ccitt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "codec/ccitt_tables.h"

namespace pagimo::codec {

namespace {

constexpr int kBitsPerByte = 8;
constexpr int kWordBits = 64;
constexpr int kWordBytes = 8;

// Entries after a line's changing elements, all equal to the width, so that b1, b2 and a2 can
// be read past the last real change without a bounds test.
constexpr std::size_t kSentinelCount = 4;

// Upper bound of the bytes one row (or the end of a code stream) emits: no mode or run code
// costs more than 14 bits per pixel it covers (27 bits for a horizontal mode of two one-pixel
// runs); add the zero-length runs at the row's edges, EOL, tag bit, EOFB, the carried bits and
// the padding.
constexpr std::size_t kCodeBytesPerPixel = 2;
constexpr std::size_t kFixedCodeBytes = 32;
constexpr std::size_t kStoreSlack = 8;  // the writer stores four bytes at a time

std::size_t maxCodeBytes(std::uint32_t width) {
    return static_cast<std::size_t>(width) * kCodeBytesPerPixel + kFixedCodeBytes + kStoreSlack;
}

constexpr std::array<std::uint8_t, 256> makeBitReversal() {
    std::array<std::uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int reversed = 0;
        for (int bit = 0; bit < kBitsPerByte; ++bit) {
            if ((value & (1 << bit)) != 0) reversed |= 0x80 >> bit;
        }
        table[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(reversed);
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> kBitReversal = makeBitReversal();

std::uint64_t fromBigEndian(std::uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(value);
    return value;
}

// Bytes [byte, byte + 8) of the row as one word, first pixel in the most significant bit;
// bytes at or past byteCount read as zero and are never touched.
std::uint64_t loadWord(const std::uint8_t* row, std::size_t byte, std::size_t byteCount) {
    if (byte + kWordBytes <= byteCount) {
        std::uint64_t word;
        std::memcpy(&word, row + byte, kWordBytes);
        return fromBigEndian(word);
    }
    std::uint64_t word = 0;
    for (std::size_t i = byte; i < byteCount; ++i) {
        word |= static_cast<std::uint64_t>(row[i]) << (kWordBits - kBitsPerByte * (1 + i - byte));
    }
    return word;
}

// Code bits in stream order, most significant first, into a buffer large enough for one row.
class BitWriter {
public:
    BitWriter(std::uint8_t* out, std::uint8_t pendingByte, int pendingBits)
        : m_out(out), m_accumulator(pendingByte >> (kBitsPerByte - pendingBits)), m_bits(pendingBits) {}

    void put(int length, std::uint32_t code) {
        m_accumulator = (m_accumulator << length) | code;
        m_bits += length;
        if (m_bits >= 32) {
            m_bits -= 32;
            const auto word = static_cast<std::uint32_t>(m_accumulator >> m_bits);
            m_out[m_size] = static_cast<std::uint8_t>(word >> 24);
            m_out[m_size + 1] = static_cast<std::uint8_t>(word >> 16);
            m_out[m_size + 2] = static_cast<std::uint8_t>(word >> 8);
            m_out[m_size + 3] = static_cast<std::uint8_t>(word);
            m_size += 4;
        }
    }
    void put(const CcittRunCode& code) { put(code.Length, code.Code); }
    void put(const CcittModeCode& code) { put(code.Length, code.Code); }
    void padToByte() { put((kBitsPerByte - m_bits % kBitsPerByte) % kBitsPerByte, 0); }

    // Moves every whole byte to the buffer; answers the byte count. The rest (0-7 bits) is
    // left for pendingByte() and pendingBits().
    std::size_t flushWholeBytes() {
        while (m_bits >= kBitsPerByte) {
            m_bits -= kBitsPerByte;
            m_out[m_size++] = static_cast<std::uint8_t>(m_accumulator >> m_bits);
        }
        return m_size;
    }
    std::uint8_t pendingByte() const {
        return static_cast<std::uint8_t>(m_accumulator << (kBitsPerByte - m_bits));
    }
    int pendingBits() const { return m_bits; }

private:
    std::uint8_t* m_out;
    std::size_t m_size = 0;
    std::uint64_t m_accumulator;  // the low m_bits bits are not yet stored
    int m_bits;
};

std::uint8_t toMsbFirst(std::uint8_t byte, int fillOrder) {
    return fillOrder == kFillOrderLsbFirst ? kBitReversal[byte] : byte;
}

}  // namespace

// The state of one code stream between rows: the unfinished last output byte, the reference
// line and the scratch space reused from row to row.
struct TCcittLines {
    // The partly filled last output byte (in the stream's fill order) and its valid bit count
    // (0-7).
    std::uint8_t PendingByte = 0;
    std::int32_t PendingBitCount = 0;
    // The reference line (the previous row of a two-dimensional code stream), kept as its
    // changing elements: the positions whose colour differs from the pixel before (pixel -1
    // counts as white), ascending, then sentinels equal to the width.
    std::vector<std::uint32_t> ReferenceChanges;
    bool HasReference = false;
    std::vector<std::uint32_t> CodingChanges;
    std::vector<std::uint64_t> RowWords;
    std::vector<std::uint8_t> Buffer;
};

namespace {

// NextChange over a row seen as 64-pixel words, loadWord(i) giving word i (first pixel in the
// most significant bit) for i < wordCount: skips whole words of the other colour, then one bit
// scan finds the pixel.
template <typename LoadWord>
inline std::uint32_t nextChangeIn(LoadWord loadWord, std::size_t wordCount, std::uint32_t start, std::uint32_t width,
                                  bool black) {
    if (start >= width) return start;
    // Searching for white is searching for a one in the inverted row.
    const std::uint64_t invert = black ? 0 : ~std::uint64_t{0};
    std::size_t index = start / kWordBits;
    std::uint64_t word = (loadWord(index) ^ invert) & (~std::uint64_t{0} >> (start % kWordBits));
    while (word == 0) {
        if (++index >= wordCount) return width;
        word = loadWord(index) ^ invert;
    }
    // Bits past the width (padding, or the zeros a partial word is filled with) may match:
    // clip to the width.
    const std::uint64_t position = index * kWordBits + static_cast<std::uint64_t>(std::countl_zero(word));
    return position < width ? static_cast<std::uint32_t>(position) : width;
}

std::size_t wordCountFor(std::uint32_t width) { return (static_cast<std::size_t>(width) + kWordBits - 1) / kWordBits; }

}  // namespace

std::uint32_t NextChange(const std::uint8_t* row, std::uint32_t start, std::uint32_t width, bool black) {
    const std::size_t byteCount = (static_cast<std::size_t>(width) + kBitsPerByte - 1) / kBitsPerByte;
    return nextChangeIn([&](std::size_t index) { return loadWord(row, index * kWordBytes, byteCount); },
                        wordCountFor(width), start, width, black);
}

// One row's coding: the working buffer, the code tables and the two line codings.
class CcittCoder {
public:
    CcittCoder(std::uint32_t width, int fillOrder, TCcittLines& lines)
        : m_fillOrder(fillOrder), m_lines(lines), m_bits(prepareBuffer(width, lines), pendingMsbFirst(lines, fillOrder),
                                                         std::clamp(lines.PendingBitCount, 0, kBitsPerByte - 1)) {}

    void putEol() { m_bits.put(kEolLength, kEolCode); }
    void putTagBit(bool oneDimensional) { m_bits.put(1, oneDimensional ? 1 : 0); }
    void padToByte() { m_bits.padToByte(); }

    // Run-length codes of one run: make-up codes of at most 2560 each, then a terminating code.
    void putRun(std::uint32_t run, bool black) {
        const CcittRunCode* table = black ? BlackRunCodes.data() : WhiteRunCodes.data();
        while (run >= kMakeUpStep) {
            const std::uint32_t makeUp = std::min(run, kLongestMakeUp) / kMakeUpStep;
            const CcittRunCode& code = table[kTerminatingCodeCount + makeUp - 1];
            m_bits.put(code);
            run -= code.Run;
        }
        m_bits.put(table[run]);
    }

    // One-dimensional coding: the runs between the changing elements, white first.
    void encodeRuns(const std::uint32_t* changes, std::uint32_t width) {
        std::uint32_t runStart = 0;
        bool black = false;
        for (const std::uint32_t* change = changes; *change < width; ++change) {
            putRun(*change - runStart, black);
            runStart = *change;
            black = !black;
        }
        if (runStart < width) putRun(width - runStart, black);
    }

    void encodeTwoD(const std::uint32_t* coding, const std::uint32_t* reference, std::uint32_t width);

    // The row to code, kept as its changing elements.
    void readCodingLine(const std::uint8_t* row, std::uint32_t width) { collectChanges(row, width, m_lines); }
    void codeOneD(std::uint32_t width) { encodeRuns(m_lines.CodingChanges.data(), width); }
    void codeTwoD(std::uint32_t width) {
        // Before the first row of a code stream the reference line is all white.
        if (!m_lines.HasReference) m_lines.ReferenceChanges.assign(kSentinelCount, width);
        encodeTwoD(m_lines.CodingChanges.data(), m_lines.ReferenceChanges.data(), width);
    }

    // Hands the whole bytes on and keeps the partial one as the pending state.
    void finishCall(TStage& output) {
        const std::size_t size = m_bits.flushWholeBytes();
        std::uint8_t* bytes = m_lines.Buffer.data();
        std::uint8_t pending = m_bits.pendingByte();
        if (m_fillOrder == kFillOrderLsbFirst) {
            for (std::size_t i = 0; i < size; ++i) bytes[i] = kBitReversal[bytes[i]];
            pending = kBitReversal[pending];
        }
        if (size > 0) output.write(bytes, size);
        m_lines.PendingBitCount = m_bits.pendingBits();
        m_lines.PendingByte = m_lines.PendingBitCount > 0 ? pending : 0;
    }

    // The changing elements of a row, then the sentinels. The row is read into words once, so
    // that each NextChange step is a word test and a bit scan.
    static void collectChanges(const std::uint8_t* row, std::uint32_t width, TCcittLines& lines) {
        const std::size_t byteCount = CcittRowBytes(width);
        const std::size_t wordCount = wordCountFor(width);
        std::vector<std::uint64_t>& words = lines.RowWords;
        if (words.size() < wordCount) words.resize(wordCount);
        for (std::size_t i = 0; i < wordCount; ++i) words[i] = loadWord(row, i * kWordBytes, byteCount);
        const std::uint64_t* rowWords = words.data();
        auto load = [rowWords](std::size_t index) { return rowWords[index]; };

        std::vector<std::uint32_t>& changes = lines.CodingChanges;
        changes.resize(static_cast<std::size_t>(width) + kSentinelCount);
        std::uint32_t* out = changes.data();
        bool black = true;
        for (std::uint32_t position = nextChangeIn(load, wordCount, 0, width, black); position < width;
             position = nextChangeIn(load, wordCount, position, width, black)) {
            *out++ = position;
            black = !black;
        }
        std::fill_n(out, kSentinelCount, width);
    }

    // The coded row becomes the reference line.
    static void keepAsReference(TCcittLines& lines) {
        std::swap(lines.ReferenceChanges, lines.CodingChanges);
        lines.HasReference = true;
    }

private:
    static std::uint8_t* prepareBuffer(std::uint32_t width, TCcittLines& lines) {
        const std::size_t size = maxCodeBytes(width);
        if (lines.Buffer.size() < size) lines.Buffer.resize(size);
        return lines.Buffer.data();
    }
    static std::uint8_t pendingMsbFirst(const TCcittLines& lines, int fillOrder) {
        return lines.PendingBitCount > 0 ? toMsbFirst(lines.PendingByte, fillOrder) : 0;
    }

    int m_fillOrder;
    TCcittLines& m_lines;
    BitWriter m_bits;
};

// T.4 / T.6 two-dimensional coding over the changing elements of the coding line and of the
// reference line (each ascending and ended by sentinels equal to the width; changes at even
// indexes turn black, at odd ones white).
void CcittCoder::encodeTwoD(const std::uint32_t* coding, const std::uint32_t* reference, std::uint32_t width) {
    std::uint32_t a0 = 0;
    bool a0Black = false;  // colour of the run starting at a0; an imaginary white pixel at line start
    bool lineStart = true;
    std::size_t a1Index = 0;        // a1 = coding[a1Index], the next changing element right of a0
    std::size_t referenceIndex = 0;  // the first changing element of the reference line right of a0
    for (;;) {
        const std::uint32_t a1 = coding[a1Index];
        if (!lineStart) {
            while (reference[referenceIndex] <= a0) ++referenceIndex;
        }
        // b1 is the first changing element right of a0 of the colour opposite to a0's.
        std::size_t b1Index = referenceIndex;
        if ((b1Index & 1) != (a0Black ? 1u : 0u)) ++b1Index;
        const std::uint32_t b1 = reference[b1Index];
        const std::uint32_t b2 = reference[b1Index + 1];
        lineStart = false;

        if (b2 < a1) {  // pass mode
            m_bits.put(kPassCode);
            a0 = b2;
            continue;
        }
        const std::int64_t offset = static_cast<std::int64_t>(b1) - a1;
        if (offset >= -kMaxVerticalOffset && offset <= kMaxVerticalOffset) {  // vertical mode
            m_bits.put(kVerticalCodes[offset + kMaxVerticalOffset]);
            a0 = a1;
            a0Black = !a0Black;
            ++a1Index;
        } else {  // horizontal mode: the runs a0a1 and a1a2
            const std::uint32_t a2 = coding[a1Index + 1];
            m_bits.put(kHorizontalCode);
            putRun(a1 - a0, a0Black);
            putRun(a2 - a1, !a0Black);
            a0 = a2;
            a1Index += 2;
        }
        if (a0 >= width) return;
    }
}

namespace {

constexpr int kEofbEolCount = 2;  // T.6 end of facsimile block: EOL twice

// The row's codes in the given coding, the state carried to the next row.
void codeRow(TCcittCoding coding, const std::uint8_t* row, std::uint32_t width, CcittCoder& coder, TCcittLines& lines) {
    coder.readCodingLine(row, width);
    switch (coding) {
    case TCcittCoding::ModifiedHuffman:
        coder.codeOneD(width);
        coder.padToByte();
        break;
    case TCcittCoding::G3OneD:
        coder.putEol();
        coder.codeOneD(width);
        break;
    case TCcittCoding::G3TwoD: {
        coder.putEol();
        const bool oneDimensional = !lines.HasReference;
        coder.putTagBit(oneDimensional);
        if (oneDimensional) {
            coder.codeOneD(width);
        } else {
            coder.codeTwoD(width);
        }
        CcittCoder::keepAsReference(lines);
        break;
    }
    case TCcittCoding::G4:
        coder.codeTwoD(width);
        CcittCoder::keepAsReference(lines);
        break;
    }
}

int endOfStreamEols(TCcittCoding coding) {
    switch (coding) {
    case TCcittCoding::G4: return kEofbEolCount;
    case TCcittCoding::G3TwoD: return 1;
    default: return 0;
    }
}

}  // namespace

std::size_t CcittRowBytes(std::uint32_t width) { return (static_cast<std::size_t>(width) + kBitsPerByte - 1) / kBitsPerByte; }

TCcittStage::TCcittStage(TStage& next, TCcittCoding coding, std::uint32_t width, int fillOrder, TCodeSite site)
    : TCheckedStage(&next, std::move(site)),
      m_coding(coding),
      m_width(width),
      m_fillOrder(fillOrder),
      m_lines(std::make_unique<TCcittLines>()) {}

TCcittStage::~TCcittStage() = default;

void TCcittStage::code(const std::uint8_t* bytes, std::size_t count) {
    const std::size_t rowBytes = CcittRowBytes(m_width);
    if (rowBytes == 0 ? count != 0 : count % rowBytes != 0) {
        fail("CCITT coding takes whole rows of " + std::to_string(rowBytes) + " bytes; " + std::to_string(count) +
             " bytes were written");
    }
    for (std::size_t offset = 0; offset < count; offset += rowBytes) {
        CcittCoder coder(m_width, m_fillOrder, *m_lines);
        codeRow(m_coding, bytes + offset, m_width, coder, *m_lines);
        coder.finishCall(next());
    }
}

void TCcittStage::end() {
    if (m_coding == TCcittCoding::ModifiedHuffman) {
        const std::uint8_t trailer[kMhStripTrailer] = {};
        next().write(trailer, sizeof trailer);
        return;
    }
    CcittCoder coder(0, m_fillOrder, *m_lines);
    for (int i = 0; i < endOfStreamEols(m_coding); ++i) coder.putEol();
    coder.padToByte();
    coder.finishCall(next());
}

}  // namespace pagimo::codec
