#pragma once
// Source managers and drivers may come from any compiler and may trip floating-point traps the
// application enabled, so every call into them runs with the default floating-point environment
// (all six exceptions masked), and the caller's environment comes back afterwards.

#include <cfenv>

namespace pagimo::platform {

class TFPExceptionsDisabler {
public:
    TFPExceptionsDisabler();   // saves the environment, then masks every exception
    ~TFPExceptionsDisabler();  // restores the saved environment (mask, flags, rounding)
    TFPExceptionsDisabler(const TFPExceptionsDisabler&) = delete;
    TFPExceptionsDisabler& operator=(const TFPExceptionsDisabler&) = delete;

private:
    std::fenv_t m_saved{};
};

}  // namespace pagimo::platform
