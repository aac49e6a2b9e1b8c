#pragma once
// A fresh folder under the system temporary folder for one test, removed with its content.

#include <string>

namespace pagimo::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs a shell command line; its exit status (-1 when it could not run). Output goes to
// `output` when given.
int runCommand(const std::string& commandLine, std::string* output = nullptr);

// Whole file content; throws std::runtime_error naming the file.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace pagimo::testing
