#include "platform/fpu_mask.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace pagimo::platform {
namespace {

// A caller that runs with a trap enabled, a flag raised and a rounding mode of its own.
class CallerEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        std::fegetenv(&m_original);
        feenableexcept(FE_DIVBYZERO);
        std::feraiseexcept(FE_INEXACT);
        std::fesetround(FE_UPWARD);
    }
    void TearDown() override { std::fesetenv(&m_original); }

private:
    std::fenv_t m_original{};
};

TEST_F(CallerEnvironment, InsideEverythingIsMaskedAndDefault) {
    TFPExceptionsDisabler disabler;
    EXPECT_EQ(fegetexcept(), 0);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    // A division by zero inside does not trap.
    volatile double zero = 0.0;
    volatile double result = 1.0 / zero;
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
    (void)result;
}

TEST_F(CallerEnvironment, AfterwardsTheCallersEnvironmentIsBack) {
    { TFPExceptionsDisabler disabler; }
    EXPECT_EQ(fegetexcept(), FE_DIVBYZERO);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_TRUE(std::fetestexcept(FE_INEXACT));
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
}

}  // namespace
}  // namespace pagimo::platform
