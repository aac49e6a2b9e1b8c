// A page file, little-endian:
//    0  magic, 8 bytes: 89 "PGPAGE" 0A
//    8  u32  format version: 1
//   12  i32  width, i32 height
//   20  u8   pixel format, u8 bilevel conversion method, u8 alpha plane (0 or 1), u8 codec (0 stored, 1 zstd)
//   24  u64  unpacked length: the page's pieces (PagePieces) one after the other
//   32  u64  packed length: the payload's, which ends the file
//   40  u32  check value: zlib crc32 of a stored payload; 0 for zstd, whose frame carries its own checksum
//   44       payload: the pieces, stored or as one zstd frame that gives its content size

#include "imaging/page_file.h"

#include "imaging/little_endian.h"
#include "imaging/store_faults.h"
#include "platform/error.h"
#include "platform/large_block.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace pagimo::imaging {

namespace {

// Compared against the file's first bytes. decodeHeader compares only as many bytes as were read,
// so a short file that begins correctly is reported as cut short rather than as not a page file.
constexpr std::array<std::uint8_t, 8> kMagic = {0x89, 'P', 'G', 'P', 'A', 'G', 'E', '\n'};
// Headers giving a higher version are refused as written by a newer program. Version 0 is refused
// as damaged.
constexpr std::uint32_t kFormatVersion = 1;
// Sum of the fields: 8 magic, 4 version, 8 size, 4 one-byte fields, 8 + 8 lengths and a 4-byte
// check. Every read and write of the payload starts at this offset.
constexpr std::size_t kHeaderSize = 44;
// bench/page_file.cc, a 2550 x 3300 colour page, pack / unpack ms and MB:
//   level   test chart       noise on a gradient   document scan
//    -5     25 / 15  3.7     11 / 4  25.3          31 /  9  23.3
//    -1     29 / 11  2.3     10 / 4  25.3          60 / 16  22.1
//     1     35 / 11  2.0     35 / 32 19.9          64 / 23  13.1
//     3     38 /  9  1.6    144 / 34 19.7          64 / 18   7.4
// Levels 1 and up unpack a noisy page in over 20 ms. Of the others, -5 packs and unpacks a real
// scan in half the time for 5 % more bytes; only flat test charts come out larger.
constexpr int kZstdLevel = -5;
// Size of the output buffer in packPieces. Each ZSTD_compressStream2 call fills at most this much,
// and it is written at the running file offset before the next call.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// Values as stored in the header's codec byte. decodeHeader refuses anything above CodecZstd.
enum TCodec : std::uint8_t { CodecStored = 0, CodecZstd = 1 };

// The header in memory. encodeHeader writes the fields in this order; decodeHeader fills and
// checks them.
struct THeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    TPixelFormat format = pfNone;
    TBilevelMethod bilevel = bmFloydSteinberg;
    bool hasAlpha = false;
    TCodec codec = CodecStored;
    std::uint64_t unpacked = 0;
    std::uint64_t packed = 0;
    std::uint32_t check = 0;
};

// One deleter overloaded for both context kinds, so compression and decompression contexts each go
// through a unique_ptr and are freed on every exit path.
struct TZstdFree {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};
using TCompressor = std::unique_ptr<ZSTD_CCtx, TZstdFree>;
using TDecompressor = std::unique_ptr<ZSTD_DCtx, TZstdFree>;

// `what` finishes the sentence that starts with the quoted path, e.g. "is cut short".
[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    throw platform::Error("The page file \"" + path + "\" " + what);
}

// What the pieces of such a page add up to.
std::uint64_t unpackedLength(std::int32_t width, std::int32_t height, TPixelFormat format, bool hasAlpha)
{
    // Only the sum matters here, not the order. For example, 2550 x 3300 pf24RGB gives rows of
    // ((2550 x 24 + 31) div 32) x 4 = 7652 bytes, so 25,251,600 bytes. An alpha plane adds 2552 x
    // 3300, and a pf8p palette adds 256 x 4 bytes.
    const auto rows = static_cast<std::uint64_t>(height);
    std::uint64_t length = static_cast<std::uint64_t>(RowLengthFor(width, format)) * rows;
    if (format == pf8p) length += sizeof(TPageBitmap::Palette);
    if (hasAlpha) length += static_cast<std::uint64_t>(RowLengthFor(width, pf8g)) * rows;
    return length;
}

template <typename Pieces>
std::uint32_t checkValueOf(const Pieces& pieces)
{
    // Running crc32_z over the pieces in order gives the same value as one CRC of their
    // concatenation. That concatenation is exactly the stored payload on disk.
    uLong crc = crc32_z(0, Z_NULL, 0);
    for (const auto& piece : pieces) crc = crc32_z(crc, piece.data(), piece.size());
    return static_cast<std::uint32_t>(crc);
}

// Emits exactly kHeaderSize bytes in the layout given at the top of this file. Every field after
// the magic has a fixed width from its type.
std::vector<std::uint8_t> encodeHeader(const THeader& header)
{
    std::vector<std::uint8_t> bytes(kMagic.begin(), kMagic.end());
    AppendLittleEndian(bytes, kFormatVersion);
    AppendLittleEndian(bytes, header.width);
    AppendLittleEndian(bytes, header.height);
    AppendLittleEndian(bytes, header.format);
    AppendLittleEndian(bytes, header.bilevel);
    AppendLittleEndian(bytes, static_cast<std::uint8_t>(header.hasAlpha));
    AppendLittleEndian(bytes, header.codec);
    AppendLittleEndian(bytes, header.unpacked);
    AppendLittleEndian(bytes, header.packed);
    AppendLittleEndian(bytes, header.check);
    return bytes;
}

// Runs before anything is allocated from the header's values. With both sides at most
// kMaxBitmapSide, the 64-bit product cannot overflow. Only the pixel plane is measured here, not
// the palette or the alpha plane.
void checkSize(const THeader& header, const std::string& path)
{
    const std::string size = std::to_string(header.width) + " x " + std::to_string(header.height) + " pixels";
    if (header.width <= 0 || header.height <= 0 || header.width > kMaxBitmapSide || header.height > kMaxBitmapSide)
        fail(path, "gives an impossible page size, " + size);
    if (RowLengthFor(header.width, header.format) * header.height > kMaxBitmapBytes)
        fail(path, "gives a page too large to hold, " + size);
}

// `bytes`: the file's first bytes, up to a header's worth.
THeader decodeHeader(std::span<const std::uint8_t> bytes, const std::string& path)
{
    // An empty file, a wrong prefix and a short header get three different messages. Empty is
    // tested first so the prefix comparison always has at least one byte.
    if (bytes.empty()) fail(path, "is empty");
    const std::size_t magicBytes = std::min(bytes.size(), kMagic.size());
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicBytes), kMagic.begin()))
        throw platform::Error("The file \"" + path + "\" is not a page file");
    if (bytes.size() < kHeaderSize) fail(path, "is cut short");

    // Reads the fields in the order encodeHeader wrote them. The size check above guarantees the
    // 36 bytes after the magic are there.
    TLittleEndianReader reader(bytes.subspan(kMagic.size()));
    const auto version = reader.take<std::uint32_t>();
    if (version > kFormatVersion)
        fail(path, "was written by a newer version of Pagimo (format " + std::to_string(version) + ")");
    if (version == 0) fail(path, "is damaged (it gives format 0)");
    THeader header;
    header.width = reader.take<std::int32_t>();
    header.height = reader.take<std::int32_t>();
    const auto format = reader.take<std::uint8_t>();
    const auto bilevel = reader.take<std::uint8_t>();
    const auto alpha = reader.take<std::uint8_t>();
    const auto codec = reader.take<std::uint8_t>();
    header.unpacked = reader.take<std::uint64_t>();
    header.packed = reader.take<std::uint64_t>();
    header.check = reader.take<std::uint32_t>();

    // Checked before checkSize, because RowLengthFor needs a known format to give a real row
    // length. This also refuses pfNone.
    if (format < pf1g || format > pf32RGB) fail(path, "gives an unknown pixel format, " + std::to_string(format));
    header.format = static_cast<TPixelFormat>(format);
    checkSize(header, path);
    if (bilevel > bmFloydSteinberg || alpha > 1) fail(path, "is damaged (its header holds impossible values)");
    header.bilevel = static_cast<TBilevelMethod>(bilevel);
    header.hasAlpha = alpha == 1;
    if (codec > CodecZstd) fail(path, "is packed in an unknown way (" + std::to_string(codec) + ")");
    header.codec = static_cast<TCodec>(codec);

    const bool stored = header.codec == CodecStored;
    // The unpacked length must be exactly what the page's pieces need, so reading fills the
    // allocated page with nothing over or short. A stored payload must be that long. A zstd
    // payload may not exceed ZSTD_compressBound, which also bounds the buffer readZstd allocates
    // for it.
    if (header.unpacked != unpackedLength(header.width, header.height, header.format, header.hasAlpha) ||
        (stored && header.packed != header.unpacked) || (!stored && header.packed > ZSTD_compressBound(header.unpacked)))
        fail(path, "does not hold the size its header gives");
    // packPieces always writes 0 here for zstd, so any other value counts as damage.
    if (!stored && header.check != 0) fail(path, "is damaged (its check value does not match)");
    return header;
}

// Fills `bytes` from `offset` on; fewer bytes only where the file ends.
std::size_t readAt(int fd, std::span<std::uint8_t> bytes, std::uint64_t offset, const std::string& path)
{
    // Loops because pread may return fewer bytes than asked. EINTR is retried, and a return of 0
    // means end of file, so the caller sees a short count instead of an error.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) platform::throwFileError("Cannot read the page file", path, errno);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// For reads whose length the header has already fixed; any shortfall means the file ends early.
void readExactly(int fd, std::span<std::uint8_t> bytes, std::uint64_t offset, const std::string& path)
{
    if (readAt(fd, bytes, offset, path) != bytes.size()) fail(path, "is cut short");
}

// fd owns the descriptor, which is closed when this value goes.
struct TOpenedPageFile {
    platform::UniqueFd fd;
    THeader header;
};

// The file opened and its header checked, against the file's length too.
TOpenedPageFile openPageFile(const std::string& path)
{
    // fstat comes before the header read. Up to a header's worth is read so decodeHeader can tell
    // an empty file, a foreign file and a short one apart.
    TOpenedPageFile opened{platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), {}};
    if (!opened.fd) platform::throwFileError("Cannot read the page file", path, errno);
    struct stat status {};
    if (::fstat(opened.fd.get(), &status) != 0) platform::throwFileError("Cannot read the page file", path, errno);
    std::array<std::uint8_t, kHeaderSize> bytes{};
    const std::size_t got = readAt(opened.fd.get(), bytes, 0, path);
    opened.header = decodeHeader(std::span(bytes).first(got), path);
    if (status.st_size < static_cast<off_t>(kHeaderSize)) fail(path, "is cut short");  // changed while read
    // The payload must be exactly the packed length. For example, packed 1000 needs a 1044-byte
    // file: 1043 is cut short, and 1045 is longer than its header gives.
    const auto payload = static_cast<std::uint64_t>(status.st_size) - kHeaderSize;
    if (payload < opened.header.packed) fail(path, "is cut short");
    if (payload > opened.header.packed) fail(path, "is longer than its header gives");
    return opened;
}

// Pieces lie back to back after the header, so each piece's offset is the sum of the earlier
// sizes. The CRC is compared only once all pieces are read.
void readStored(int fd, const THeader& header, const std::vector<std::span<std::uint8_t>>& pieces,
                const std::string& path)
{
    std::uint64_t offset = kHeaderSize;
    for (const std::span<std::uint8_t> piece : pieces) {
        readExactly(fd, piece, offset, path);
        offset += piece.size();
    }
    if (checkValueOf(pieces) != header.check) fail(path, "is damaged (its check value does not match)");
}

// Runs one zstd frame held in memory into the pieces of a page, which it must fill exactly.
class TUnpacker {
public:
    // The whole frame is the input from the start. m_path is held by reference, so the string must
    // outlive the unpacker.
    TUnpacker(std::span<const std::uint8_t> frame, const std::string& path)
        : m_context(ZSTD_createDCtx()), m_input{frame.data(), frame.size(), 0}, m_path(path)
    {
        if (!m_context) throw std::bad_alloc();
    }

    // Decodes straight into the piece until it is full. If the frame ends (m_left 0) while bytes
    // are still missing, the frame is shorter than the header gives.
    void fill(std::span<std::uint8_t> piece)
    {
        ZSTD_outBuffer output{piece.data(), piece.size(), 0};
        while (output.pos < output.size) {
            if (m_left == 0) fail(m_path, "does not hold the size its header gives");
            step(output);
        }
    }

    // The frame's end, with its checksum, must come next, and nothing after it.
    void finish()
    {
        // A one-byte output catches any extra decoded data. The loop runs until zstd reports the
        // frame ended, which includes verifying its checksum. Input left over after that is
        // trailing bytes.
        std::uint8_t spare = 0;
        ZSTD_outBuffer output{&spare, 1, 0};
        while (m_left != 0) {
            step(output);
            if (output.pos != 0) fail(m_path, "does not hold the size its header gives");
        }
        if (m_input.pos != m_input.size) fail(m_path, "is damaged (it goes on after its data)");
    }

private:
    // One ZSTD_decompressStream call. A zero return means the frame is fully decoded and flushed;
    // a nonzero one is a hint that more is due.
    void step(ZSTD_outBuffer& output)
    {
        const std::size_t inputBefore = m_input.pos;
        const std::size_t outputBefore = output.pos;
        m_left = ZSTD_decompressStream(m_context.get(), &output, &m_input);
        if (ZSTD_isError(m_left)) {
            const ZSTD_ErrorCode code = ZSTD_getErrorCode(m_left);
            // An allocation failure is reported as out of memory, not as a damaged file. A
            // checksum mismatch gets its own message.
            if (code == ZSTD_error_memory_allocation) throw std::bad_alloc();
            fail(m_path, code == ZSTD_error_checksum_wrong ? "is damaged (its check value does not match)"
                                                           : "is damaged (its data cannot be unpacked)");
        }
        // No input consumed and no output produced while the frame has not ended means the frame
        // stops early. Without this check the callers' loops would spin forever.
        if (m_left != 0 && m_input.pos == inputBefore && output.pos == outputBefore)
            fail(m_path, "is damaged (its data end too soon)");
    }

    TDecompressor m_context;
    ZSTD_inBuffer m_input;
    const std::string& m_path;
    // Starts nonzero so fill and finish run their first step before anything is decoded.
    std::size_t m_left = 1;  // 0 once the frame has ended
};

void readZstd(int fd, const THeader& header, const std::vector<std::span<std::uint8_t>>& pieces,
              const std::string& path)
{
    // The frame in memory at once lets zstd decode a one-piece page straight into its pixels.
    const platform::LargeBlock frame = platform::allocateLargeBlock(header.packed);
    const std::span<std::uint8_t> frameBytes(frame.get(), header.packed);
    readExactly(fd, frameBytes, kHeaderSize, path);
    // pack writes the content size into the frame because packPieces pledges it. A frame without
    // it reports ZSTD_CONTENTSIZE_UNKNOWN, which cannot equal the bounded header.unpacked, so it
    // fails as a size mismatch.
    const unsigned long long content = ZSTD_getFrameContentSize(frameBytes.data(), frameBytes.size());
    if (content == ZSTD_CONTENTSIZE_ERROR) fail(path, "is damaged (its data cannot be unpacked)");
    if (content != header.unpacked) fail(path, "does not hold the size its header gives");
    TUnpacker unpacker(frameBytes, path);
    for (const std::span<std::uint8_t> piece : pieces) unpacker.fill(piece);
    unpacker.finish();
}

// The file being written, removed again unless it is kept.
class TPartialFile {
public:
    // O_TRUNC empties any existing file at the path, and mode 0600 applies to a newly created one.
    // Construction is the only place the file is opened.
    explicit TPartialFile(std::string path)
        : m_path(std::move(path)), m_fd(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {
        if (!m_fd) throwWriteError(errno);
    }
    // Any exception thrown between construction and keep() removes the path, whether it held an
    // old file or a new one.
    ~TPartialFile()
    {
        if (!m_kept) ::unlink(m_path.c_str());
    }
    TPartialFile(const TPartialFile&) = delete;
    TPartialFile& operator=(const TPartialFile&) = delete;

    // Loops over short writes. A write of zero bytes is reported as ENOSPC so the loop cannot spin
    // without progress.
    void writeAt(std::span<const std::uint8_t> bytes, std::uint64_t offset)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::pwrite(m_fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) throwWriteError(written < 0 ? errno : ENOSPC);
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            offset += static_cast<std::uint64_t>(written);
        }
    }

    void sync()
    {
        if (::fsync(m_fd.get()) != 0) throwWriteError(errno);
    }

    // Turns a zstd error code into either std::bad_alloc or a write error naming the file and
    // zstd's reason.
    void checkZstd(std::size_t result) const
    {
        if (!ZSTD_isError(result)) return;
        if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) throw std::bad_alloc();
        throw platform::Error("Cannot write the page file \"" + m_path + "\": " + ZSTD_getErrorName(result));
    }

    void keep() { m_kept = true; }

private:
    [[noreturn]] void throwWriteError(int errorNumber) const
    {
        platform::throwFileError("Cannot write the page file", m_path, errorNumber);
    }

    std::string m_path;
    platform::UniqueFd m_fd;
    bool m_kept = false;
};

// The payload's length.
std::uint64_t packPieces(TPartialFile& file, const std::vector<std::span<const std::uint8_t>>& pieces,
                         std::uint64_t unpacked)
{
    // The checksum flag makes the frame carry its own check, which is why the header's check value
    // is 0. The pledged size records the content size in the frame, which readZstd requires.
    const TCompressor context(ZSTD_createCCtx());
    if (!context) throw std::bad_alloc();
    file.checkZstd(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kZstdLevel));
    file.checkZstd(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1));
    file.checkZstd(ZSTD_CCtx_setPledgedSrcSize(context.get(), unpacked));
    std::vector<std::uint8_t> chunk(kChunk);
    std::uint64_t offset = kHeaderSize;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        // Only the last piece ends the frame. Earlier pieces continue it, so all pieces form one
        // frame.
        const ZSTD_EndDirective mode = p + 1 == pieces.size() ? ZSTD_e_end : ZSTD_e_continue;
        ZSTD_inBuffer input{pieces[p].data(), pieces[p].size(), 0};
        bool done = false;
        while (!done) {
            ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
            const std::size_t left = ZSTD_compressStream2(context.get(), &output, &input, mode);
            file.checkZstd(left);
            file.writeAt(std::span(chunk).first(output.pos), offset);
            offset += output.pos;
            // A continued piece is done once its input is consumed. The ending call is done only
            // when zstd returns 0, meaning everything, the checksum included, has been flushed.
            done = mode == ZSTD_e_end ? left == 0 : input.pos == input.size;
        }
    }
    return offset - kHeaderSize;
}

// The check value.
std::uint32_t storePieces(TPartialFile& file, const std::vector<std::span<const std::uint8_t>>& pieces)
{
    // Pieces go back to back after the header. The returned CRC covers exactly the bytes written.
    std::uint64_t offset = kHeaderSize;
    for (const std::span<const std::uint8_t> piece : pieces) {
        file.writeAt(piece, offset);
        offset += piece.size();
    }
    return checkValueOf(pieces);
}

}  // namespace

// Writing and reading both use this order (palette, pixels, alpha), so a read fills exactly the
// bytes a write produced. The palette goes as its raw 1024 bytes.
std::vector<std::span<const std::uint8_t>> PagePieces(const TPageBitmap& page)
{
    std::vector<std::span<const std::uint8_t>> pieces;
    if (page.PixelFormat() == pf8p)
        pieces.emplace_back(reinterpret_cast<const std::uint8_t*>(page.Palette), sizeof page.Palette);
    pieces.emplace_back(page.Bits(), page.ByteSize());
    if (const TPageBitmap* alpha = page.AlphaChannelOrNull()) pieces.emplace_back(alpha->Bits(), alpha->ByteSize());
    return pieces;
}

// Built from the const form so the order of pieces is defined in one place only.
std::vector<std::span<std::uint8_t>> PagePieces(TPageBitmap& page)
{
    std::vector<std::span<std::uint8_t>> pieces;
    for (const std::span<const std::uint8_t> piece : PagePieces(std::as_const(page)))
        pieces.emplace_back(const_cast<std::uint8_t*>(piece.data()), piece.size());  // the page is ours to change
    return pieces;
}

// The payload is written first and the header last, at offset 0, because the packed length and the
// check value are known only after the payload. keep() comes only after every write and the
// optional sync have succeeded.
void WritePageFile(const std::string& path, const TPageBitmap& page, TPageFileSync sync)
{
    if (page.IsEmpty()) throw std::invalid_argument("An empty page cannot be written to \"" + path + "\"");
    const std::vector<std::span<const std::uint8_t>> pieces = PagePieces(page);
    THeader header;
    header.width = page.Width();
    header.height = page.Height();
    header.format = page.PixelFormat();
    header.bilevel = page.BilevelConversionMethod;
    header.hasAlpha = page.HasAlphaChannel();
    for (const std::span<const std::uint8_t> piece : pieces) header.unpacked += piece.size();

    TPartialFile file(path);
    // pf1g pages are stored with a CRC. Every other format is packed as one zstd frame.
    if (header.format == pf1g) {
        header.codec = CodecStored;
        header.packed = header.unpacked;
        header.check = storePieces(file, pieces);
    } else {
        header.codec = CodecZstd;
        header.packed = packPieces(file, pieces, header.unpacked);
    }
    file.writeAt(encodeHeader(header), 0);
    if (sync == TPageFileSync::Yes) {
        ReachCrashPoint(TStoreCrashPoint::PageWrittenNotSynced, path);
        file.sync();
        ReachCrashPoint(TStoreCrashPoint::PageSynced, path);
    }
    file.keep();
}

// Opening still checks the header against the file's length, but no payload is read.
TPageFileHeader ReadPageFileHeader(const std::string& path)
{
    const THeader header = openPageFile(path).header;
    return {header.width, header.height, header.format, header.hasAlpha};
}

// The page is allocated from the header's already checked size, with an alpha plane when the
// header gives one. Its pieces are then filled in place by the codec's reader.
TPageBitmap ReadPageFile(const std::string& path)
{
    const TOpenedPageFile opened = openPageFile(path);
    const THeader& header = opened.header;
    TPageBitmap page(header.width, header.height, header.format);
    page.BilevelConversionMethod = header.bilevel;
    if (header.hasAlpha) page.AlphaChannel();
    const std::vector<std::span<std::uint8_t>> pieces = PagePieces(page);
    if (header.codec == CodecStored)
        readStored(opened.fd.get(), header, pieces, path);
    else
        readZstd(opened.fd.get(), header, pieces, path);
    return page;
}

}  // namespace pagimo::imaging
