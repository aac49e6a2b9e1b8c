#pragma once
// The process-wide settings of the TWAIN layer: the release policy of the source manager, the
// busy mark that makes every TWAIN operation non-reentrant, the diagnostic trace file, and the
// transfer tuning.

#include <atomic>
#include <cstdint>
#include <string>

namespace pagimo::twain {

// A flag that any thread may read and set. A copy takes the current value, so the settings
// stay copyable as a whole.
class TSharedFlag {
public:
    TSharedFlag(bool value = false) : m_value(value) {}
    TSharedFlag(const TSharedFlag& other) : m_value(other.m_value.load()) {}
    TSharedFlag& operator=(const TSharedFlag& other)
    {
        m_value.store(other.m_value.load());
        return *this;
    }
    TSharedFlag& operator=(bool value)
    {
        m_value.store(value);
        return *this;
    }
    operator bool() const { return m_value.load(); }
    // Sets the flag when it is clear; answers whether this call set it.
    bool trySet()
    {
        bool expected = false;
        return m_value.compare_exchange_strong(expected, true);
    }

private:
    std::atomic<bool> m_value;
};

// Set up before any TWAIN operation starts; while one runs (on the scan thread) only
// AcquisitionBusy may be touched from another thread.
struct TGlobalSettings {
    // Unload the source manager and destroy the proxy window after each operation.
    bool ReleaseManagerAfterUse = false;
    // A TWAIN operation is in progress, on whichever thread; any other one fails at once.
    TSharedFlag AcquisitionBusy = false;
    // Trace lines are appended to this file; empty = no trace.
    std::string TraceFileName;
    // Requested size of a memory-transfer buffer (the source's preferred size may be larger).
    std::uint32_t TransferBufferSize = 1048576;
    // Crop each transferred page to the area the source really sent.
    bool CropToReceivedArea = true;
};

TGlobalSettings& GlobalSettings();

}  // namespace pagimo::twain
