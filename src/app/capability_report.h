#pragma once
// A line of the capability report: whether the source supports a capability, and for some
// its current value.

#include <string>

namespace pagimo::twain {
class TTwainParams;
struct TParameterCapability;
}

namespace pagimo::app {

// "Oui"/"Non" ("Yes"/"No") for the support, then two blanks and "Activé"/"Désactivé"
// ("Enabled"/"Disabled") when the line shows a current value. The labels are English in both.
std::string CapabilityReportLine(twain::TTwainParams& params, const twain::TParameterCapability& row, bool english);

}  // namespace pagimo::app
