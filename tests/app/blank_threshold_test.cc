// seuilvide= as a settings file gives it: a decimal with a point or a comma, from 0 to 100.

#include "app/scan_settings.h"

#include <gtest/gtest.h>

namespace pagimo::app {
namespace {

TEST(BlankThreshold, ReadsPercentagesAndRefusesTheRest) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"0.05", 0.05}, {"0,05", 0.05}, {"1", 1.0}, {"0", 0.0}, {"100", 100.0},
        {"", std::nullopt}, {"-0.1", std::nullopt}, {"100.5", std::nullopt}, {"0.05%", std::nullopt},
        {" 0.05", std::nullopt}, {"abc", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseBlankThreshold(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace pagimo::app
