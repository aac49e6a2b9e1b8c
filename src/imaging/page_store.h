#pragma once
// Where the page list keeps pixels: a few recently used pages decoded in memory, every page in
// a page file of its own. With a session folder, every page is written there as it arrives or
// changes, by a thread of the store's own, and the list of pages follows in the session's
// manifest, so the pages survive a crash. Without one (a program with nothing to recover), a
// page goes to a private folder only when it leaves memory, and nothing of it outlives the store.
// A bitmap handed out stays valid however long its holder keeps it.

#include "imaging/memory_budget.h"
#include "imaging/page_bitmap.h"
#include "imaging/session_manifest.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pagimo::imaging {

class TReadyStream;
struct TPageRecognition;
class TSessionFolder;
class TSessionWriter;

class TPageStore {
public:
    using PageId = std::uint64_t;

    // At most cacheSize pages, and at most cacheBytes of them, stay decoded in memory (the most
    // recently used page always does).
    explicit TPageStore(std::size_t cacheSize, std::size_t cacheBytes = kDecodedPagesBudget);
    ~TPageStore();
    TPageStore(const TPageStore&) = delete;
    TPageStore& operator=(const TPageStore&) = delete;

    // Keeps every page from now on in the session folder (the store must be empty).
    void attachSession(std::unique_ptr<TSessionFolder> session, TSessionInfo info);
    bool durable() const;
    // The session folder's path; empty without a session.
    std::string sessionPath() const;
    void setSessionInfo(TSessionInfo info);
    // Writes the manifest of `pages` and of the pages set aside (each named by describe) after
    // the page files it names.
    void commit(std::vector<TManifestPage> pages, std::vector<TManifestBinnedPage> binned = {});
    // Waits until the session folder holds everything asked of it so far.
    void flush();
    // Ends the session: waits for the writer, then deletes the folder (`remove`) or leaves it
    // for the next start. The store is empty afterwards.
    void closeSession(bool remove);
    // The first write that failed (a full disk, for one), or nothing. Such a page stays in
    // memory; the session folder does not hold it.
    std::optional<std::string> failure() const;

    PageId add(TPageBitmap&& bitmap);
    void set(PageId id, TPageBitmap&& bitmap);
    // With its thumbnail made already (elsewhere than on the window's thread).
    void set(PageId id, TPageBitmap&& bitmap, std::shared_ptr<const TPageBitmap> thumbnail);
    // A page from a page file of another session (already read and found whole), taken over
    // without decoding it again: linked into this store's folder, or copied when it cannot be.
    PageId adopt(const std::string& pageFile);
    // The page's pixels, read back from its page file when they are not in memory.
    // Throws platform::Error when the file cannot be read back.
    std::shared_ptr<const TPageBitmap> get(PageId id);
    // The same with the version of the pixels handed out; null for a page no longer here.
    std::shared_ptr<const TPageBitmap> get(PageId id, std::uint64_t& version);
    // Counts the changes of a page's pixels; 0 for a page no longer here.
    std::uint64_t version(PageId id) const;

    // The page coded for a save ahead of time (any thread may hand one over): kept while the
    // page's pixels stay at `version` and while all kept streams fit the budget; false when it
    // was not kept.
    bool setReady(PageId id, std::uint64_t version, std::shared_ptr<const TReadyStream> stream);
    // Null when there is none for the page's pixels as they are.
    std::shared_ptr<const TReadyStream> ready(PageId id) const;
    std::size_t readyBytes() const;
    // What recognition found on the page's pixels at `version` (any thread may hand it over):
    // kept until the pixels change; false when they changed already.
    bool setRecognition(PageId id, std::uint64_t version, std::shared_ptr<const TPageRecognition> result);
    // Null when the page's pixels as they are have not been recognised.
    std::shared_ptr<const TPageRecognition> recognition(PageId id) const;
    void setReadyBudget(std::size_t bytes);
    void remove(PageId id);
    bool contains(PageId id) const;
    // The page's size and format, known without decoding it (pfNone for an empty page).
    struct Shape {
        std::int32_t width = 0;
        std::int32_t height = 0;
        TPixelFormat format = pfNone;
    };
    Shape shape(PageId id) const;
    // The page's file, size and format for a manifest; false for an empty page.
    bool describe(PageId id, TManifestPage& page) const;

    // A pf24RGB copy whose longer side is at most maxSide pixels (never larger than the page),
    // kept until the page's pixels change; reading it does not push other pages out of memory.
    std::shared_ptr<const TPageBitmap> thumbnail(PageId id, std::int32_t maxSide);

    std::size_t cacheSize() const { return m_cacheSize; }
    // Bytes of pages handed to the session's writer and not yet in their files, and how many
    // may wait before an addition waits for the writer.
    std::size_t unwrittenBytes() const;
    void setUnwrittenBudget(std::size_t bytes);
    std::size_t decodedCount() const;  // pages with pixels now in memory
    std::size_t decodedBytes() const;  // their bytes
    std::size_t spilledCount() const;  // pages with a complete page file
    bool hasSpillFile() const;         // whether the private folder exists
    std::int64_t spillFileBytes() const;  // the page files' bytes

private:
    struct Entry;

    Entry& entry(PageId id);
    const Entry& entry(PageId id) const;
    void touch(PageId id, Entry& e);
    void forget(Entry& e);  // out of the decoded pages' count
    void dropReady(Entry& e);
    void evictBeyondLimit();
    void spill(Entry& e);
    void makePrivateFolder();
    void retire(Entry& e);
    std::string newFileName();
    std::string folderPath() const;
    std::string filePath(const std::string& name) const;
    void pageWritten(const std::string& file);
    void writerDone(const std::string& file);
    void writeFailed(const std::string& file, const std::string& message);

    mutable std::mutex m_mutex;
    std::condition_variable m_written;  // a page file is complete, or could not be written
    std::unordered_map<std::string, std::size_t> m_unwritten;  // bytes of each page the writer still holds
    std::size_t m_unwrittenBytes = 0;
    std::size_t m_unwrittenBudget;
    std::size_t m_cacheSize;
    std::size_t m_cacheBytes;
    std::size_t m_readyBytes = 0;
    std::size_t m_readyBudget = kReadyStreamsBudget;
    std::size_t m_recentBytes = 0;  // of the pages in m_recent
    PageId m_nextId = 1;
    std::uint64_t m_nextFile = 1;
    std::unordered_map<PageId, std::unique_ptr<Entry>> m_entries;
    std::unordered_map<std::string, PageId> m_fileOwners;  // files being written
    std::list<PageId> m_recent;  // decoded pages, most recently used first
    std::string m_privateFolder;  // made on the first spill without a session
    std::unique_ptr<TSessionFolder> m_session;
    TSessionInfo m_info;
    std::vector<std::string> m_retired;  // files the next manifest no longer names
    std::optional<std::string> m_failure;
    std::size_t m_spilled = 0;
    std::int64_t m_fileBytes = 0;
    // Last: it calls back into the store until it ends.
    std::unique_ptr<TSessionWriter> m_writer;
};

}  // namespace pagimo::imaging
