/*
 * Removes the temporary ".part" files left by dead writers. RemoveStaleParts lists the folder and
 * filters names with IsPartName. It hands each match to removeIfStale, which opens the file,
 * checks it and takes its lock with LockPart. It unlinks the file only if the name still points at
 * the file it locked. Each failure along the way leaves the file in place.
 */
#include "platform/stale_parts.h"

#include "platform/unique_fd.h"

#include <cctype>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagimo::platform {

namespace {

constexpr std::string_view kPartSuffix = ".part";

// A device and inode pair names one file, whatever paths lead to it.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes one candidate: opened without following a link, checked as a regular file of ours,
// locked, and still the file under that name when it goes.
void removeIfStale(int folderFd, const char* name) {
    int opened;
    do {
        // O_NOFOLLOW fails on a symbolic link, and O_NONBLOCK keeps a FIFO under that name from
        // blocking the open.
        opened = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return;
    const UniqueFd fd(opened);
    struct stat held {};
    // Checks the opened descriptor rather than the name, so the type and owner tested are those of
    // the file being locked.
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) return;
    if (!LockPart(fd.get())) return;  // its writer is alive
    struct stat named {};
    // If the name was renamed or replaced between open and lock, the locked file is not the one
    // named, and nothing is removed.
    if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(held, named)) return;
    ::unlinkat(folderFd, name, 0);
}

}  // namespace

bool IsPartName(std::string_view name) {
    // "." + at least one character + "." + the digits + ".part"
    const std::size_t fixed = 2 + kPartNameDigits + kPartSuffix.size();
    if (name.size() <= fixed || name.front() != '.' || !name.ends_with(kPartSuffix)) return false;
    const std::size_t digits = name.size() - kPartSuffix.size() - kPartNameDigits;
    if (name[digits - 1] != '.') return false;
    for (std::size_t i = digits; i < digits + kPartNameDigits; ++i) {
        const char c = name[i];
        // Only digits and uppercase A to F pass; "0a1b2c" is refused.
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
    }
    return true;
}

bool LockPart(int fd) {
    int result;
    do {
        // LOCK_NB makes a held lock fail at once instead of waiting for its holder.
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void RemoveStaleParts(const std::string& folder) {
    // The listing is closed with closedir on every return.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return;
    const int folderFd = ::dirfd(listing.get());
    while (const dirent* entry = ::readdir(listing.get())) {
        // DT_UNKNOWN comes from filesystems that do not report a type; removeIfStale then checks
        // the type itself with fstat.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        if (IsPartName(entry->d_name)) removeIfStale(folderFd, entry->d_name);
    }
}

}  // namespace pagimo::platform
