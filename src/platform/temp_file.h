#pragma once
// Temporary files that cannot outlive their owner: created exclusively in the system temporary
// folder as "~pgtemp-XXXXXXXX.tmp" (eight uppercase hexadecimal digits) and unlinked at once,
// so the name is free again and the data go when the stream is closed or the process ends.

#include "platform/stream.h"

#include <memory>
#include <string>

namespace pagimo::platform {

class TempFile final : public FileStream {
public:
    TempFile();  // throws Error naming the folder and the reason

    // The name the file had while it was being created (it no longer exists).
    const std::string& name() const { return path(); }

private:
    struct Created {
        int fd;
        std::string name;
    };
    static Created createExclusive();
    explicit TempFile(Created created);
};

// The system temporary folder ($TMPDIR, else /tmp), ending with "/".
std::string temporaryFolder();

// An output file that appears under its name only when it is complete: bytes go to a hidden
// temporary file beside the target; commit() syncs it and renames it over the target. Without
// a commit, the temporary file is removed and an existing target stays as it was.
class AtomicOutputFile {
public:
    explicit AtomicOutputFile(const std::string& target);  // throws Error naming the target
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Valid until commit() or discard().
    Stream& stream() { return *m_stream; }
    const std::string& target() const { return m_target; }
    const std::string& temporaryPath() const { return m_temporary; }

    void commit();   // throws Error naming the target and the reason
    void discard();  // removes the temporary file; never throws

private:
    std::string m_target;
    std::string m_temporary;
    std::unique_ptr<FileStream> m_stream;
    bool m_done = false;
};

}  // namespace pagimo::platform
