#pragma once
// Sets or clears one environment variable for one scope, then puts the old value back.

#include <cstdlib>
#include <optional>
#include <string>

namespace pagimo::platform::testing {

class ScopedEnvironment {
public:
    // A null value clears the variable.
    ScopedEnvironment(std::string name, const char* value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str())) m_old = old;
        apply(value);
    }
    ~ScopedEnvironment() { apply(m_old ? m_old->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void apply(const char* value) {
        if (value != nullptr) ::setenv(m_name.c_str(), value, 1);
        else ::unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace pagimo::platform::testing
