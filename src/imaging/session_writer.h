#pragma once
// The thread that makes a session durable: it writes each page file, then the manifest that
// names it, then deletes the files no manifest names any longer, in the order the store asked.
// Neither the scan loop nor the window waits for it. When several manifests wait, only the
// newest is written: it says all the older ones would have said.

#include "imaging/page_bitmap.h"
#include "imaging/session_folder.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace pagimo::imaging {

class TSessionWriter {
public:
    // `written` is called on the writer's thread once a page file is complete on the disk;
    // `failed` with the message of a write that could not be done (the page stays with the
    // store, in memory).
    TSessionWriter(TSessionFolder& folder, std::function<void(const std::string& file)> written,
                   std::function<void(const std::string& file, const std::string& message)> failed);
    ~TSessionWriter();  // finishes what was asked, then ends the thread
    TSessionWriter(const TSessionWriter&) = delete;
    TSessionWriter& operator=(const TSessionWriter&) = delete;

    void writePage(std::string file, std::shared_ptr<const TPageBitmap> page);
    // `retired`: files that the manifest no longer names, deleted once it is in place.
    void writeManifest(TManifest manifest, std::vector<std::string> retired);
    // Waits until everything asked so far is done.
    void flush();

private:
    struct PageTask {
        std::string file;
        std::shared_ptr<const TPageBitmap> page;
    };
    struct ManifestTask {
        TManifest manifest;
        std::vector<std::string> retired;
    };
    using Task = std::variant<PageTask, ManifestTask>;

    void run();
    void perform(PageTask& task);
    void perform(ManifestTask& task);
    bool supersededManifest(ManifestTask& task);  // true when a newer manifest waits; hands it the files

    TSessionFolder& m_folder;
    std::function<void(const std::string&)> m_written;
    std::function<void(const std::string&, const std::string&)> m_failed;
    std::vector<std::string> m_failedFiles;  // the writer's thread only

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Task> m_tasks;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace pagimo::imaging
