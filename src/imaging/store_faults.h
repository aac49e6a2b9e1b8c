#pragma once
// Points in the page store's writing where a test can end the process, as a crash or a power
// cut would, to show that a session reopened afterwards lists a consistent set of pages.

#include <string>

namespace pagimo::imaging {

enum class TStoreCrashPoint {
    PageWrittenNotSynced,     // a page file's bytes written, not yet on the disk
    PageSynced,               // a page file complete on the disk, no manifest names it yet
    ManifestWrittenNotSynced, // the new manifest's bytes in its temporary file
    ManifestSyncedNotRenamed, // the new manifest on the disk under its temporary name
    ManifestRenamed,          // the new manifest in place, the folder not yet synced
};

// Null in the program; a test sets it (in a child process) to end there.
using TStoreCrashHook = void (*)(TStoreCrashPoint point, const std::string& path);
void SetStoreCrashHook(TStoreCrashHook hook);

// Calls the hook, when one is set, with the file being written.
void ReachCrashPoint(TStoreCrashPoint point, const std::string& path);

}  // namespace pagimo::imaging
