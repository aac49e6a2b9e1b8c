// The manifest, little-endian:
//   magic, 8 bytes: 89 "PGLIST" 0A
//   u32  format version: 2 (1 has no set-aside pages)
//   the session: kind u8, started (year, month, day, hour, minute, second, millisecond: i32 each),
//        directory (text), output u8
//   u32  page count, then for each page: file (text), width i32, height i32, pixel format u8,
//        caption (text), every field of TImageParams, in the order of visitFields
//   from format 2: u32 count of set-aside pages, then for each: its index then i32, the page as above
//   u32  zlib crc32 of every byte before it
// Texts and byte blocks are a u32 length and the bytes; ColorMap a u32 count and u32 entries;
// JpegMarkers a u32 count and, for each, the marker u8 and its data as a byte block; bools u8 0 or 1.

#include "imaging/session_manifest.h"

#include "imaging/little_endian.h"
#include "platform/error.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <limits>
#include <type_traits>

namespace pagimo::imaging {

namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {0x89, 'P', 'G', 'L', 'I', 'S', 'T', '\n'};
constexpr std::uint32_t kFormatVersion = 2;
constexpr std::uint32_t kFirstFormatWithBin = 2;
constexpr std::size_t kVersionSize = sizeof(std::uint32_t);
constexpr std::size_t kCheckSize = sizeof(std::uint32_t);

template <typename T, typename Record>
concept IsRecord = std::same_as<std::remove_const_t<T>, Record>;

// The one place that gives the order of the fields: the encoder and the decoder both walk it,
// with T const for the encoder.

static_assert(sizeof(int) == sizeof(std::int32_t), "the times' fields are written as i32");

template <IsRecord<platform::LocalDateTime> T, typename Visitor>
void visitFields(T& time, Visitor& visit)
{
    visit(time.year);
    visit(time.month);
    visit(time.day);
    visit(time.hour);
    visit(time.minute);
    visit(time.second);
    visit(time.millisecond);
}

template <IsRecord<TSessionInfo> T, typename Visitor>
void visitFields(T& info, Visitor& visit)
{
    visit(info.Kind);
    visit(info.Started);
    visit(info.Directory);
    visit(info.Output);
}

template <IsRecord<TJpegMarker> T, typename Visitor>
void visitFields(T& marker, Visitor& visit)
{
    visit(marker.Marker);
    visit(marker.Data);
}

#if defined(__GLIBCXX__) && defined(__x86_64__)
// A field added to TImageParams must be added below too, or sessions lose it after a crash.
static_assert(sizeof(TImageParams) == 640, "a field of TImageParams changed: update visitFields, then this size");
#endif

template <IsRecord<TImageParams> T, typename Visitor>
void visitFields(T& p, Visitor& visit)
{
    visit(p.Width);
    visit(p.Height);
    visit(p.OriginalWidth);
    visit(p.OriginalHeight);
    visit(p.BitsPerSample);
    visit(p.SamplesPerPixel);
    visit(p.DpiX);
    visit(p.DpiY);
    visit(p.ColorMap);
    visit(p.ColorMapCount);

    visit(p.TiffCompressionMode);
    visit(p.TiffPhotometric);
    visit(p.TiffJpegQuality);
    visit(p.TiffJpegColorSpace);
    visit(p.TiffDeflateLevel);
    visit(p.TiffStripCount);
    visit(p.TiffFillOrder);
    visit(p.TiffSubfileType);
    visit(p.TiffXPosition);
    visit(p.TiffYPosition);
    visit(p.TiffDocumentName);
    visit(p.TiffImageDescription);
    visit(p.TiffPageName);
    visit(p.TiffPageNumber);
    visit(p.TiffPageCount);
    visit(p.TiffInsertIndex);

    visit(p.PdfPaperWidth);
    visit(p.PdfPaperHeight);
    visit(p.PdfMargin);
    visit(p.PdfCompressionMode);
    visit(p.PdfTitle);
    visit(p.PdfAuthor);
    visit(p.PdfSubject);
    visit(p.PdfKeywords);
    visit(p.PdfCreator);
    visit(p.PdfProducer);

    visit(p.JpegQuality);
    visit(p.JpegColorSpace);
    visit(p.JpegDctMethod);
    visit(p.JpegChromaSubsampling);
    visit(p.JpegOptimalHuffman);
    visit(p.JpegProgressive);
    visit(p.JpegSmoothing);
    visit(p.JpegMarkers);

    visit(p.IptcData);
    visit(p.XmpPacket);
    visit(p.WangAnnotations);
    visit(p.ImageAnnotations);
    visit(p.IccProfile);
    visit(p.PhotoshopResources);
    visit(p.ImageSourceData);
    visit(p.HasExifData);
}

template <IsRecord<TManifestPage> T, typename Visitor>
void visitFields(T& page, Visitor& visit)
{
    visit(page.File);
    visit(page.Width);
    visit(page.Height);
    visit(page.Format);
    visit(page.Caption);
    visit(page.Params);
}

template <IsRecord<TManifestBinnedPage> T, typename Visitor>
void visitFields(T& binned, Visitor& visit)
{
    visit(binned.StoodAt);
    visit(binned.Page);
}

template <typename T>
constexpr bool kIsNumber = std::is_integral_v<T> || std::is_enum_v<T>;

template <typename T>
constexpr bool kIsByteRun = std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::uint8_t>>;

template <typename T>
constexpr bool kIsList = false;
template <typename Item>
constexpr bool kIsList<std::vector<Item>> = true;

class TEncoder {
public:
    template <typename T>
    void operator()(const T& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            m_bytes.push_back(value ? 1 : 0);
        } else if constexpr (kIsNumber<T>) {
            AppendLittleEndian(m_bytes, value);
        } else if constexpr (kIsByteRun<T>) {
            count(value.size());
            m_bytes.insert(m_bytes.end(), value.begin(), value.end());
        } else if constexpr (kIsList<T>) {
            count(value.size());
            for (const auto& item : value) (*this)(item);
        } else {
            visitFields(value, *this);
        }
    }

    void count(std::size_t count)
    {
        if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too much for a page list");
        AppendLittleEndian(m_bytes, static_cast<std::uint32_t>(count));
    }

    std::vector<std::uint8_t>& bytes() { return m_bytes; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// The fewest bytes a T takes: a bound on how many a count may promise.
template <typename T>
std::size_t smallestEncoding()
{
    TEncoder encoder;
    encoder(T{});
    return encoder.bytes().size();
}

[[noreturn]] void fail(const std::string& what)
{
    throw platform::Error("The page list " + what);
}

class TDecoder {
public:
    explicit TDecoder(std::span<const std::uint8_t> content) : m_reader(content) {}

    template <typename T>
    void operator()(T& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            const auto byte = take<std::uint8_t>();
            if (byte > 1) fail("is damaged (a yes-or-no field holds " + std::to_string(byte) + ")");
            value = byte == 1;
        } else if constexpr (kIsNumber<T>) {
            value = take<T>();
        } else if constexpr (kIsByteRun<T>) {
            const std::span<const std::uint8_t> bytes = need(count(1));
            value.assign(bytes.begin(), bytes.end());
        } else if constexpr (kIsList<T>) {
            value.resize(count(smallestEncoding<typename T::value_type>()));
            for (auto& item : value) (*this)(item);
        } else {
            visitFields(value, *this);
        }
    }

    // Checked against the bytes left, `itemBytes` at the least for each item.
    std::size_t count(std::size_t itemBytes)
    {
        const auto count = take<std::uint32_t>();
        if (count > m_reader.left() / itemBytes) fail("is cut short");
        return count;
    }

    bool atEnd() const { return m_reader.left() == 0; }

private:
    template <typename T>
    T take()
    {
        return LoadLittleEndian<T>(need(sizeof(T)).data());
    }

    std::span<const std::uint8_t> need(std::size_t bytes)
    {
        if (bytes > m_reader.left()) fail("is cut short");
        return m_reader.takeBytes(bytes);
    }

    TLittleEndianReader m_reader;
};

std::uint32_t checkValueOf(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint32_t>(crc32_z(crc32_z(0, Z_NULL, 0), bytes.data(), bytes.size()));
}

// The magic, the version and the check value; what they enclose.
std::span<const std::uint8_t> unwrap(std::span<const std::uint8_t> bytes, std::uint32_t& version)
{
    if (bytes.empty()) fail("is empty");
    const std::size_t magicBytes = std::min(bytes.size(), kMagic.size());
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicBytes), kMagic.begin()))
        throw platform::Error("The file is not a page list");
    if (bytes.size() < kMagic.size() + kVersionSize) fail("is cut short");
    // The version comes before the check value: a newer format may check its content otherwise.
    version = LoadLittleEndian<std::uint32_t>(bytes.data() + kMagic.size());
    if (version > kFormatVersion)
        fail("was written by a newer version of Pagimo (format " + std::to_string(version) + ")");
    if (version == 0) fail("is damaged (it gives format 0)");
    if (bytes.size() < kMagic.size() + kVersionSize + kCheckSize) fail("is cut short");
    const std::span<const std::uint8_t> checked = bytes.first(bytes.size() - kCheckSize);
    if (checkValueOf(checked) != LoadLittleEndian<std::uint32_t>(bytes.data() + checked.size()))
        fail("is damaged (its check value does not match)");
    return checked.subspan(kMagic.size() + kVersionSize);
}

bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

void checkInfo(const TSessionInfo& info)
{
    if (info.Kind != TSessionKind::Interactive && info.Kind != TSessionKind::Automatic)
        fail("gives an unknown kind of session (" + std::to_string(static_cast<int>(info.Kind)) + ")");
    if (info.Output != TSessionOutput::Pdf && info.Output != TSessionOutput::Tiff)
        fail("gives an unknown kind of document (" + std::to_string(static_cast<int>(info.Output)) + ")");
}

void checkPage(const TManifestPage& page, const std::string& which)
{
    if (!isPlainFileName(page.File)) fail("gives " + which + " a file name that is not a plain name");
    if (page.Width <= 0 || page.Height <= 0 || page.Width > kMaxBitmapSide || page.Height > kMaxBitmapSide)
        fail("gives " + which + " an impossible size, " + std::to_string(page.Width) + " x " +
             std::to_string(page.Height) + " pixels");
    if (page.Format < pf1g || page.Format > pf32RGB)
        fail("gives " + which + " an unknown pixel format, " + std::to_string(static_cast<int>(page.Format)));
}

}  // namespace

std::vector<std::uint8_t> EncodeManifest(const TManifest& manifest)
{
    TEncoder encoder;
    std::vector<std::uint8_t>& bytes = encoder.bytes();
    bytes.assign(kMagic.begin(), kMagic.end());
    AppendLittleEndian(bytes, kFormatVersion);
    encoder(manifest.Info);
    encoder(manifest.Pages);
    encoder(manifest.Binned);
    AppendLittleEndian(bytes, checkValueOf(bytes));
    return encoder.take();
}

TManifest DecodeManifest(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t version = 0;
    TDecoder decoder(unwrap({data, size}, version));
    TManifest manifest;
    decoder(manifest.Info);
    checkInfo(manifest.Info);
    manifest.Pages.resize(decoder.count(smallestEncoding<TManifestPage>()));
    for (std::size_t i = 0; i < manifest.Pages.size(); ++i) {
        decoder(manifest.Pages[i]);
        checkPage(manifest.Pages[i], "page " + std::to_string(i + 1));
    }
    if (version >= kFirstFormatWithBin) {
        manifest.Binned.resize(decoder.count(smallestEncoding<TManifestBinnedPage>()));
        for (std::size_t i = 0; i < manifest.Binned.size(); ++i) {
            TManifestBinnedPage& binned = manifest.Binned[i];
            decoder(binned);
            const std::string which = "set-aside page " + std::to_string(i + 1);
            if (binned.StoodAt < 0) fail("gives " + which + " a negative place, " + std::to_string(binned.StoodAt));
            checkPage(binned.Page, which);
        }
    }
    if (!decoder.atEnd()) fail("goes on after its last page");
    return manifest;
}

}  // namespace pagimo::imaging
