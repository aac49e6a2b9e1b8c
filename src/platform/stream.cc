/*
 * Implements three streams: MemoryStream over a vector, FileStream gathering writes into a 64 KiB
 * buffer tied to a file offset, and LimitedStream passing writes on until a byte budget runs out.
 * FileStream uses only pread and pwrite at its own m_position, so the descriptor's shared offset
 * never matters. read, seek and sync flush the pending buffer first. Once a flush fails, the
 * stream stays failed and drops later writes.
 */
#include "platform/stream.h"

#include "platform/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagimo::platform {

// ---- MemoryStream ----

std::size_t MemoryStream::write(const void* data, std::size_t count) {
    // An empty write leaves the size alone even when the position lies past the end.
    if (count == 0) return 0;
    const std::size_t end = m_position + count;
    // Writing past the end zero-fills the gap: at position 10 of 4 bytes, a 2-byte write gives
    // size 12 with bytes 4..9 zero.
    if (end > m_data.size()) m_data.resize(end);
    std::memcpy(m_data.data() + m_position, data, count);
    m_position = end;
    return count;
}

std::size_t MemoryStream::read(void* data, std::size_t count) {
    // A position past the end, reachable by seek, reads nothing.
    if (m_position >= m_data.size()) return 0;
    const std::size_t n = std::min(count, m_data.size() - m_position);
    std::memcpy(data, m_data.data() + m_position, n);
    m_position += n;
    return n;
}

std::int64_t MemoryStream::seek(std::int64_t offset, SeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == SeekOrigin::Current) base = static_cast<std::int64_t>(m_position);
    if (origin == SeekOrigin::End) base = static_cast<std::int64_t>(m_data.size());
    // Only targets below 0 or beyond INT64_MAX are refused; a size of 4 and seek(6, End) gives 10.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) return -1;
    m_position = static_cast<std::size_t>(base + offset);
    return base + offset;
}

std::vector<std::uint8_t> MemoryStream::take() {
    std::vector<std::uint8_t> data = std::move(m_data);
    m_data.clear();
    m_position = 0;
    return data;
}

// ---- FileStream ----

namespace {

constexpr std::size_t kWriteBufferSize = 64 * 1024;
constexpr mode_t kNewFilePermissions = 0666;  // narrowed by the process umask

struct OpenRule {
    int flags;
    const char* action;
};

// The fallback after the switch answers enum values outside the four listed.
OpenRule openRule(FileMode mode) {
    switch (mode) {
    case FileMode::Create: return {O_RDWR | O_CREAT | O_TRUNC, "Cannot create"};
    case FileMode::CreateNew: return {O_RDWR | O_CREAT | O_EXCL, "Cannot create"};
    case FileMode::OpenRead: return {O_RDONLY, "Cannot open"};
    case FileMode::OpenReadWrite: return {O_RDWR, "Cannot open"};
    }
    return {O_RDONLY, "Cannot open"};
}

int openFile(const std::string& path, FileMode mode) {
    const OpenRule rule = openRule(mode);
    int fd;
    do {
        // The permission argument matters only with O_CREAT.
        fd = ::open(path.c_str(), rule.flags | O_CLOEXEC, kNewFilePermissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throwFileError(rule.action, path, errno);
    return fd;
}

// Devices and some file systems cannot sync; that is no loss of data.
bool syncNotSupported(int errorNumber) { return errorNumber == EINVAL || errorNumber == EROFS; }

}  // namespace

FileStream::FileStream(const std::string& path, FileMode mode) : FileStream(openFile(path, mode), path) {}

FileStream::FileStream(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {
    m_buffer.reserve(kWriteBufferSize);
}

FileStream::~FileStream() {
    // Errors here are only recorded by flushBuffer, so the destructor cannot throw.
    flushBuffer();
    if (m_fd >= 0) ::close(m_fd);
}

// Writes the pending bytes at m_bufferStart, looping over short writes. A write of 0 bytes counts
// as ENOSPC. A failure marks the stream failed and drops the buffer.
bool FileStream::flushBuffer() {
    if (m_failed) {
        m_buffer.clear();
        return false;
    }
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::pwrite(m_fd, m_buffer.data() + done, m_buffer.size() - done,
                                   static_cast<off_t>(m_bufferStart + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_failed = true;
            m_lastError = n < 0 ? errno : ENOSPC;
            m_buffer.clear();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
    return true;
}

std::size_t FileStream::write(const void* data, std::size_t count) {
    if (m_failed) return 0;
    if (count == 0) return 0;
    // Every seek away flushes first, so the buffer is always one contiguous run starting at the
    // first pending byte.
    if (m_buffer.empty()) m_bufferStart = m_position;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t left = count;
    while (left > 0) {
        const std::size_t n = std::min(left, kWriteBufferSize - m_buffer.size());
        m_buffer.insert(m_buffer.end(), bytes, bytes + n);
        bytes += n;
        left -= n;
        if (m_buffer.size() == kWriteBufferSize) {
            if (!flushBuffer()) return 0;
            // The rest of this call lands right after the bytes already placed: from position 0,
            // 70000 bytes flush 65536 at 0, and the buffer restarts at 65536.
            m_bufferStart = m_position + static_cast<std::int64_t>(count - left);
        }
    }
    m_position += static_cast<std::int64_t>(count);
    return count;
}

std::size_t FileStream::read(void* data, std::size_t count) {
    // A failed flush loses only the pending bytes: what the file already holds stays readable.
    flushBuffer();
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, bytes + done, count - done, static_cast<off_t>(m_position));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 is end of file; an error other than EINTR also ends the read short.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
        m_position += n;
    }
    return done;
}

std::int64_t FileStream::seek(std::int64_t offset, SeekOrigin origin) {
    // Asking the position neither flushes nor touches the file.
    if (origin == SeekOrigin::Current && offset == 0) return m_position;
    flushBuffer();
    std::int64_t base = m_position;
    if (origin == SeekOrigin::Begin) base = 0;
    if (origin == SeekOrigin::End) base = size();
    // size() answers -1 when fstat fails, which base < 0 turns into a refused seek.
    if (base < 0 || (offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) return -1;
    m_position = base + offset;
    return m_position;
}

std::int64_t FileStream::size() {
    struct stat status {};
    if (::fstat(m_fd, &status) != 0) return -1;
    // Pending bytes may reach beyond what fstat sees: a 100-byte file with 50 bytes pending at 80
    // gives 130.
    const std::int64_t pending = m_bufferStart + static_cast<std::int64_t>(m_buffer.size());
    return std::max<std::int64_t>(status.st_size, m_buffer.empty() ? 0 : pending);
}

int FileStream::sync() {
    flushBuffer();
    // The first recorded error wins over any later one.
    if (m_failed) return m_lastError;
    if (::fsync(m_fd) != 0 && !syncNotSupported(errno)) {
        m_failed = true;
        m_lastError = errno;
        return m_lastError;
    }
    return 0;
}

void FileStream::finish() {
    if (const int errorNumber = sync(); errorNumber != 0) throwFileError("Cannot write", m_path, errorNumber);
}

// ---- LimitedStream ----

std::size_t LimitedStream::write(const void* data, std::size_t count) {
    // A budget at or below 0 refuses everything. With a limit of 10, a 25-byte write passes 10 and
    // returns 10, and the next write returns 0.
    const std::size_t allowed = m_left <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(m_left, static_cast<std::int64_t>(count)));
    if (allowed == 0) return 0;
    const std::size_t taken = m_inner.write(data, allowed);
    // Only the bytes the inner stream took count against the budget.
    m_left -= static_cast<std::int64_t>(taken);
    return taken;
}

}  // namespace pagimo::platform
