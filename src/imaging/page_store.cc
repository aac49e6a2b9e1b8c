/*
 * Keeps the pixels of every page under a numeric id, with a few recently used pages decoded in
 * memory and the rest in page files. Each set or get puts the page at the front of a recent list,
 * and evictBeyondLimit drops decoded pixels from its back once a count or byte limit is passed.
 * Without a session a page is written to a private temporary folder only as it is dropped. With a
 * session every new version is handed to a background writer at once and held in `unwritten` until
 * pageWritten or writeFailed reports back. One mutex guards all state. Ready streams and
 * recognition results are tied to a pixel version and cleared by each set.
 */
#include "imaging/page_store.h"

#include "imaging/page_text.h"
#include "imaging/ready_stream.h"

#include "imaging/page_file.h"
#include "imaging/session_folder.h"
#include "imaging/session_writer.h"
#include "imaging/thumbnail.h"
#include "platform/error.h"
#include "platform/program_folder.h"
#include "platform/temp_file.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace pagimo::imaging {

namespace {

// Pages handed to the writer and not yet in their files stay in memory: a burst of pages (a big
// file loaded, every page rotated) waits for the writer beyond this many bytes, so that memory
// does not grow with the batch. A scanner is far slower than the writer and never meets it.
constexpr std::size_t kUnwrittenBudget = std::size_t{256} << 20;
// Room left free on the store's file system, so that the saves still find some.
constexpr std::uint64_t kFreeSpaceReserve = std::uint64_t{64} << 20;

// Throws when writing `bytes` more would eat into the reserve.
void checkFreeSpace(const std::string& folder, std::size_t bytes) {
    // When statvfs itself fails, no check is made and the later write reports any shortage.
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return;  // the write will tell
    // Blocks free to unprivileged users times the fragment size, e.g. 1,000,000 blocks of 4096
    // bytes give about 4 GB.
    const std::uint64_t available = std::uint64_t{fs.f_bavail} * fs.f_frsize;
    // With the 64 MiB reserve, a 30 MiB page needs at least 94 MiB free.
    if (available < bytes + kFreeSpaceReserve)
        throw platform::Error("Cannot keep a page in the folder \"" + folder + "\": " + platform::systemReason(ENOSPC));
}

std::int64_t fileBytes(const std::string& path) {
    struct stat st {};
    // A file that cannot be stat'ed counts as 0 bytes.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// A hard link shares the page file's bytes; another file system needs a copy.
void linkOrCopy(const std::string& from, const std::string& to) {
    // Any failure of link falls back to a copy; only a failed copy throws, naming the source file.
    if (::link(from.c_str(), to.c_str()) == 0) return;
    std::error_code error;
    std::filesystem::copy_file(from, to, error);
    if (error) platform::throwFileError("Cannot take over the page file", from, error.value());
}

std::out_of_range noPage(TPageStore::PageId id) {
    return std::out_of_range("no page " + std::to_string(id) + " in the page store");
}

}  // namespace

struct TPageStore::Entry {
    // Null while the page is not decoded; get fills it in again from `unwritten`, the file, or an
    // empty bitmap.
    std::shared_ptr<const TPageBitmap> decoded;  // the cache's reference
    // Held until the page file is complete: the only copy meanwhile (always, after a failed write).
    std::shared_ptr<const TPageBitmap> unwritten;
    // Tells whether recentPosition points into m_recent; forget relies on it before erasing.
    bool inRecent = false;
    std::list<PageId>::iterator recentPosition;
    std::size_t recentBytes = 0;  // counted in m_recentBytes while inRecent
    std::string file;  // empty for an empty page
    // True once `file` is complete on the disk; only then can get or thumbnail read the page back
    // from it.
    bool fileReady = false;
    // Counted in m_fileBytes while fileReady.
    std::int64_t bytes = 0;  // of the page file
    // The shape is kept apart from the pixels so shape() and describe() need no decoding.
    std::int32_t width = 0;
    std::int32_t height = 0;
    TPixelFormat format = pfNone;
    // Cleared by each set unless the caller hands one along.
    std::shared_ptr<const TPageBitmap> thumbnail;
    // Raised by each set; setReady and setRecognition refuse results made for another version.
    std::uint64_t version = 0;  // of the pixels
    // Its size is counted in m_readyBytes.
    std::shared_ptr<const TReadyStream> ready;
    std::shared_ptr<const TPageRecognition> recognition;
};

TPageStore::TPageStore(std::size_t cacheSize, std::size_t cacheBytes)
    : m_unwrittenBudget(kUnwrittenBudget), m_cacheSize(std::max<std::size_t>(cacheSize, 1)), m_cacheBytes(cacheBytes) {}

TPageStore::~TPageStore() {
    m_writer.reset();  // it calls back into the store until it ends
    if (!m_privateFolder.empty()) {
        std::error_code ignored;
        // The private folder goes with all its spilled files; errors are ignored.
        std::filesystem::remove_all(m_privateFolder, ignored);
    }
}

void TPageStore::attachSession(std::unique_ptr<TSessionFolder> session, TSessionInfo info) {
    std::lock_guard lock(m_mutex);
    // Pages added before would have no session files, so the store must be empty.
    if (!m_entries.empty()) throw std::logic_error("a session is attached to an empty page store only");
    m_session = std::move(session);
    m_info = std::move(info);
    // The callbacks capture `this`; the destructor and closeSession end the writer before the
    // store's state goes.
    m_writer = std::make_unique<TSessionWriter>(
        *m_session, [this](const std::string& file) { pageWritten(file); },
        [this](const std::string& file, const std::string& message) { writeFailed(file, message); });
}

bool TPageStore::durable() const {
    std::lock_guard lock(m_mutex);
    return m_session != nullptr;
}

std::string TPageStore::sessionPath() const {
    std::lock_guard lock(m_mutex);
    return m_session != nullptr ? m_session->Path() : std::string();
}

void TPageStore::setSessionInfo(TSessionInfo info) {
    std::lock_guard lock(m_mutex);
    m_info = std::move(info);
}

void TPageStore::commit(std::vector<TManifestPage> pages, std::vector<TManifestBinnedPage> binned) {
    std::lock_guard lock(m_mutex);
    if (!m_writer) return;
    // The files retired since the last commit go with this manifest and the list starts afresh, so
    // each retired name travels with exactly one manifest.
    m_writer->writeManifest(TManifest{m_info, std::move(pages), std::move(binned)}, std::exchange(m_retired, {}));
}

void TPageStore::flush() {
    if (m_writer) m_writer->flush();  // not under the lock: the writer calls back into the store
}

void TPageStore::closeSession(bool remove) {
    // Pending writes finish first; the writer and session are then taken out under the lock and
    // destroyed outside it, because the writer's callbacks take the same lock.
    flush();
    std::unique_ptr<TSessionWriter> writer;
    std::unique_ptr<TSessionFolder> session;
    {
        std::lock_guard lock(m_mutex);
        writer = std::move(m_writer);
        session = std::move(m_session);
        m_entries.clear();
        m_readyBytes = 0;
        m_fileOwners.clear();
        m_recent.clear();
        m_recentBytes = 0;
        m_retired.clear();
        m_spilled = 0;
        m_fileBytes = 0;
    }
    writer.reset();
    if (session && remove) session->Remove();
}

std::optional<std::string> TPageStore::failure() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

TPageStore::PageId TPageStore::add(TPageBitmap&& bitmap) {
    PageId id = 0;
    {
        std::lock_guard lock(m_mutex);
        // The id is reserved under the lock, then set takes the lock itself to store the pixels.
        id = m_nextId++;
        m_entries.emplace(id, std::make_unique<Entry>());
    }
    set(id, std::move(bitmap));
    return id;
}

void TPageStore::set(PageId id, TPageBitmap&& bitmap) { set(id, std::move(bitmap), nullptr); }

void TPageStore::set(PageId id, TPageBitmap&& bitmap, std::shared_ptr<const TPageBitmap> thumbnail) {
    std::unique_lock lock(m_mutex);
    Entry& e = entry(id);
    // The old version's file is let go and its ready stream and recognition dropped before the new
    // pixels arrive.
    retire(e);
    dropReady(e);
    e.recognition.reset();
    ++e.version;
    e.width = bitmap.Width();
    e.height = bitmap.Height();
    e.format = bitmap.PixelFormat();
    e.thumbnail = std::move(thumbnail);
    e.decoded = std::make_shared<const TPageBitmap>(std::move(bitmap));
    // Empty pages get no file, so describe answers false for them.
    if (m_session && e.decoded->ByteSize() > 0) {
        // Every version of a page gets a file of its own: the manifest on the disk still names
        // the old one until the new list replaces it.
        e.file = newFileName();
        e.unwritten = e.decoded;
        try {
            checkFreeSpace(m_session->Path(), e.decoded->ByteSize());
            m_fileOwners.emplace(e.file, id);
            m_unwritten.emplace(e.file, e.decoded->ByteSize());
            m_unwrittenBytes += e.decoded->ByteSize();
            m_writer->writePage(e.file, e.decoded);
        } catch (const platform::Error& full) {
            // On a full disk the page stays only in memory: `unwritten` still holds it and
            // evictBeyondLimit never frees it.
            e.file.clear();
            if (!m_failure) m_failure = full.what();
        }
    }
    touch(id, e);
    // Adding this page can push older ones out, spilling them first when there is no session.
    evictBeyondLimit();
    // A page larger than the budget alone could never fit, so the bound grows to its size: with a
    // 256 MiB budget, a 300 MiB page waits until at most 300 MiB is unwritten, i.e. only itself.
    const std::size_t own = e.unwritten ? e.unwritten->ByteSize() : 0;
    // The wait releases the lock so the writer's callbacks can lower m_unwrittenBytes and notify.
    m_written.wait(lock, [&] { return m_unwrittenBytes <= std::max(m_unwrittenBudget, own); });
}

TPageStore::PageId TPageStore::adopt(const std::string& pageFile) {
    // The header is read before locking, so the file I/O does not hold the store.
    const TPageFileHeader header = ReadPageFileHeader(pageFile);
    std::lock_guard lock(m_mutex);
    const PageId id = m_nextId++;
    auto e = std::make_unique<Entry>();
    e->width = header.Width;
    e->height = header.Height;
    e->format = header.Format;
    e->file = newFileName();
    if (!m_session) makePrivateFolder();
    linkOrCopy(pageFile, filePath(e->file));
    e->fileReady = true;
    e->bytes = fileBytes(filePath(e->file));
    ++m_spilled;
    m_fileBytes += e->bytes;
    // The adopted page is not decoded or touched; its first get reads it from the new file.
    m_entries.emplace(id, std::move(e));
    return id;
}

std::shared_ptr<const TPageBitmap> TPageStore::get(PageId id) {
    std::uint64_t version = 0;
    std::shared_ptr<const TPageBitmap> page = get(id, version);
    if (!page) throw noPage(id);
    return page;
}

std::shared_ptr<const TPageBitmap> TPageStore::get(PageId id, std::uint64_t& version) {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(id);
    // A missing id answers null with version 0; the overload without a version throws instead.
    version = 0;
    if (found == m_entries.end()) return nullptr;
    Entry& e = *found->second;
    version = e.version;
    if (!e.decoded) {
        // A page still being written is served from memory rather than from its unfinished file.
        if (e.unwritten)
            e.decoded = e.unwritten;
        else if (e.fileReady)
            e.decoded = std::make_shared<const TPageBitmap>(ReadPageFile(filePath(e.file)));
        else
            e.decoded = std::make_shared<const TPageBitmap>();
    }
    touch(id, e);
    // The result is copied out before eviction, so the caller holds the pixels even if they leave
    // the cache.
    std::shared_ptr<const TPageBitmap> result = e.decoded;
    evictBeyondLimit();
    return result;
}

std::uint64_t TPageStore::version(PageId id) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(id);
    return found != m_entries.end() ? found->second->version : 0;
}

bool TPageStore::setReady(PageId id, std::uint64_t version, std::shared_ptr<const TReadyStream> stream) {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(id);
    // A stream made from an older version of the pixels is refused.
    if (found == m_entries.end() || found->second->version != version || !stream) return false;
    Entry& e = *found->second;
    // The old stream is dropped before the budget check, so a refused new stream leaves the page
    // with none: with budget 100 and 80 used, 30 of them this page's, dropping gives 50 and a
    // 40-byte stream brings it to 90.
    dropReady(e);
    if (m_readyBytes + stream->Bytes() > m_readyBudget) return false;
    m_readyBytes += stream->Bytes();
    e.ready = std::move(stream);
    return true;
}

std::shared_ptr<const TReadyStream> TPageStore::ready(PageId id) const {
    std::lock_guard lock(m_mutex);
    return entry(id).ready;
}

bool TPageStore::setRecognition(PageId id, std::uint64_t version, std::shared_ptr<const TPageRecognition> result) {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(id);
    if (found == m_entries.end() || found->second->version != version) return false;
    // A null result is accepted and clears the recognition.
    found->second->recognition = std::move(result);
    return true;
}

std::shared_ptr<const TPageRecognition> TPageStore::recognition(PageId id) const {
    std::lock_guard lock(m_mutex);
    return entry(id).recognition;
}

std::size_t TPageStore::readyBytes() const {
    std::lock_guard lock(m_mutex);
    return m_readyBytes;
}

void TPageStore::setReadyBudget(std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_readyBudget = bytes;
}

void TPageStore::dropReady(Entry& e) {
    if (!e.ready) return;
    m_readyBytes -= e.ready->Bytes();
    e.ready.reset();
}

// Whatever the entry held is released: its file retired, its ready stream uncounted, its place in
// the recent list dropped.
void TPageStore::remove(PageId id) {
    std::lock_guard lock(m_mutex);
    Entry& e = entry(id);
    retire(e);
    dropReady(e);
    forget(e);
    m_entries.erase(id);
    // makePrivateFolder creates a fresh folder if a later page needs one.
    if (m_entries.empty() && !m_privateFolder.empty()) {
        // Nothing left in it: give its space back now rather than when the list goes.
        std::error_code ignored;
        std::filesystem::remove_all(m_privateFolder, ignored);
        m_privateFolder.clear();
    }
}

bool TPageStore::contains(PageId id) const {
    std::lock_guard lock(m_mutex);
    return m_entries.count(id) != 0;
}

TPageStore::Shape TPageStore::shape(PageId id) const {
    std::lock_guard lock(m_mutex);
    const Entry& e = entry(id);
    return Shape{e.width, e.height, e.format};
}

bool TPageStore::describe(PageId id, TManifestPage& page) const {
    std::lock_guard lock(m_mutex);
    const Entry& e = entry(id);
    if (e.file.empty()) return false;
    page.File = e.file;
    page.Width = e.width;
    page.Height = e.height;
    page.Format = e.format;
    return true;
}

std::shared_ptr<const TPageBitmap> TPageStore::thumbnail(PageId id, std::int32_t maxSide) {
    std::lock_guard lock(m_mutex);
    Entry& e = entry(id);
    const std::int32_t longer = std::max(e.width, e.height);
    // The thumbnail's longer side is maxSide, or the page's own when smaller: a 2000x3000 page
    // with maxSide 200 wants 200, a 100x80 page wants 100.
    const std::int32_t wanted = std::min(longer, maxSide);
    if (e.thumbnail && std::max(e.thumbnail->Width(), e.thumbnail->Height()) == wanted) return e.thumbnail;
    std::shared_ptr<const TPageBitmap> page = e.decoded ? e.decoded : e.unwritten;
    // Read from the file only for the thumbnail; the page is not put into the cache.
    if (!page && e.fileReady) page = std::make_shared<const TPageBitmap>(ReadPageFile(filePath(e.file)));
    e.thumbnail = std::make_shared<const TPageBitmap>(page ? ScaledThumbnail(*page, maxSide) : TPageBitmap());
    return e.thumbnail;
}

std::size_t TPageStore::unwrittenBytes() const {
    std::lock_guard lock(m_mutex);
    return m_unwrittenBytes;
}

void TPageStore::setUnwrittenBudget(std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_unwrittenBudget = bytes;
}

std::size_t TPageStore::decodedCount() const {
    std::lock_guard lock(m_mutex);
    return m_recent.size();
}

std::size_t TPageStore::decodedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_recentBytes;
}

std::size_t TPageStore::spilledCount() const {
    std::lock_guard lock(m_mutex);
    return m_spilled;
}

bool TPageStore::hasSpillFile() const {
    std::lock_guard lock(m_mutex);
    return !m_privateFolder.empty();
}

std::int64_t TPageStore::spillFileBytes() const {
    std::lock_guard lock(m_mutex);
    return m_fileBytes;
}

TPageStore::Entry& TPageStore::entry(PageId id) {
    const auto found = m_entries.find(id);
    if (found == m_entries.end()) throw noPage(id);
    return *found->second;
}

// The const form shares the lookup and the throw on a missing id.
const TPageStore::Entry& TPageStore::entry(PageId id) const { return const_cast<TPageStore*>(this)->entry(id); }

// Empty pages cost nothing and stay out of the count of decoded pages.
void TPageStore::touch(PageId id, Entry& e) {
    // The page moves to the front; e.decoded must be set before the call.
    forget(e);
    if (e.decoded->ByteSize() == 0) return;
    m_recent.push_front(id);
    e.recentPosition = m_recent.begin();
    e.inRecent = true;
    e.recentBytes = e.decoded->ByteSize();
    m_recentBytes += e.recentBytes;
}

void TPageStore::forget(Entry& e) {
    if (!e.inRecent) return;
    m_recent.erase(e.recentPosition);
    m_recentBytes -= e.recentBytes;
    e.inRecent = false;
}

void TPageStore::evictBeyondLimit() {
    // The byte limit never evicts the last decoded page, so one page larger than m_cacheBytes
    // still stays in memory.
    while (m_recent.size() > m_cacheSize || (m_recent.size() > 1 && m_recentBytes > m_cacheBytes)) {
        // The back of m_recent is the least recently touched page.
        Entry& e = entry(m_recent.back());
        if (!m_session && !e.fileReady) spill(e);  // throws with the page still in memory
        forget(e);
        e.decoded.reset();  // a page still being written stays in `unwritten`
    }
}

// Without a session a page reaches the disk only when it leaves memory, on the caller's thread.
void TPageStore::spill(Entry& e) {
    makePrivateFolder();
    checkFreeSpace(m_privateFolder, e.decoded->ByteSize());
    const std::string name = newFileName();
    // TPageFileSync::No, as these private files do not outlive the store.
    WritePageFile(filePath(name), *e.decoded, TPageFileSync::No);
    e.file = name;
    e.fileReady = true;
    e.bytes = fileBytes(filePath(name));
    ++m_spilled;
    m_fileBytes += e.bytes;
}

// The page's present file is no longer its own: gone at once without a session, gone once the
// next manifest no longer names it with one.
void TPageStore::retire(Entry& e) {
    if (e.file.empty()) return;
    // Without the owner, a later pageWritten for this name finds no entry and changes nothing.
    m_fileOwners.erase(e.file);
    if (e.fileReady) {
        --m_spilled;
        m_fileBytes -= e.bytes;
    }
    if (m_session)
        m_retired.push_back(e.file);
    else
        ::unlink(filePath(e.file).c_str());
    e.file.clear();
    e.fileReady = false;
    e.unwritten.reset();
    e.bytes = 0;
}

void TPageStore::makePrivateFolder() {
    if (!m_privateFolder.empty()) return;
    std::string folder = platform::temporaryFolder() + "pagimo-pages-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, which the writable data() of std::string
    // allows.
    if (!::mkdtemp(folder.data())) platform::throwFileError("Cannot create a folder for pages", folder, errno);
    m_privateFolder = std::move(folder);
}

// m_nextFile only grows, so a new version never overwrites a file that a manifest on the disk
// still names.
std::string TPageStore::newFileName() { return "page-" + std::to_string(m_nextFile++); }

// With a session, all files live in the session folder; the private folder is used only without
// one.
std::string TPageStore::folderPath() const { return m_session ? m_session->Path() : m_privateFolder; }

std::string TPageStore::filePath(const std::string& name) const { return platform::joinPath(folderPath(), name); }

// The caller holds the lock; the name is looked up in m_unwritten so its bytes leave the budget
// once.
void TPageStore::writerDone(const std::string& file) {
    if (const auto held = m_unwritten.find(file); held != m_unwritten.end()) {
        m_unwrittenBytes -= held->second;
        m_unwritten.erase(held);
    }
    // Wakes any set waiting for the unwritten bytes to fall under the budget.
    m_written.notify_all();
}

// Runs on the writer's thread once `file` is complete on the disk.
void TPageStore::pageWritten(const std::string& file) {
    std::lock_guard lock(m_mutex);
    writerDone(file);
    const auto owner = m_fileOwners.find(file);
    if (owner == m_fileOwners.end()) return;  // the page changed or went meanwhile
    Entry& e = entry(owner->second);
    m_fileOwners.erase(owner);
    e.fileReady = true;
    e.unwritten.reset();
    e.bytes = fileBytes(filePath(file));
    ++m_spilled;
    m_fileBytes += e.bytes;
}

void TPageStore::writeFailed(const std::string& file, const std::string& message) {
    std::lock_guard lock(m_mutex);
    writerDone(file);
    // Only the first failure is kept, for StoreFailure.
    if (!m_failure) m_failure = message;
    if (const auto owner = m_fileOwners.find(file); owner != m_fileOwners.end()) {
        entry(owner->second).file.clear();  // kept in memory, in `unwritten`
        m_fileOwners.erase(owner);
    }
}

}  // namespace pagimo::imaging
