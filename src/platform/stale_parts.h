#pragma once
// The temporary files of AtomicOutputFile ("." + name + "." + six uppercase hexadecimal digits +
// ".part") that a writer left when it died. A writer holds an flock on its file while it writes;
// a file of that name whose lock is free has no writer any more.

#include <string>
#include <string_view>

namespace pagimo::platform {

inline constexpr int kPartNameDigits = 6;

// Whether `name` (without a folder) is one of our temporary file names.
bool IsPartName(std::string_view name);

// Removes from `folder` the regular files of ours (same owner, not links) named as ours whose
// lock it can take. Never throws: a file it cannot look at stays.
void RemoveStaleParts(const std::string& folder);

// Takes the lock that marks a temporary file as written (LOCK_EX, not waiting); false when
// another open file description holds it.
bool LockPart(int fd);

}  // namespace pagimo::platform
