/*
 * Collects the TIFF directory entries of one page in memory. Values of up to four bytes are packed
 * little-endian into the entry's own value field. Larger values are written to the stream at once
 * as word-aligned blocks, and the entry keeps the block's 32-bit offset. WriteDirectory comes
 * last: it sorts the entries by tag and writes the count, the entries and the next-directory link
 * at the stream's current position. Short writes and offsets beyond 32 bits raise the shared abort
 * flag, and the writing goes on, so callers must check that flag.
 */
#include "tiff/ifd_writer.h"

#include "platform/stream.h"
#include "tiff/safe_write.h"
#include "tiff/tiff_tags.h"

#include <algorithm>
#include <cmath>

namespace pagimo::tiff {

namespace {

// Size of an entry's value field; a value of at most this many bytes is stored in the entry rather
// than in a block.
constexpr std::size_t kInlineBytes = 4;
// ToRational stops refining once h / k is within this distance of x.
constexpr double kRationalTolerance = 5e-9;
// Positive values below this are answered with the smallest ratio the limit allows, 1 /
// kRationalLimit.
constexpr double kTinyRational = 1e-19;
constexpr double kHugeRational = 1e19;
constexpr std::uint32_t kRationalLimit = 999999999;
// Numerators and denominators are kept at or below this, so both fit the 32-bit fields.
constexpr double kTermLimit = 2147483647.0;
constexpr int kMaxContinuedFractionTerms = 64;
// Largest position a 32-bit offset can hold.
constexpr double kMaxOffset = 4294967295.0;

// A null list permits every tag; otherwise the tag must appear in the list.
bool allowed(std::uint16_t tag, const TTIFFIFDWriter::Permitted* permitted) {
    return permitted == nullptr || std::find(permitted->begin(), permitted->end(), tag) != permitted->end();
}

// Rounds halves upward: 2.5 gives 3 and -2.5 gives -2.
double roundHalfUp(double v) { return std::floor(v + 0.5); }

}  // namespace

// A process-wide tag number, set to the default on first use; callers change it by assigning
// through the returned reference.
std::uint16_t& ImageAnnotationTag() {
    static std::uint16_t value = tag::DefaultImageAnnotation;
    return value;
}

// A negative position (the stream cannot tell) is returned as is, with no padding. The position
// only advances when the pad byte was taken, so a failed pad returns the odd position with the
// flag raised.
std::int64_t WordAlign(platform::Stream& stream, bool* aborting) {
    std::int64_t position = stream.position();
    if (position >= 0 && (position & 1) != 0) {
        const std::uint8_t zero = 0;
        if (SafeWrite(stream, aborting, &zero, 1)) ++position;
    }
    return position;
}

// Negative positions and those past 4294967295 give 0; the flag is raised only when one is given.
std::uint32_t ToOffset(std::int64_t position, bool* aborting) {
    if (position < 0 || static_cast<double>(position) > kMaxOffset) {
        if (aborting != nullptr) *aborting = true;
        return 0;
    }
    return static_cast<std::uint32_t>(position);
}

std::pair<std::uint32_t, std::uint32_t> ToRational(double x) {
    if (!(x >= 0)) return {0, 1};  // negative values and NaN have no place in a TIFF rational
    // Whole numbers that fit 32 bits are exact as x / 1.
    if (x == std::floor(x) && x <= kMaxOffset) return {static_cast<std::uint32_t>(x), 1};
    if (x < kTinyRational) return {1, kRationalLimit};
    // Beyond 1e19 the largest ratio the limit allows is answered.
    if (x > kHugeRational) return {kRationalLimit, 1};

    double kPrevious = 0, k = 1;
    // The first convergent is x rounded to a whole number, over 1.
    double h = roundHalfUp(x);
    // An integer part past the term limit cannot be expressed, so the value clamps to the largest
    // ratio.
    if (h > kTermLimit) return {kRationalLimit, 1};
    double fraction = x - std::floor(x);
    // Each pass takes the next continued-fraction term and rounds x times the new denominator to
    // get the numerator. For x = 0.75: h/k starts at 1/1, stays 1/1 after term 1, becomes 3/4
    // after term 3, and the next test stops with 3/4.
    for (int n = 0; n < kMaxContinuedFractionTerms; ++n) {
        // Stops once close enough, or when the expansion has ended.
        if (std::fabs(x - h / k) < kRationalTolerance || fraction == 0) break;
        const double reciprocal = 1.0 / fraction;
        const double term = std::floor(reciprocal);
        fraction = reciprocal - term;
        const double kNext = term * k + kPrevious;
        const double hNext = roundHalfUp(x * kNext);
        // Keeps the last convergent whose terms stayed within the limit.
        if (kNext > kTermLimit || hNext > kTermLimit) break;
        kPrevious = k;
        k = kNext;
        h = hNext;
    }
    // h and k are at most kTermLimit here, so both fit 32 bits.
    return {static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(k)};
}

// Entries are appended in call order and duplicates are kept, so Find sees the first. The value
// and count arguments swap places to match the field order of TIFDEntry.
void TTIFFIFDWriter::AddTag(std::uint16_t tag, std::uint16_t type, std::uint32_t value, std::uint32_t count) {
    m_entries.push_back({tag, type, count, value});
}

// A tag the list does not permit is dropped without any trace.
void TTIFFIFDWriter::AddShort(std::uint16_t tag, std::uint16_t value, const Permitted* permitted) {
    if (allowed(tag, permitted)) AddTag(tag, FieldShort, value, 1);
}

void TTIFFIFDWriter::AddLong(std::uint16_t tag, std::uint32_t value) { AddTag(tag, FieldLong, value, 1); }

void TTIFFIFDWriter::AddByte(std::uint16_t tag, std::uint8_t value) { AddTag(tag, FieldByte, value, 1); }

void TTIFFIFDWriter::AddUndefined(std::uint16_t tag, std::uint32_t value, const Permitted* permitted) {
    if (allowed(tag, permitted)) AddTag(tag, FieldUndefined, value, 1);
}

// Copies at most four characters into a zero-padded field and reads it back little-endian, so the
// bytes keep file order. "abc" gives count 3 and the bytes a, b, c, 0. Four characters carry no
// terminating zero, and longer text is cut to four.
void TTIFFIFDWriter::addInline(std::uint16_t tag, std::uint16_t type, const std::string& text) {
    std::uint8_t bytes[kInlineBytes] = {};
    const std::size_t n = std::min(text.size(), kInlineBytes);
    std::copy_n(text.begin(), n, bytes);
    AddTag(tag, type, GetU32(bytes), static_cast<std::uint32_t>(n));
}

void TTIFFIFDWriter::AddAsciiInline(std::uint16_t tag, const std::string& text) { addInline(tag, FieldAscii, text); }

void TTIFFIFDWriter::AddBytesInline(std::uint16_t tag, const std::string& text) { addInline(tag, FieldByte, text); }

// Aligns first, so the returned offset is that of the block's first byte. The block is still
// written when the offset could not be expressed.
std::uint32_t TTIFFIFDWriter::writeBlock(platform::Stream& stream, bool* aborting, const void* bytes,
                                         std::size_t count) {
    const std::uint32_t offset = ToOffset(WordAlign(stream, aborting), aborting);
    SafeWrite(stream, aborting, bytes, count);
    return offset;
}

void TTIFFIFDWriter::AddString(platform::Stream& stream, std::uint16_t tag, bool* aborting, const std::string& text) {
    // Empty text adds no entry.
    if (text.empty()) return;
    // Texts of one to four characters go inline without a terminating zero.
    if (text.size() <= kInlineBytes) {
        AddAsciiInline(tag, text);
        return;
    }
    // Written with its terminating zero.
    const std::uint32_t offset = writeBlock(stream, aborting, text.c_str(), text.size() + 1);
    AddTag(tag, FieldAscii, offset, static_cast<std::uint32_t>(text.size() + 1));
}

// Writes UTF-16 little-endian bytes. A single character fills the field with its two bytes and two
// zero bytes, count 4. Longer text gets a trailing zero unit, so "ab" takes 6 bytes.
void TTIFFIFDWriter::AddWideString(platform::Stream& stream, std::uint16_t tag, bool* aborting,
                                   const std::u16string& text) {
    if (text.empty()) return;
    if (text.size() == 1) {
        std::uint8_t bytes[kInlineBytes] = {};
        PutU16(bytes, static_cast<std::uint16_t>(text[0]));
        AddTag(tag, FieldByte, GetU32(bytes), kInlineBytes);
        return;
    }
    std::vector<std::uint8_t> bytes(2 * text.size() + 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i) PutU16(&bytes[2 * i], static_cast<std::uint16_t>(text[i]));
    const std::uint32_t offset = writeBlock(stream, aborting, bytes.data(), bytes.size());
    AddTag(tag, FieldByte, offset, static_cast<std::uint32_t>(bytes.size()));
}

void TTIFFIFDWriter::AddRational(platform::Stream& stream, std::uint16_t tag, bool* aborting, double value,
                                 const Permitted* permitted) {
    if (!allowed(tag, permitted)) return;
    AddRationals(stream, tag, aborting, std::span<const double>(&value, 1));
}

// Each value becomes 8 bytes (numerator, denominator), so even one rational needs a block. An
// empty span still aligns and adds an entry with count 0.
void TTIFFIFDWriter::AddRationals(platform::Stream& stream, std::uint16_t tag, bool* aborting,
                                  std::span<const double> values) {
    std::vector<std::uint8_t> bytes(8 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto [numerator, denominator] = ToRational(values[i]);
        PutU32(&bytes[8 * i], numerator);
        PutU32(&bytes[8 * i + 4], denominator);
    }
    const std::uint32_t offset = writeBlock(stream, aborting, bytes.data(), bytes.size());
    AddTag(tag, FieldRational, offset, static_cast<std::uint32_t>(values.size()));
}

void TTIFFIFDWriter::AddShortArray(platform::Stream& stream, std::uint16_t tag, bool* aborting,
                                   std::span<const std::uint16_t> values) {
    std::vector<std::uint8_t> bytes(2 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) PutU16(&bytes[2 * i], values[i]);
    // Up to two shorts fit the field; {1, 2} packs as 01 00 02 00. No values give count 0 and
    // value 0.
    if (values.size() <= 2) {
        std::uint8_t field[kInlineBytes] = {};
        std::copy(bytes.begin(), bytes.end(), field);
        AddTag(tag, FieldShort, GetU32(field), static_cast<std::uint32_t>(values.size()));
        return;
    }
    const std::uint32_t offset = writeBlock(stream, aborting, bytes.data(), bytes.size());
    AddTag(tag, FieldShort, offset, static_cast<std::uint32_t>(values.size()));
}

// Always writes a block, whatever the count.
void TTIFFIFDWriter::AddLongArray(platform::Stream& stream, std::uint16_t tag, bool* aborting,
                                  std::span<const std::uint32_t> values) {
    std::vector<std::uint8_t> bytes(4 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) PutU32(&bytes[4 * i], values[i]);
    const std::uint32_t offset = writeBlock(stream, aborting, bytes.data(), bytes.size());
    AddTag(tag, FieldLong, offset, static_cast<std::uint32_t>(values.size()));
}

void TTIFFIFDWriter::AddBlob(platform::Stream& stream, std::uint16_t tag, bool* aborting,
                             std::span<const std::uint8_t> bytes, std::uint16_t fieldType) {
    // Empty data adds no entry. The count is in bytes, whatever fieldType the caller gives.
    if (bytes.empty()) return;
    const std::uint32_t offset = writeBlock(stream, aborting, bytes.data(), bytes.size());
    AddTag(tag, fieldType, offset, static_cast<std::uint32_t>(bytes.size()));
}

void TTIFFIFDWriter::SortByTag() {
    // A stable sort, so equal tags keep their insertion order.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const TIFDEntry& a, const TIFDEntry& b) { return a.Tag < b.Tag; });
}

// A linear search in the current order, which changes once the entries are sorted.
const TIFDEntry* TTIFFIFDWriter::Find(std::uint16_t tag) const {
    for (const TIFDEntry& e : m_entries)
        if (e.Tag == tag) return &e;
    return nullptr;
}

// Sorts in place, so Entry(i) afterwards follows tag order. The count is cut to 16 bits. No
// alignment is done here: the caller places the stream. Everything goes out in one SafeWrite.
void TTIFFIFDWriter::WriteDirectory(platform::Stream& stream, bool* aborting, std::uint32_t nextLink) {
    SortByTag();
    std::vector<std::uint8_t> bytes(2 + kEntrySize * m_entries.size() + 4);
    PutU16(bytes.data(), static_cast<std::uint16_t>(m_entries.size()));
    std::uint8_t* at = bytes.data() + 2;
    for (const TIFDEntry& e : m_entries) {
        PutU16(at, e.Tag);
        PutU16(at + 2, e.Type);
        PutU32(at + 4, e.Count);
        PutU32(at + 8, e.Value);
        at += kEntrySize;
    }
    PutU32(at, nextLink);
    SafeWrite(stream, aborting, bytes.data(), bytes.size());
}

}  // namespace pagimo::tiff
