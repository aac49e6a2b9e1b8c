// The version reader walks the section headers of any file it is given: every byte string must
// give a version or nothing, never a read outside the file.

#include "app/file_version.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    char path[] = "/tmp/pagimo_version_fuzz_XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t got = write(descriptor, data + written, size - written);
        if (got <= 0) break;
        written += static_cast<std::size_t>(got);
    }
    close(descriptor);
    if (written == size) (void)pagimo::app::GetFileVersion(path, "%d.%d.%d.%d");
    unlink(path);
    return 0;
}
