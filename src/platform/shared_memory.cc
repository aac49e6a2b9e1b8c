/*
 * Wraps a shared mapping around a memory-file descriptor that it owns. create makes and sizes a
 * new memfd. map adopts a descriptor it was handed and checks its size. Both go through the
 * private constructor, which maps the descriptor read-write. The object is move-only: moves hand
 * over the descriptor and the mapping. unmap is the single place that releases the mapping.
 */
#include "platform/shared_memory.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/error.h"

namespace pagimo::platform {

SharedMemory SharedMemory::create(const std::string& name, std::size_t bytes) {
    // MFD_CLOEXEC makes exec close this descriptor unless the flag is cleared.
    UniqueFd fd(::memfd_create(name.c_str(), MFD_CLOEXEC));
    if (!fd)
        throw Error("memfd_create \"" + name + "\": " + systemReason(errno));
    // Extending the new file with ftruncate gives bytes that read as zero.
    if (::ftruncate(fd.get(), static_cast<off_t>(bytes)) != 0)
        throw Error("sizing shared memory \"" + name + "\": " + systemReason(errno));
    return SharedMemory(std::move(fd), bytes);
}

SharedMemory SharedMemory::map(int fd, std::size_t bytes) {
    // Taking ownership first means the descriptor is closed on each of the throws below.
    UniqueFd owned(fd);
    struct stat info {};
    if (::fstat(owned.get(), &info) != 0)
        throw Error("shared memory descriptor " + std::to_string(fd) + ": " + systemReason(errno));
    // The sign check comes before the unsigned comparison, so a negative size cannot turn into a
    // huge one.
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) < bytes)
        throw Error("shared memory descriptor " + std::to_string(fd) + ": smaller than " + std::to_string(bytes) +
                    " bytes");
    return SharedMemory(std::move(owned), bytes);
}

// If mmap fails, m_fd is already built, so its destructor runs during the throw.
SharedMemory::SharedMemory(UniqueFd fd, std::size_t bytes) : m_fd(std::move(fd)), m_size(bytes) {
    void* address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd.get(), 0);
    if (address == MAP_FAILED)
        throw Error("mapping " + std::to_string(bytes) + " bytes of shared memory: " + systemReason(errno));
    m_data = static_cast<std::uint8_t*>(address);
}

SharedMemory::~SharedMemory() { unmap(); }

// The moved-from object keeps a null pointer and zero size, so its destructor unmaps nothing.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : m_fd(std::move(other.m_fd)),
      m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        // Releases this object's own mapping before taking over the other's.
        unmap();
        m_fd = std::move(other.m_fd);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void SharedMemory::unmap() {
    // Default-constructed and moved-from objects have null data and skip munmap.
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
}

}  // namespace pagimo::platform
