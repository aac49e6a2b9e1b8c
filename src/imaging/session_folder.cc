/*
 * Keeps the per-process session folders under a root: it makes and locks one, takes over those
 * whose owner died, and writes and reads the manifest inside one. Create makes a hidden ".new-"
 * folder, takes an exclusive non-blocking flock on a new lock file in it, then renames the folder
 * to a name made of start time and process id, so the folder appears under its final name already
 * locked. TryAdopt and AdoptDeadSessions take the lock of existing folders, which succeeds only
 * when no live process holds it. The lock's descriptor lives in the TSessionFolder, so the lock
 * lasts as long as the object. WriteManifest replaces the manifest through a synced temporary
 * file, a rename and a sync of the folder.
 */
#include "imaging/session_folder.h"

#include "imaging/store_faults.h"
#include "platform/error.h"
#include "platform/program_folder.h"
#include "platform/temp_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagimo::imaging {

namespace fs = std::filesystem;

namespace {

// The fixed names in every session folder; PageFiles lists everything else as a page file.
constexpr const char* kLockName = "lock";
constexpr const char* kManifestName = "manifest";
constexpr const char* kManifestTemporaryName = "manifest.tmp";
// A folder being made is hidden until its lock is held, so that nobody takes it for dead.
constexpr const char* kNewFolderPrefix = ".new-";
// A hidden folder this old was left by a start-up that died before it was ready.
constexpr auto kAbandonedNewFolderAge = std::chrono::minutes(1);
// No manifest comes near this size; a file that does is not one.
constexpr std::uintmax_t kLargestManifest = std::uintmax_t{256} << 20;

// An unset variable and an empty one both give an empty string, which SessionsRoot treats as
// unset.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Makes the folder and its missing parents, private to the user.
void makeFolders(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return;
    // Parents are made first, by recursion, which stops at an existing folder or where the parent
    // is empty or equal to the path, as it is for "/".
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty() && parent != fs::path(path)) makeFolders(parent.string());
    // EEXIST is accepted, so a folder that appears between the directory check and mkdir does not
    // fail.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        platform::throwFileError("Cannot create the session folder", path, errno);
}

// Non-blocking: this returns false at once when another open file holds the lock, instead of
// waiting for it to be freed.
bool lockHeld(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

void writeAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& path) {
    // The loop is needed because write may store fewer bytes than asked. EINTR retries, and a zero
    // return, which sets no errno, is reported as ENOSPC.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) platform::throwFileError("Cannot write the page list", path, written < 0 ? errno : ENOSPC);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void syncFolder(const std::string& path) {
    // An fsync on the directory itself makes entries just created or renamed in it durable.
    platform::UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || ::fsync(folder.get()) != 0) platform::throwFileError("Cannot sync the session folder", path, errno);
}

// Gives 0 to 999999; together with the process id it names the hidden folder, and a clash makes
// the mkdir in Create throw.
std::string randomSuffix() {
    std::random_device device;
    return std::to_string(device() % 1000000);
}

// A folder whose write time cannot be read counts as not abandoned and is kept.
bool abandonedNewFolder(const fs::directory_entry& entry) {
    std::error_code error;
    const auto written = fs::last_write_time(entry.path(), error);
    return !error && fs::file_time_type::clock::now() - written > kAbandonedNewFolderAge;
}

}  // namespace

std::string SessionsRoot() {
    // The override is used exactly as given; XDG_STATE_HOME is used only when it is an absolute
    // path.
    if (std::string own = variable("PAGIMO_SESSIONS"); !own.empty()) return own;
    const std::string state = variable("XDG_STATE_HOME");
    if (!state.empty() && state.front() == '/') return platform::joinPath(state, "pagimo/sessions");
    if (const std::string home = variable("HOME"); !home.empty())
        return platform::joinPath(home, ".local/state/pagimo/sessions");
    // This is the last resort, used when HOME is unset or empty as well.
    return platform::temporaryFolder() + "pagimo-sessions";
}

TSessionFolder::TSessionFolder(std::string path, platform::UniqueFd lock)
    : m_path(std::move(path)), m_lock(std::move(lock)) {}

TSessionFolder::~TSessionFolder() = default;

std::unique_ptr<TSessionFolder> TSessionFolder::Create(const std::string& root,
                                                       const platform::LocalDateTime& started) {
    makeFolders(root);
    // The folder keeps a hidden name until it is locked, so AdoptDeadSessions never meets a
    // visible session whose lock is free.
    const std::string hidden =
        platform::joinPath(root, kNewFolderPrefix + std::to_string(::getpid()) + "-" + randomSuffix());
    if (::mkdir(hidden.c_str(), 0700) != 0) platform::throwFileError("Cannot create the session folder", hidden, errno);
    const std::string lockPath = platform::joinPath(hidden, kLockName);
    // O_EXCL requires a new lock file, which it must be in a folder just made.
    platform::UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!lock || !lockHeld(lock.get())) {
        // errno is saved before remove_all, which may change it.
        const int reason = errno;
        std::error_code ignored;
        fs::remove_all(hidden, ignored);
        platform::throwFileError("Cannot lock the session folder", hidden, reason);
    }
    // The name is the start time then the process id, so names sort by start time.
    const std::string name = platform::formatDateTime("yyyymmdd-hhnnss", started) + "-" + std::to_string(::getpid());
    // rename fails with EEXIST or ENOTEMPTY when a folder of that name already holds files.
    // Suffixes -1 to -100 are then tried; any other failure, or the last attempt, removes the
    // hidden folder and throws.
    for (int attempt = 0;; ++attempt) {
        const std::string path = platform::joinPath(root, attempt == 0 ? name : name + "-" + std::to_string(attempt));
        if (::rename(hidden.c_str(), path.c_str()) == 0) {
            // Syncing the root makes the new name survive a crash. The lock descriptor moves into
            // the object, and the rename does not disturb the flock on it.
            syncFolder(root);
            return std::unique_ptr<TSessionFolder>(new TSessionFolder(path, std::move(lock)));
        }
        if ((errno != EEXIST && errno != ENOTEMPTY) || attempt == 100) {
            const int reason = errno;
            std::error_code ignored;
            fs::remove_all(hidden, ignored);
            platform::throwFileError("Cannot create the session folder", path, reason);
        }
    }
}

std::unique_ptr<TSessionFolder> TSessionFolder::TryAdopt(const std::string& path) {
    const std::string lockPath = platform::joinPath(path, kLockName);
    // O_NOFOLLOW refuses a lock file that is a symbolic link. A missing lock file means the folder
    // is not a session's, and null is returned.
    platform::UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    // A folder the user may no longer write to still holds pages to read.
    if (!lock) lock.reset(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // flock also works on a read-only descriptor; if the lock cannot be taken, a live process
    // holds it.
    if (!lock || !lockHeld(lock.get())) return nullptr;
    return std::unique_ptr<TSessionFolder>(new TSessionFolder(path, std::move(lock)));
}

std::string TSessionFolder::FilePath(const std::string& name) const { return platform::joinPath(m_path, name); }

void TSessionFolder::WriteManifest(const TManifest& manifest) {
    const std::vector<std::uint8_t> bytes = EncodeManifest(manifest);
    // The temporary file lives beside the target, so the rename stays within one folder and
    // replaces the old manifest in one step.
    const std::string temporary = FilePath(kManifestTemporaryName);
    const std::string target = FilePath(kManifestName);
    {
        // O_TRUNC discards a temporary file left by an interrupted earlier write.
        platform::UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!file) platform::throwFileError("Cannot write the page list", temporary, errno);
        writeAll(file.get(), bytes.data(), bytes.size(), temporary);
        ReachCrashPoint(TStoreCrashPoint::ManifestWrittenNotSynced, temporary);
        // The data is synced before the rename, so the manifest's name never points at unwritten
        // bytes.
        if (::fsync(file.get()) != 0) platform::throwFileError("Cannot write the page list", temporary, errno);
    }
    ReachCrashPoint(TStoreCrashPoint::ManifestSyncedNotRenamed, temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        platform::throwFileError("Cannot replace the page list", target, errno);
    ReachCrashPoint(TStoreCrashPoint::ManifestRenamed, target);
    // Syncing the folder makes the rename itself durable.
    syncFolder(m_path);
}

std::optional<TManifest> TSessionFolder::ReadManifest() const {
    const std::string path = FilePath(kManifestName);
    std::error_code error;
    // Only a missing file means there is no manifest; any other failure to read its size throws.
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) return std::nullopt;
        platform::throwFileError("Cannot read the page list", path, error.value());
    }
    // The size is checked before the buffer is allocated, so a huge file never causes a huge
    // allocation.
    if (size > kLargestManifest) throw platform::Error("The page list \"" + path + "\" is not a page list: it is too large");
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // If the file shrank after its size was read, the read comes up short and fails here.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        platform::throwFileError("Cannot read the page list", path, errno ? errno : EIO);
    try {
        return DecodeManifest(bytes.data(), bytes.size());
    } catch (const platform::Error& damaged) {
        throw platform::Error("The page list \"" + path + "\" cannot be used: " + damaged.what());
    }
}

void TSessionFolder::SyncFolder() { syncFolder(m_path); }

// unlink's result is ignored, so a file that is already gone is not an error.
void TSessionFolder::RemoveFile(const std::string& name) { ::unlink(FilePath(name).c_str()); }

std::vector<std::string> TSessionFolder::PageFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code form, a folder that cannot be read yields an empty list instead of
    // throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_path, error)) {
        const std::string name = entry.path().filename().string();
        if (name != kLockName && name != kManifestName && name != kManifestTemporaryName) names.push_back(name);
    }
    return names;
}

void TSessionFolder::Remove() {
    std::error_code error;
    fs::remove_all(m_path, error);
    if (error) platform::throwFileError("Cannot delete the session folder", m_path, error.value());
}

std::vector<std::unique_ptr<TSessionFolder>> AdoptDeadSessions(const std::string& root) {
    std::vector<fs::directory_entry> folders;
    std::error_code error;
    // Symbolic links to folders are left out, and entries whose type cannot be read are skipped. A
    // root that cannot be opened yields no entries.
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error))
        if (entry.is_directory(error) && !entry.is_symlink(error)) folders.push_back(entry);
    // Names begin with the start time.
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    std::vector<std::unique_ptr<TSessionFolder>> dead;
    for (const fs::directory_entry& entry : folders) {
        const std::string name = entry.path().filename().string();
        // A null result means a live process holds the lock or the folder has no lock file, and
        // the folder is passed over.
        std::unique_ptr<TSessionFolder> session = TSessionFolder::TryAdopt(entry.path().string());
        if (!session) continue;
        // A hidden folder with a free lock is removed only once it is a minute old. Its lock is
        // also free between Create opening the lock file and taking the flock, and that window
        // must not cost a starting process its folder.
        if (name.rfind(kNewFolderPrefix, 0) == 0) {
            // Never held a page; gone once nobody can still be making it.
            if (abandonedNewFolder(entry)) fs::remove_all(entry.path(), error);
            continue;
        }
        // Other names starting with a dot are not sessions. Their lock is let go when session is
        // destroyed at the end of this pass.
        if (name.front() == '.') continue;
        dead.push_back(std::move(session));
    }
    return dead;
}

}  // namespace pagimo::imaging
