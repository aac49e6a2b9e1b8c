/*
 * Follows the next-directory links of a little-endian TIFF that starts at the stream's position.
 * It finds the link field where a new directory is to be spliced in and counts the pages. A bad
 * header, failed read, out-of-range or repeated directory, or more than kMaxPages directories
 * gives no answer. On success the stream is left at its end, ready for appending.
 */
#include "tiff/tiff_chain.h"

#include "platform/stream.h"
#include "tiff/ifd_writer.h"
#include "tiff/tiff_tags.h"

#include <unordered_set>

namespace pagimo::tiff {

namespace {

constexpr std::int64_t kCountSize = 2;
constexpr std::int64_t kLinkSize = 4;
// More pages than a 16-bit page number can count means a broken chain, not a document.
constexpr std::int32_t kMaxPages = 65535;

bool readAt(platform::Stream& stream, std::int64_t position, std::uint8_t* bytes, std::size_t count) {
    // The seek must land exactly on the position asked for.
    return stream.seek(position, platform::SeekOrigin::Begin) == position && stream.readAll(bytes, count);
}

}  // namespace

std::optional<TChainInsertPoint> WalkTiffChain(platform::Stream& stream, std::int32_t insertIndex) {
    const std::int64_t start = stream.position();
    const std::int64_t size = stream.size();
    if (start < 0 || size < start + kHeaderSize) return std::nullopt;

    std::uint8_t header[kHeaderSize];
    if (!readAt(stream, start, header, kHeaderSize)) return std::nullopt;
    if (header[0] != 'I' || header[1] != 'I' || GetU16(header + 2) != kTiffMagic) return std::nullopt;

    std::optional<TChainInsertPoint> point;
    std::unordered_set<std::uint32_t> visited;
    // The first link is the header's directory offset field, 4 bytes in.
    std::int64_t link = start + 4;
    for (std::int32_t i = 0;; ++i) {
        std::uint8_t field[kLinkSize];
        if (!readAt(stream, link, field, kLinkSize)) return std::nullopt;
        const std::uint32_t value = GetU32(field);
        const bool atEnd = value == 0;
        // Inserts before page insertIndex, or at the closing zero link when the index is negative
        // or past the chain. With 3 pages and insertIndex 5, the point is the link read at i = 3,
        // Value 0, PageCount 3.
        if (!point && (insertIndex == i || (atEnd && (i < insertIndex || insertIndex < 0))))
            point = TChainInsertPoint{link, value, 0};
        if (atEnd) {
            // The cases above guarantee point is set by the time the zero link is met.
            point->PageCount = i;
            break;
        }
        // A directory lies after the header, inside the data, and is met only once.
        if (value < start + kHeaderSize || value + kCountSize + kLinkSize > size) return std::nullopt;
        if (i >= kMaxPages || !visited.insert(value).second) return std::nullopt;
        std::uint8_t countField[kCountSize];
        if (!readAt(stream, value, countField, kCountSize)) return std::nullopt;
        const std::int64_t entries = GetU16(countField);
        // The next link follows the count and the entries.
        link = value + kCountSize + kEntrySize * entries;
        if (link + kLinkSize > size) return std::nullopt;
    }
    // Leaves the stream at its end for the new directory's data.
    if (stream.seek(0, platform::SeekOrigin::End) < 0) return std::nullopt;
    return point;
}

}  // namespace pagimo::tiff
