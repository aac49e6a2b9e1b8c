/*
 * Swaps in FE_DFL_ENV for the object's lifetime, keeping the previous environment in m_saved.
 */
#include "platform/fpu_mask.h"

namespace pagimo::platform {

TFPExceptionsDisabler::TFPExceptionsDisabler() {
    std::fegetenv(&m_saved);
    std::fesetenv(FE_DFL_ENV);
}

TFPExceptionsDisabler::~TFPExceptionsDisabler() { std::fesetenv(&m_saved); }

}  // namespace pagimo::platform
