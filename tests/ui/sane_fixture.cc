/*
 * Points the window under test at the SANE source manager built with the tests and at the
 * project's SANE configuration, through environment variables that SetUp sets and TearDown drops.
 * useTestDevice and useNoScanner swap the SANE_CONFIG_DIR setting for a folder written under the
 * test's home, so they take effect only if called before startWindow. chooseTestDevice then sets
 * the window's scan options through its widgets and its model.
 */
#include "ui/sane_fixture.h"

#include "support/sane_test_config.h"
#include "support/temp_dir.h"

#include <QComboBox>

#include <cstdlib>
#include <filesystem>

namespace pagimo::ui::testing {

std::string sourceManagerPath() {
    const char* build = std::getenv("PAGIMO_BINARY_DIR");
    // The environment variable takes precedence over the folder compiled in.
    return std::string(build != nullptr ? build : PAGIMO_TEST_BINARY_DIR) + "/libpagimo_sanedsm.so";
}

std::string projectSaneConfig() {
    const char* source = std::getenv("PAGIMO_SOURCE_DIR");
    return std::string(source != nullptr ? source : PAGIMO_TEST_SOURCE_DIR) + "/config/sane";
}

void SaneWindowTest::SetUp() {
    UiTest::SetUp();
    m_dsm = std::make_unique<platform::testing::ScopedEnvironment>("PAGIMO_TWAIN_DSM", sourceManagerPath().c_str());
    // The trailing colon keeps the machine's own configuration folder on the search path.
    const std::string config = projectSaneConfig() + ":";
    m_sane = std::make_unique<platform::testing::ScopedEnvironment>("SANE_CONFIG_DIR", config.c_str());
}

void SaneWindowTest::TearDown() {
    // The two variables are dropped after the base teardown, in the reverse order of their
    // creation.
    UiTest::TearDown();
    m_sane.reset();
    m_dsm.reset();
}

void SaneWindowTest::useTestDevice(const std::vector<std::pair<std::string, std::string>>& replacements) {
    const std::string folder = m_home.file("sane");
    pagimo::testing::writeTestDeviceConfig(folder, projectSaneConfig(), replacements);
    // The earlier guard is dropped before the new one is made, so two guards on SANE_CONFIG_DIR
    // never overlap.
    m_sane.reset();
    m_sane = std::make_unique<platform::testing::ScopedEnvironment>("SANE_CONFIG_DIR", folder.c_str());
}

void SaneWindowTest::useNoScanner() {
    const std::string folder = m_home.file("sane-none");
    std::filesystem::create_directories(folder);
    // An empty dll.conf lists no backend, so SANE finds no scanner.
    pagimo::testing::writeFile(folder + "/dll.conf", "");
    m_sane.reset();
    m_sane = std::make_unique<platform::testing::ScopedEnvironment>("SANE_CONFIG_DIR", folder.c_str());
}

void SaneWindowTest::chooseTestDevice(int resolutionItem) {
    auto* sources = window().widget<QComboBox>("Sources");
    // A failed ASSERT here returns from this helper only; the test goes on.
    ASSERT_GT(sources->count(), 0) << "no SANE test device through " << sourceManagerPath();
    ASSERT_TRUE(sources->itemText(0).contains("frontend-tester")) << sources->itemText(0).toStdString();
    emit window().widget<QComboBox>("num_taille")->activated(app::kSizeLetter);
    // Clicking only when ticked leaves both boxes unticked from any start: black and white, one
    // side.
    if (form().num_couleur.Checked()) click("num_couleur");
    if (form().num_recto.Checked()) click("num_recto");  // one side
    // The resolution is set on the model directly, by item index of ppp.
    form().ppp.SetItemIndex(resolutionItem);
}

}  // namespace pagimo::ui::testing
