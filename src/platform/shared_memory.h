#pragma once
// A block of memory that another process maps too: made here as an anonymous memory file, whose
// descriptor the other process inherits and maps with `map`. Unmapped and closed by its owner.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace pagimo::platform {

class SharedMemory {
public:
    // A new zeroed block of `bytes`. Throws Error.
    static SharedMemory create(const std::string& name, std::size_t bytes);
    // The block behind an inherited descriptor, which must hold at least `bytes`; takes the
    // descriptor. Throws Error.
    static SharedMemory map(int fd, std::size_t bytes);

    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    int fd() const { return m_fd.get(); }

private:
    SharedMemory(UniqueFd fd, std::size_t bytes);
    void unmap();

    UniqueFd m_fd;
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace pagimo::platform
