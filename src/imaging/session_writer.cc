/*
 * Writes a session's page files and manifests on one thread of its own, so callers never wait on
 * the disk. The constructor starts that thread on run(). writePage and writeManifest only append a
 * task to m_tasks under m_mutex and wake it. run takes the tasks in queue order and performs each
 * with the lock released, setting m_busy so flush can tell a task in hand from an empty queue. A
 * page file that fails is recorded in m_failedFiles, and each manifest performed after that leaves
 * that page out.
 */
#include "imaging/session_writer.h"

#include "imaging/page_file.h"

#include <algorithm>
#include <exception>

namespace pagimo::imaging {

TSessionWriter::TSessionWriter(TSessionFolder& folder, std::function<void(const std::string&)> written,
                               std::function<void(const std::string&, const std::string&)> failed)
    : m_folder(folder), m_written(std::move(written)), m_failed(std::move(failed)) {
    // The thread is started in the body, after every member exists, because run locks m_mutex and
    // reads m_tasks at once.
    m_thread = std::thread([this] { run(); });
}

TSessionWriter::~TSessionWriter() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so run cannot check its wait condition, miss this change and then
        // sleep.
        m_stopping = true;
    }
    m_changed.notify_all();
    // run returns only once m_tasks is empty, so everything queued is performed before the writer
    // goes away.
    m_thread.join();
}

void TSessionWriter::writePage(std::string file, std::shared_ptr<const TPageBitmap> page) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(PageTask{std::move(file), std::move(page)});
    }
    m_changed.notify_all();
}

void TSessionWriter::writeManifest(TManifest manifest, std::vector<std::string> retired) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(ManifestTask{std::move(manifest), std::move(retired)});
    }
    m_changed.notify_all();
}

void TSessionWriter::flush() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_tasks.empty() && !m_busy; });
}

void TSessionWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        // Reached only when stopping with nothing left; while tasks remain, a stopping writer
        // keeps working.
        if (m_tasks.empty()) return;  // stopping, with everything done
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Checked under the lock because it reads and changes m_tasks. With M1, P3, M2 queued, M1
        // is dropped and its retired files join M2's, while P3 is still written before M2.
        if (auto* manifest = std::get_if<ManifestTask>(&task); manifest && supersededManifest(*manifest)) continue;
        m_busy = true;
        // The lock is released during disk work, so writePage and writeManifest can queue more
        // meanwhile.
        lock.unlock();
        std::visit([this](auto& t) { perform(t); }, task);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

bool TSessionWriter::supersededManifest(ManifestTask& task) {
    // The search runs from the back, so the retired files go to the newest manifest waiting.
    const auto newer = std::find_if(m_tasks.rbegin(), m_tasks.rend(),
                                    [](const Task& t) { return std::holds_alternative<ManifestTask>(t); });
    if (newer == m_tasks.rend()) return false;
    auto& files = std::get<ManifestTask>(*newer).retired;
    files.insert(files.end(), task.retired.begin(), task.retired.end());
    return true;
}

void TSessionWriter::perform(PageTask& task) {
    try {
        WritePageFile(m_folder.FilePath(task.file), *task.page, TPageFileSync::Yes);
    } catch (const std::exception& error) {
        // Recorded so that every later manifest leaves this file out.
        m_failedFiles.push_back(task.file);
        m_failed(task.file, error.what());
        return;
    }
    // The writer lets go of the bitmap before reporting the page as written.
    task.page.reset();
    m_written(task.file);
}

void TSessionWriter::perform(ManifestTask& task) {
    // A page whose file could not be written stays out: the list names complete files only.
    const auto failed = [this](const TManifestPage& page) {
        return std::find(m_failedFiles.begin(), m_failedFiles.end(), page.File) != m_failedFiles.end();
    };
    std::erase_if(task.manifest.Pages, failed);
    std::erase_if(task.manifest.Binned, [&failed](const TManifestBinnedPage& binned) { return failed(binned.Page); });
    try {
        // The new page files' names reach the disk before the list that names them.
        m_folder.SyncFolder();
        m_folder.WriteManifest(task.manifest);
    } catch (const std::exception& error) {
        m_failed(std::string(), error.what());
        return;  // the old list stays, and so do the files it names
    }
    // Reached only after the new manifest is in place, so no manifest on the disk names a removed
    // file.
    for (const std::string& file : task.retired) m_folder.RemoveFile(file);
}

}  // namespace pagimo::imaging
