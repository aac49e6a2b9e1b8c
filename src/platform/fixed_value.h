#pragma once
// A process-wide value that tests may fix (the clock, the GUID), so that written files can be
// compared byte for byte. Empty in the program itself.

#include <mutex>
#include <optional>

namespace pagimo::platform {

template <typename T>
class FixedValue {
public:
    std::optional<T> get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(std::optional<T> value) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    std::optional<T> m_value;
};

}  // namespace pagimo::platform
