#pragma once
// A library loaded at run time (the source manager), unloaded when its owner goes. Loading and
// lookup answer an absent value with the loader's reason rather than throwing, because the
// TWAIN layer answers booleans.

#include <memory>
#include <string>

namespace pagimo::platform {

class SharedLibrary {
public:
    // The library at `path`, or null with the loader's message in `reason` (when given).
    static std::unique_ptr<SharedLibrary> open(const std::string& path, std::string* reason = nullptr);
    ~SharedLibrary();  // unloads
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of an exported symbol, or null with the reason.
    void* symbol(const std::string& name, std::string* reason = nullptr) const;

    // The same, typed as a function pointer: function<DSMENTRYPROC>("DSM_Entry").
    template <typename FunctionPointer>
    FunctionPointer function(const std::string& name, std::string* reason = nullptr) const {
        return reinterpret_cast<FunctionPointer>(symbol(name, reason));
    }

    const std::string& path() const { return m_path; }

private:
    SharedLibrary(void* handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}

    void* m_handle;
    std::string m_path;
};

}  // namespace pagimo::platform
