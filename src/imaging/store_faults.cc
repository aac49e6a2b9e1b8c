#include "imaging/store_faults.h"

#include <atomic>

namespace pagimo::imaging {

namespace {

// Atomic because pages may be written on a worker thread while a test sets the hook.
std::atomic<TStoreCrashHook> g_crashHook{nullptr};

}  // namespace

void SetStoreCrashHook(TStoreCrashHook hook)
{
    g_crashHook.store(hook);
}

void ReachCrashPoint(TStoreCrashPoint point, const std::string& path)
{
    if (const TStoreCrashHook hook = g_crashHook.load()) hook(point, path);
}

}  // namespace pagimo::imaging
