#pragma once
// The folder where a running window model keeps its pages until they are saved, so that they
// survive a crash: page files and the manifest that lists them. The owning process holds a lock
// on the folder (flock on its lock file), which the system drops when the process ends however
// it ends; a folder whose lock is free at start-up belongs to a process that died.

#include "imaging/session_manifest.h"
#include "platform/unique_fd.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pagimo::imaging {

// Where session folders live: $PAGIMO_SESSIONS when set, else $XDG_STATE_HOME/pagimo/sessions,
// else ~/.local/state/pagimo/sessions.
std::string SessionsRoot();

class TSessionFolder {
public:
    // A new folder under `root` (made as needed, private to the user), locked. Throws
    // platform::Error naming the folder and the reason.
    static std::unique_ptr<TSessionFolder> Create(const std::string& root, const platform::LocalDateTime& started);

    // Takes the lock of an existing session folder; null when a live process holds it or the
    // folder is not a session's.
    static std::unique_ptr<TSessionFolder> TryAdopt(const std::string& path);

    ~TSessionFolder();  // lets the lock go; the folder stays
    TSessionFolder(const TSessionFolder&) = delete;
    TSessionFolder& operator=(const TSessionFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string FilePath(const std::string& name) const;

    // Replaces the manifest so that a crash at any moment leaves the old one or the new one:
    // temporary file, fsync, rename, fsync of the folder. Throws platform::Error.
    void WriteManifest(const TManifest& manifest);
    // The manifest, or nothing when the session never listed a page. Throws platform::Error
    // naming the file when it cannot be read or is damaged.
    std::optional<TManifest> ReadManifest() const;

    // Makes the names of files just created in the folder durable.
    void SyncFolder();
    void RemoveFile(const std::string& name);  // never throws
    // The page files in the folder (every file but the manifest and the lock).
    std::vector<std::string> PageFiles() const;

    // Deletes the folder with everything in it. Throws platform::Error.
    void Remove();

private:
    TSessionFolder(std::string path, platform::UniqueFd lock);

    std::string m_path;
    platform::UniqueFd m_lock;
};

// The session folders under `root` whose owner died, each with its lock now held, oldest
// first. A root that does not exist has none.
std::vector<std::unique_ptr<TSessionFolder>> AdoptDeadSessions(const std::string& root);

}  // namespace pagimo::imaging
