/*
 * Gives tests a temporary folder, a shell command's exit status and output, and whole-file reads
 * and writes.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace pagimo::testing {

TempDir::TempDir() {
    // mkdtemp turns the trailing XXXXXX into a unique name in place, so the pattern becomes the
    // created folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "pagimo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a test folder under " + pattern);
    m_path = pattern;
}

TempDir::~TempDir() {
    // Errors are dropped so that the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

int runCommand(const std::string& commandLine, std::string* output) {
    // Standard error is merged into the output, so `output` holds both streams.
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    const int status = pclose(pipe);
    if (output != nullptr) *output = std::move(text);
    // The output is handed over even when the command was ended by a signal and -1 is answered.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after writing, so a file that could not be opened and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace pagimo::testing
