#pragma once
// The fuzz input written to a temporary file, for readers that take a path; the file goes with
// the object.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

class FuzzInputFile {
public:
    // `name` tells the fuzz targets' files apart in /tmp.
    FuzzInputFile(const std::uint8_t* data, std::size_t size, const std::string& name)
    {
        std::string path = "/tmp/pagimo_" + name + "_fuzz_XXXXXX";
        const int descriptor = mkstemp(path.data());
        if (descriptor < 0) return;
        m_path = path;
        std::size_t written = 0;
        while (written < size) {
            const ssize_t got = write(descriptor, data + written, size - written);
            if (got <= 0) break;
            written += static_cast<std::size_t>(got);
        }
        close(descriptor);
        m_complete = written == size;
    }
    ~FuzzInputFile()
    {
        if (!m_path.empty()) unlink(m_path.c_str());
    }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // False when the file could not be made or written whole: the input is then skipped.
    bool complete() const { return m_complete; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    bool m_complete = false;
};
