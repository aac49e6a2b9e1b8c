#include "platform/temp_file.h"

#include "platform/error.h"
#include "platform/hex.h"
#include "platform/random.h"
#include "platform/stale_parts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagimo::platform {

namespace {

constexpr std::uint32_t kTempNumberLimit = 0x7FFFFFFF;  // numbers 0..2^31-2
constexpr int kTempNameDigits = 8;
constexpr int kMaxNameAttempts = 100;  // a folder this full of our names is a fault
constexpr mode_t kTempPermissions = 0600;
constexpr mode_t kNewFilePermissions = 0666;  // narrowed by the process umask
constexpr mode_t kPermissionBits = 07777;

int openExclusive(const std::string& path, mode_t permissions) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether the file open as `fd` is still the one named `path`: another run's clean-up may have
// taken it between its creation and its lock.
bool stillNamed(int fd, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a symbolic link leads to, through a chain of links: a save replaces that file and
// leaves the link as it was.
std::string followLinks(std::string path) {
    constexpr int kMaxLinks = 40;  // as the system's own lookup allows
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code error;
        const std::filesystem::path to = std::filesystem::read_symlink(path, error);
        if (error) return path;
        path = to.is_absolute() ? to.string() : folderOf(path) + "/" + to.string();
    }
    throwFileError("Cannot create", path, ELOOP);
}

// The temporary name's own part: "." before, "." + digits + ".part" after the target's name,
// which is cut so that the whole stays within the file system's limit for a name.
std::string temporaryStem(const std::string& target) {
    const std::string folder = folderOf(target);
    std::string name = nameOf(target);
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t longest = static_cast<std::size_t>(limit > 0 ? limit : 255);
    const std::size_t added = 2 + kPartNameDigits + std::strlen(".part");
    if (name.size() + added > longest) name.resize(longest > added ? longest - added : 0);
    return folder + "/." + name + ".";
}

// Makes the folder entry of a renamed file durable; a folder that cannot sync loses nothing.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Gives the file `from` the name `to` only while nothing has that name; an errno, 0 on success.
int claimName(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without that rename: a hard link refuses a taken name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

std::string temporaryFolder() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    std::string folder = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

int ProbeFolder(const std::string& folder) {
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::string probe =
            folder + "/.pagimo-probe-" + toHex(randomBelow(kTempNumberLimit), kTempNameDigits, HexCase::Upper);
        const int fd = openExclusive(probe, kTempPermissions);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno;
        int result = 0;
        {
            FileStream file(fd, probe);
            constexpr char kByte = 0;
            file.write(&kByte, 1);
            result = file.sync();
        }
        if (::unlink(probe.c_str()) != 0 && result == 0) result = errno;
        return result;
    }
    return EEXIST;
}

// ---- TempFile ----

TempFile::TempFile() : TempFile(createExclusive()) {}

TempFile::TempFile(Created created) : FileStream(created.fd, std::move(created.name)) {}

TempFile::Created TempFile::createExclusive() {
    const std::string folder = temporaryFolder();
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::uint32_t number = randomBelow(kTempNumberLimit);
        std::string name = folder + "~pgtemp-" + toHex(number, kTempNameDigits, HexCase::Upper) + ".tmp";
        const int fd = openExclusive(name, kTempPermissions);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) throwFileError("Cannot create a temporary file in", folder, errno);
        ::unlink(name.c_str());
        return {fd, std::move(name)};
    }
    throwFileError("Cannot create a temporary file in", folder, EEXIST);
}

// ---- AtomicOutputFile ----

AtomicOutputFile::AtomicOutputFile(const std::string& requested, CommitMode mode)
    : m_target(mode == CommitMode::Replace ? followLinks(requested) : requested), m_mode(mode) {
    const std::string& target = m_target;
    if (nameOf(target).empty()) throwFileError("Cannot create", target, target.empty() ? ENOENT : EISDIR);
    const std::string stem = temporaryStem(target);
    // What opening the target itself would refuse is refused here too, before any work.
    struct stat existing {};
    if (mode == CommitMode::NoReplace && ::lstat(target.c_str(), &existing) == 0)
        throwFileError("Cannot create", target, EEXIST);
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode)) throwFileError("Cannot create", target, EISDIR);
    if (replacing && ::access(target.c_str(), W_OK) != 0) throwFileError("Cannot create", target, errno);
    RemoveStaleParts(folderOf(target));
    for (int attempt = 0; attempt < kMaxNameAttempts && !m_stream; ++attempt) {
        const std::uint32_t number = randomBelow(1u << (4 * kPartNameDigits));
        std::string temporary = stem + toHex(number, kPartNameDigits, HexCase::Upper) + ".part";
        const int fd = openExclusive(temporary, kNewFilePermissions);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) throwFileError("Cannot create", target, errno);
        // The lock says a writer is alive; a file another run's clean-up took first is left to it.
        UniqueFd lock(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (!lock || !LockPart(lock.get()) || !stillNamed(fd, temporary)) {
            ::close(fd);
            continue;
        }
        // The replacement keeps the permissions of the file it replaces.
        if (replacing) ::fchmod(fd, existing.st_mode & kPermissionBits);
        m_temporary = std::move(temporary);
        m_stream = std::make_unique<FileStream>(fd, m_temporary);
        m_lock = std::move(lock);
    }
    if (!m_stream) throwFileError("Cannot create", target, EEXIST);
}

AtomicOutputFile::~AtomicOutputFile() { discard(); }

void AtomicOutputFile::commit() {
    if (m_done) throw Error("Cannot write \"" + m_target + "\": the file was already closed");
    const int errorNumber = m_stream->sync();
    if (errorNumber != 0) {
        discard();
        throwFileError("Cannot write", m_target, errorNumber);
    }
    m_stream.reset();
    if (m_mode == CommitMode::NoReplace) {
        if (const int claimError = claimName(m_temporary, m_target); claimError != 0) {
            discard();
            throwFileError("Cannot create", m_target, claimError);
        }
    } else if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const int renameError = errno;
        discard();
        throwFileError("Cannot replace", m_target, renameError);
    }
    m_done = true;
    m_lock.reset();
    syncFolder(folderOf(m_target));
}

void AtomicOutputFile::discard() {
    if (m_done) return;
    m_done = true;
    m_stream.reset();
    ::unlink(m_temporary.c_str());
    m_lock.reset();
}

}  // namespace pagimo::platform
