// Every test keeps its session folders in a folder of its own, gone when the test ends: one
// test's pages are never another test's crashed session, and nothing is left in the home folder.
// Linked into every test program as an object, so that it registers itself.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class SessionSandbox : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        const char* temporary = std::getenv("TMPDIR");
        std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/pagimo-test-sessions-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) return;
        m_folder = folder;
        ::setenv("PAGIMO_SESSIONS", m_folder.c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (m_folder.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }

    std::string m_folder;
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SessionSandbox);
    return true;
}();

}  // namespace
