#pragma once
// The main window with our SANE source manager from the build folder and the project's SANE
// configuration (the test device), or a configuration of the test's own.

#include "platform/scoped_environment.h"
#include "ui/ui_fixture.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pagimo::ui::testing {

std::string sourceManagerPath();
// The project's SANE configuration folder.
std::string projectSaneConfig();

class SaneWindowTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // SANE sees only the test device, set up as the project sets it up but for `replacements`
    // of its test.conf (call before startWindow).
    void useTestDevice(const std::vector<std::pair<std::string, std::string>>& replacements);
    // SANE sees no scanner at all (call before startWindow).
    void useNoScanner();
    // Chooses the test device, Letter pages at `resolutionItem` of ppp, black and white.
    void chooseTestDevice(int resolutionItem);

    std::unique_ptr<platform::testing::ScopedEnvironment> m_dsm;
    std::unique_ptr<platform::testing::ScopedEnvironment> m_sane;
};

}  // namespace pagimo::ui::testing
