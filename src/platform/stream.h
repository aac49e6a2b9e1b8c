#pragma once
// Byte streams. A write answers how many bytes it took, so a writer notices a full disk by a
// short count (and raises its abort flag) rather than by an exception in the middle of a row.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::platform {

enum class SeekOrigin { Begin, Current, End };

class Stream {
public:
    virtual ~Stream() = default;

    // Bytes taken; fewer than count means the medium refused the rest.
    virtual std::size_t write(const void* data, std::size_t count) = 0;
    // Bytes read; fewer than count only at the end of the data or on a failure.
    virtual std::size_t read(void* data, std::size_t count) = 0;
    // The new position, or -1 when the stream cannot go there.
    virtual std::int64_t seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual std::int64_t size() = 0;

    std::int64_t position() { return seek(0, SeekOrigin::Current); }
    bool writeAll(const void* data, std::size_t count) { return write(data, count) == count; }
    bool readAll(void* data, std::size_t count) { return read(data, count) == count; }
};

// Growable bytes in memory.
class MemoryStream final : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> data) : m_data(std::move(data)) {}

    std::size_t write(const void* data, std::size_t count) override;
    std::size_t read(void* data, std::size_t count) override;
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() override { return static_cast<std::int64_t>(m_data.size()); }

    const std::vector<std::uint8_t>& data() const { return m_data; }
    std::vector<std::uint8_t> take();

private:
    std::vector<std::uint8_t> m_data;
    std::size_t m_position = 0;
};

enum class FileMode {
    Create,         // new or truncated, read and write
    CreateNew,      // must not exist yet (exclusive creation), read and write
    OpenRead,       // existing, read only
    OpenReadWrite,  // existing, read and write
};

// A file with a write buffer, so writers may hand over one row at a time without a system call
// per row. A failed flush makes this and every later write answer 0; finish() reports it.
class FileStream : public Stream {
public:
    FileStream(const std::string& path, FileMode mode);  // throws Error naming the file
    // Takes ownership of an open descriptor (temporary files); `path` names it in messages.
    FileStream(int fd, std::string path);
    ~FileStream() override;                               // flushes and closes, never throws
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::size_t write(const void* data, std::size_t count) override;
    std::size_t read(void* data, std::size_t count) override;
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() override;

    // Writes out the buffer and syncs to the device; throws Error naming the file on failure.
    void finish();
    // finish() without the exception: 0, or the errno of the first failure.
    int sync();
    const std::string& path() const { return m_path; }
    bool failed() const { return m_failed; }
    int lastError() const { return m_lastError; }

private:
    bool flushBuffer();

    int m_fd = -1;
    std::string m_path;
    std::vector<std::uint8_t> m_buffer;  // pending writes, at m_bufferStart
    std::int64_t m_bufferStart = 0;
    std::int64_t m_position = 0;
    bool m_failed = false;
    int m_lastError = 0;
};

// Passes bytes to another stream until `limit` bytes were written in all, then refuses the
// rest: a disk that fills up, for tests.
class LimitedStream final : public Stream {
public:
    LimitedStream(Stream& inner, std::int64_t limit) : m_inner(inner), m_left(limit) {}

    std::size_t write(const void* data, std::size_t count) override;
    std::size_t read(void* data, std::size_t count) override { return m_inner.read(data, count); }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override { return m_inner.seek(offset, origin); }
    std::int64_t size() override { return m_inner.size(); }

private:
    Stream& m_inner;
    std::int64_t m_left;
};

}  // namespace pagimo::platform
