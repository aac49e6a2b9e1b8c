#pragma once
// Temporary files that cannot outlive their owner: created exclusively in the system temporary
// folder as "~pgtemp-XXXXXXXX.tmp" (eight uppercase hexadecimal digits) and unlinked at once,
// so the name is free again and the data go when the stream is closed or the process ends.

#include "platform/error.h"
#include "platform/stream.h"
#include "platform/unique_fd.h"

#include <exception>
#include <memory>
#include <new>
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

// Proves that files can be made in `folder`, before work that would be lost otherwise: a hidden
// probe file created exclusively, one byte written and synced, then removed. The errno of the
// step that failed; 0 when every step succeeded.
int ProbeFolder(const std::string& folder);

// How a finished output file takes its name.
enum class CommitMode {
    Replace,    // a file of that name is replaced
    NoReplace,  // the name is claimed only while free: a taken name fails with EEXIST
};

// An output file that appears under its name only when it is complete: bytes go to a hidden
// temporary file beside the target; commit() syncs it and renames it to the target. Without
// a commit, the temporary file is removed and an existing target stays as it was. The writer
// holds an flock on its temporary file until it is renamed or removed; a new one removes the
// temporary files in its folder whose writer is gone (stale_parts.h).
class AtomicOutputFile {
public:
    // Throws FileError naming the target; with NoReplace, EEXIST when the name is taken now.
    explicit AtomicOutputFile(const std::string& target, CommitMode mode = CommitMode::Replace);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Valid until commit() or discard().
    Stream& stream() { return *m_stream; }
    const std::string& target() const { return m_target; }
    const std::string& temporaryPath() const { return m_temporary; }

    // Throws FileError naming the target and the reason; with NoReplace, EEXIST when the name
    // was taken meanwhile. The temporary file is gone either way.
    void commit();
    void discard();  // removes the temporary file; never throws

private:
    std::string m_target;
    CommitMode m_mode;
    std::string m_temporary;
    std::unique_ptr<FileStream> m_stream;
    UniqueFd m_lock;  // the same open file, holding its lock past the stream's close
    bool m_done = false;
};

// Runs one step of writing `file`: when it fails, the temporary file goes and Error says
// `failure` (which names the target) and the reason.
template <class Step>
void RunWriteStep(AtomicOutputFile& file, const std::string& failure, Step&& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        file.discard();
        throw Error(failure + ": out of memory");
    } catch (const std::exception& e) {
        file.discard();
        throw Error(failure + ": " + e.what());
    }
}

}  // namespace pagimo::platform
