#pragma once
// The process-wide settings of the TWAIN layer: the release policy of the source manager, the
// busy mark that makes every TWAIN operation non-reentrant, the diagnostic trace file, and the
// transfer tuning.

#include <cstdint>
#include <string>

namespace pagimo::twain {

struct TGlobalSettings {
    // Unload the source manager and destroy the proxy window after each operation.
    bool ReleaseManagerAfterUse = false;
    // A TWAIN operation is in progress; any other one fails at once.
    bool AcquisitionBusy = false;
    // Trace lines are appended to this file; empty = no trace.
    std::string TraceFileName;
    // Requested size of a memory-transfer buffer (the source's preferred size may be larger).
    std::uint32_t TransferBufferSize = 1048576;
    // Crop each transferred page to the area the source really sent.
    bool CropToReceivedArea = true;
};

TGlobalSettings& GlobalSettings();

}  // namespace pagimo::twain
