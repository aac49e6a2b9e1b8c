/*
 * Sets up and serves the ScanTest fixture. SetUp points PAGIMO_HOME at the test's own temporary
 * folder, offers one scripted source with the standard capabilities, and fixes the clock. TearDown
 * releases the window first, then the clock and the variable, and then the base fixture. Tests
 * script the scanner's pages or an empty feeder, write Kapi.ini, start the window and wait for it
 * to settle. Afterwards they read back the kapi_ files left in the folder.
 */
#include "app/scan_fixture.h"

#include "app/settle.h"

#include "imaging/page_list.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace pagimo::app::testing {

namespace {
// Gray stripes for the scripted pages, picked by the parity of x/3 + y: row 0 has x 0-2 at 0xC0
// and x 3-5 at 0x40, and row 1 has them the other way round.
std::uint8_t stripes(std::int32_t y, std::int32_t x) {
    return static_cast<std::uint8_t>((x / 3 + y) & 1 ? 0x40 : 0xC0);
}
}  // namespace

void ScanTest::SetUp() {
    ScriptedDsmTest::SetUp();
    // Overwrites any value already set, so the program folder is the test's own.
    setenv("PAGIMO_HOME", m_home.path().c_str(), 1);
    dsm().Sources = {kScannerName};
    twain::testing::addStandardCapabilities(dsm());
    m_clock = std::make_unique<platform::ScopedFixedDateTime>(kFixedTime);
}

void ScanTest::TearDown() {
    // The window goes first, while the clock and PAGIMO_HOME are still set.
    m_form.reset();
    m_clock.reset();
    unsetenv("PAGIMO_HOME");
    ScriptedDsmTest::TearDown();
}

void ScanTest::emptyFeeder() {
    dsm().Failures.push_back({twain::DG_CONTROL, twain::DAT_USERINTERFACE, twain::MSG_ENABLEDS, twain::TWRC_FAILURE,
                              twain::TWCC_NOMEDIA});
}

void ScanTest::settle() { Settle(m_toolkit, *m_form); }

void ScanTest::writeSettings(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    pagimo::testing::writeFile(m_home.file("Kapi.ini"), text);
}

TForm1& ScanTest::startWindow(int arguments) {
    // The new window is built before this assignment destroys any earlier one.
    m_form = std::make_unique<TForm1>(m_toolkit, arguments);
    m_form->FormCreate(*m_form);
    Settle(m_toolkit, *m_form);
    return *m_form;
}

void ScanTest::scannerPages(int count, std::int32_t width, std::int32_t height, int bits) {
    for (int i = 0; i < count; ++i) dsm().Pages.push_back(twain::testing::stripPage(width, height, bits, 4, stripes));
}

void ScanTest::stripPages(int count) {
    imaging::TPageList& pages = m_form->Ii.Pages();
    for (int i = 0; i < count; ++i) {
        const int index = pages.AppendPage();
        imaging::TPageBitmap bitmap(16, 8, imaging::pf24RGB);
        bitmap.Fill(0x80);
        pages.SetPageBitmap(index, std::move(bitmap));
    }
}

std::vector<std::string> ScanTest::logFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_home.path())) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 tests only for the kapi_ prefix.
        if (name.rfind("kapi_", 0) == 0) names.push_back(name);
    }
    return names;
}

std::vector<std::string> ScanTest::logLines(const std::string& name) const {
    std::istringstream text(pagimo::testing::readFile(m_home.file(name)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

}  // namespace pagimo::app::testing
