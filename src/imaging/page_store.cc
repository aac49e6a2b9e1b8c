#include "imaging/page_store.h"

#include "imaging/page_file.h"
#include "imaging/thumbnail.h"
#include "platform/error.h"
#include "platform/temp_file.h"

#include <sys/statvfs.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace pagimo::imaging {

namespace {

// Fast deflate: most of a scanned page is paper, which any level squeezes well. Black-and-white
// pages are small already and are read back on every save, so they are stored, not squeezed.
constexpr int kDeflateLevel = 1;
constexpr int kBilevelDeflateLevel = Z_NO_COMPRESSION;
constexpr std::size_t kChunk = std::size_t{1} << 20;
// Room left free on the temporary file system, so that the saves still find some.
constexpr std::uint64_t kFreeSpaceReserve = std::uint64_t{64} << 20;

std::vector<std::uint8_t> deflatePage(const TPageBitmap& bitmap)
{
    z_stream z{};
    const int level = bitmap.PixelFormat() == pf1g ? kBilevelDeflateLevel : kDeflateLevel;
    if (deflateInit(&z, level) != Z_OK) throw std::bad_alloc();
    std::vector<std::uint8_t> out;
    const auto piecesOfPage = PagePieces(bitmap);
    int status = Z_OK;
    for (std::size_t p = 0; p < piecesOfPage.size() && status == Z_OK; ++p) {
        const std::uint8_t* data = piecesOfPage[p].data();
        std::size_t left = piecesOfPage[p].size();
        const bool lastPiece = p + 1 == piecesOfPage.size();
        do {
            const std::size_t take = std::min(left, kChunk);
            z.next_in = const_cast<Bytef*>(data);
            z.avail_in = static_cast<uInt>(take);
            data += take;
            left -= take;
            const int flush = lastPiece && left == 0 ? Z_FINISH : Z_NO_FLUSH;
            do {
                const std::size_t used = out.size();
                out.resize(used + kChunk);
                z.next_out = out.data() + used;
                z.avail_out = static_cast<uInt>(kChunk);
                status = deflate(&z, flush);
                out.resize(used + kChunk - z.avail_out);
            } while (z.avail_out == 0 || (flush == Z_FINISH && status == Z_OK));
        } while (left > 0 && status == Z_OK);
    }
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("cannot deflate a page for the temporary file");
    out.shrink_to_fit();
    return out;
}

// False when the bytes do not inflate to exactly the pieces of `bitmap`.
bool inflatePage(const std::vector<std::uint8_t>& in, TPageBitmap& bitmap)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    int status = Z_OK;
    bool complete = true;
    for (const std::span<std::uint8_t> piece : PagePieces(bitmap)) {
        std::uint8_t* target = piece.data();
        std::size_t size = piece.size();
        while (size > 0 && status == Z_OK) {
            const std::size_t take = std::min(size, kChunk);
            z.next_out = target;
            z.avail_out = static_cast<uInt>(take);
            status = inflate(&z, Z_NO_FLUSH);
            const std::size_t produced = take - z.avail_out;
            target += produced;
            size -= produced;
            if (status == Z_OK && produced == 0) status = Z_DATA_ERROR;
        }
        complete = complete && size == 0;
    }
    if (complete && status == Z_OK) {
        // Every piece is filled: the stream must end here, with no byte to spare.
        std::uint8_t extra = 0;
        z.next_out = &extra;
        z.avail_out = 1;
        status = inflate(&z, Z_FINISH);
        if (z.avail_out != 1) status = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    return complete && status == Z_STREAM_END;
}

void checkFreeSpace(std::size_t bytes)
{
    const std::string folder = platform::temporaryFolder();
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return;  // the write will tell
    const std::uint64_t available = std::uint64_t{fs.f_bavail} * fs.f_frsize;
    if (available < bytes + kFreeSpaceReserve)
        throw platform::Error("Cannot keep a page in the temporary folder \"" + folder + "\": " +
                              platform::systemReason(ENOSPC));
}

}  // namespace

struct TPageStore::Entry {
    std::shared_ptr<const TPageBitmap> decoded;  // null when only the file holds the page
    bool inRecent = false;
    std::list<PageId>::iterator recentPosition;
    bool spilled = false;
    Extent extent;
    // What the file does not hold.
    std::int32_t width = 0;
    std::int32_t height = 0;
    TPixelFormat format = pfNone;
    TBilevelMethod bilevel = bmFloydSteinberg;
    bool hasAlpha = false;
    std::shared_ptr<const TPageBitmap> thumbnail;
};

TPageStore::TPageStore(std::size_t cacheSize) : m_cacheSize(std::max<std::size_t>(cacheSize, 1)) {}

TPageStore::~TPageStore() = default;

TPageStore::PageId TPageStore::add(TPageBitmap&& bitmap)
{
    PageId id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        m_entries.emplace(id, std::make_unique<Entry>());
    }
    set(id, std::move(bitmap));
    return id;
}

void TPageStore::set(PageId id, TPageBitmap&& bitmap)
{
    set(id, std::move(bitmap), nullptr);
}

void TPageStore::set(PageId id, TPageBitmap&& bitmap, std::shared_ptr<const TPageBitmap> thumbnail)
{
    std::lock_guard lock(m_mutex);
    Entry& e = entry(id);
    release(e);
    e.width = bitmap.Width();
    e.height = bitmap.Height();
    e.format = bitmap.PixelFormat();
    e.bilevel = bitmap.BilevelConversionMethod;
    e.hasAlpha = bitmap.HasAlphaChannel();
    e.thumbnail = std::move(thumbnail);
    e.decoded = std::make_shared<const TPageBitmap>(std::move(bitmap));
    touch(id, e);
    evictBeyondLimit();
}

std::shared_ptr<const TPageBitmap> TPageStore::get(PageId id)
{
    std::lock_guard lock(m_mutex);
    Entry& e = entry(id);
    if (!e.decoded) e.decoded = std::make_shared<const TPageBitmap>(readBack(e));
    touch(id, e);
    std::shared_ptr<const TPageBitmap> result = e.decoded;
    evictBeyondLimit();
    return result;
}

void TPageStore::remove(PageId id)
{
    std::lock_guard lock(m_mutex);
    Entry& e = entry(id);
    release(e);
    if (e.inRecent) m_recent.erase(e.recentPosition);
    m_entries.erase(id);
    if (m_spilled == 0) {
        // Nothing left in the file: give its space back now rather than when the list goes.
        m_file.reset();
        m_free.clear();
        m_fileEnd = 0;
    }
}

std::shared_ptr<const TPageBitmap> TPageStore::thumbnail(PageId id, std::int32_t maxSide)
{
    std::lock_guard lock(m_mutex);
    Entry& e = entry(id);
    const std::int32_t longer = std::max(e.width, e.height);
    const std::int32_t wanted = std::min(longer, maxSide);
    if (e.thumbnail && std::max(e.thumbnail->Width(), e.thumbnail->Height()) == wanted) return e.thumbnail;
    if (e.decoded) {
        e.thumbnail = std::make_shared<const TPageBitmap>(ScaledThumbnail(*e.decoded, maxSide));
    } else {
        const TPageBitmap page = readBack(e);
        e.thumbnail = std::make_shared<const TPageBitmap>(ScaledThumbnail(page, maxSide));
    }
    return e.thumbnail;
}

std::size_t TPageStore::decodedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_recent.size();
}

std::size_t TPageStore::spilledCount() const
{
    std::lock_guard lock(m_mutex);
    return m_spilled;
}

bool TPageStore::hasSpillFile() const
{
    std::lock_guard lock(m_mutex);
    return m_file != nullptr;
}

std::int64_t TPageStore::spillFileBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_fileEnd;
}

TPageStore::Entry& TPageStore::entry(PageId id)
{
    const auto found = m_entries.find(id);
    if (found == m_entries.end()) throw std::out_of_range("no page " + std::to_string(id) + " in the page store");
    return *found->second;
}

// Empty pages cost nothing and stay out of the count of decoded pages.
void TPageStore::touch(PageId id, Entry& e)
{
    if (e.inRecent) m_recent.erase(e.recentPosition);
    e.inRecent = false;
    if (e.decoded->ByteSize() == 0) return;
    m_recent.push_front(id);
    e.recentPosition = m_recent.begin();
    e.inRecent = true;
}

void TPageStore::evictBeyondLimit()
{
    while (m_recent.size() > m_cacheSize) {
        const PageId id = m_recent.back();
        Entry& e = entry(id);
        if (!e.spilled) writeOut(e);  // throws with the page still in memory
        m_recent.pop_back();
        e.inRecent = false;
        e.decoded.reset();
    }
}

void TPageStore::writeOut(Entry& e)
{
    const std::vector<std::uint8_t> bytes = deflatePage(*e.decoded);
    checkFreeSpace(bytes.size());
    if (!m_file) m_file = std::make_unique<platform::TempFile>();
    const Extent place = allocate(static_cast<std::int64_t>(bytes.size()));
    const bool written = m_file->seek(place.offset, platform::SeekOrigin::Begin) == place.offset &&
                         m_file->writeAll(bytes.data(), bytes.size()) &&
                         m_file->seek(0, platform::SeekOrigin::Begin) == 0;  // flushes
    if (!written || m_file->failed()) {
        m_free.emplace(place.offset, place.length);
        throw platform::Error("Cannot write a page to the temporary file \"" + m_file->name() + "\": " +
                              platform::systemReason(ENOSPC));
    }
    e.extent = place;
    e.spilled = true;
    ++m_spilled;
}

TPageBitmap TPageStore::readBack(const Entry& e)
{
    TPageBitmap bitmap(e.width, e.height, e.format);
    bitmap.BilevelConversionMethod = e.bilevel;
    if (e.hasAlpha) bitmap.AlphaChannel();
    if (!e.spilled) return bitmap;  // empty pages are never written out
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(e.extent.length));
    const bool read = m_file->seek(e.extent.offset, platform::SeekOrigin::Begin) == e.extent.offset &&
                      m_file->readAll(bytes.data(), bytes.size());
    if (!read || !inflatePage(bytes, bitmap))
        throw platform::Error("Cannot read a page back from the temporary file \"" + m_file->name() +
                              "\": the data are damaged or missing");
    return bitmap;
}

TPageStore::Extent TPageStore::allocate(std::int64_t length)
{
    for (auto gap = m_free.begin(); gap != m_free.end(); ++gap) {
        if (gap->second < length) continue;
        const Extent place{gap->first, length};
        const std::int64_t rest = gap->second - length;
        const std::int64_t restOffset = gap->first + length;
        m_free.erase(gap);
        if (rest > 0) m_free.emplace(restOffset, rest);
        return place;
    }
    const Extent place{m_fileEnd, length};
    m_fileEnd += length;
    return place;
}

// Drops the file copy of a page whose pixels change or go; neighbouring gaps merge.
void TPageStore::release(Entry& e)
{
    if (!e.spilled) return;
    e.spilled = false;
    --m_spilled;
    auto [position, inserted] = m_free.emplace(e.extent.offset, e.extent.length);
    if (!inserted) return;
    if (auto next = std::next(position); next != m_free.end() && position->first + position->second == next->first) {
        position->second += next->second;
        m_free.erase(next);
    }
    if (position != m_free.begin()) {
        auto previous = std::prev(position);
        if (previous->first + previous->second == position->first) {
            previous->second += position->second;
            m_free.erase(position);
        }
    }
}

}  // namespace pagimo::imaging
