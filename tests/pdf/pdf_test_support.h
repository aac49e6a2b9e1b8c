#pragma once
// Helpers shared by the PDF tests: writing objects to text, counting our temporary files.

#include "pdf/pdf_objects.h"
#include "platform/stream.h"
#include "platform/temp_file.h"

#include <dirent.h>
#include <unistd.h>

#include <string>

namespace pagimo::pdf::testing {

inline std::string WrittenText(TPDFObject& object) {
    platform::MemoryStream out;
    object.Write(out);
    return std::string(out.data().begin(), out.data().end());
}

inline std::string StreamText(platform::MemoryStream& out) { return std::string(out.data().begin(), out.data().end()); }

// Entries named "~pgtemp..." in the system temporary folder.
inline int TemporaryFilesLeft() {
    int count = 0;
    if (DIR* folder = ::opendir(platform::temporaryFolder().c_str())) {
        while (const dirent* entry = ::readdir(folder))
            if (std::string(entry->d_name).rfind("~pgtemp", 0) == 0) ++count;
        ::closedir(folder);
    }
    return count;
}

// Descriptors of this process still open on one of our temporary files (unlinked at creation,
// so only the open descriptor keeps their data alive).
inline int OpenTemporaryFiles() {
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder)) {
            char target[4096] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<std::size_t>(n)).find("~pgtemp") != std::string::npos) ++count;
        }
        ::closedir(folder);
    }
    return count;
}

}  // namespace pagimo::pdf::testing
