#pragma once
// Where the page list keeps pixels: a few recently used pages decoded in memory, every other
// page deflated into one temporary file. A bitmap handed out stays valid however long its
// holder keeps it, since the store only drops its own reference.

#include "imaging/page_bitmap.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace pagimo::platform {
class TempFile;
}

namespace pagimo::imaging {

class TPageStore {
public:
    using PageId = std::uint64_t;

    explicit TPageStore(std::size_t cacheSize);
    ~TPageStore();
    TPageStore(const TPageStore&) = delete;
    TPageStore& operator=(const TPageStore&) = delete;

    PageId add(TPageBitmap&& bitmap);
    void set(PageId id, TPageBitmap&& bitmap);
    // With its thumbnail made already (elsewhere than on the window's thread).
    void set(PageId id, TPageBitmap&& bitmap, std::shared_ptr<const TPageBitmap> thumbnail);
    // The page's pixels, decoded from the temporary file when they are not in memory.
    // Throws platform::Error when the temporary file cannot be read back.
    std::shared_ptr<const TPageBitmap> get(PageId id);
    void remove(PageId id);  // frees the page's place in the temporary file

    // A pf24RGB copy whose longer side is at most maxSide pixels (never larger than the page),
    // kept until the page's pixels change; reading it does not push other pages out of memory.
    std::shared_ptr<const TPageBitmap> thumbnail(PageId id, std::int32_t maxSide);

    std::size_t cacheSize() const { return m_cacheSize; }
    std::size_t decodedCount() const;  // pages with pixels now in memory
    std::size_t spilledCount() const;  // pages with a copy in the temporary file
    bool hasSpillFile() const;
    std::int64_t spillFileBytes() const;  // the temporary file's size, gaps included

private:
    struct Extent {
        std::int64_t offset = 0;
        std::int64_t length = 0;
    };
    struct Entry;

    Entry& entry(PageId id);
    void touch(PageId id, Entry& e);
    void evictBeyondLimit();
    void writeOut(Entry& e);
    TPageBitmap readBack(const Entry& e);
    Extent allocate(std::int64_t length);
    void release(Entry& e);

    mutable std::mutex m_mutex;
    std::size_t m_cacheSize;
    PageId m_nextId = 1;
    std::unordered_map<PageId, std::unique_ptr<Entry>> m_entries;
    std::list<PageId> m_recent;  // decoded pages, most recently used first
    std::unique_ptr<platform::TempFile> m_file;
    std::map<std::int64_t, std::int64_t> m_free;  // offset -> length of reusable gaps
    std::int64_t m_fileEnd = 0;
    std::size_t m_spilled = 0;
};

}  // namespace pagimo::imaging
