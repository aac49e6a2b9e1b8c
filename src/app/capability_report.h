#pragma once
// The capability report's table: which capability each line asks about and which current
// value it shows.

#include "twain/twain_types.h"

#include <array>
#include <string>

namespace pagimo::twain {
class TTwainParams;
}

namespace pagimo::app {

// The current value a report line shows after its "yes/no", if any.
enum class TReportedValue { None, AutoFeed, AutoScan, DuplexEnabled, AutomaticBorderDetection, AutomaticRotate };

struct TCapabilityLine {
    const char* Label;
    twain::TW_UINT16 Capability;
    TReportedValue Value;
};

extern const std::array<TCapabilityLine, 12> kCapabilityLines;

// "Oui"/"Non" ("Yes"/"No") for the support, then two blanks and "Activé"/"Désactivé"
// ("Enabled"/"Disabled") when the line shows a current value. The labels are English in both.
std::string CapabilityReportLine(twain::TTwainParams& params, const TCapabilityLine& line, bool english);

}  // namespace pagimo::app
