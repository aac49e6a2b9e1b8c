#pragma once
// The window model against the scripted source manager, with a program folder of the test's
// own (PAGIMO_HOME) for Kapi.ini and the log files, and the clock fixed so names are known.

#include "app/headless_toolkit.h"
#include "app/main_window.h"
#include "platform/date_time.h"
#include "support/temp_dir.h"
#include "twain/scripted_dsm_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace pagimo::app::testing {

// 15 March 2024, 14:30:12.123.
inline constexpr platform::LocalDateTime kFixedTime{2024, 3, 15, 14, 30, 12, 123};
inline constexpr const char* kFixedLogName = "kapi_202403aa143012123.log";
inline constexpr const char* kFixedOutputStem = "20240315_143012123";
inline constexpr const char* kScannerName = "Scripted Scanner";

class ScanTest : public twain::testing::ScriptedDsmTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Kapi.ini in the program folder; no lines: no file at all.
    void writeSettings(const std::vector<std::string>& lines);
    // The window with `arguments` command-line arguments, after its start-up.
    TForm1& startWindow(int arguments);
    // Pages the scripted scanner delivers: `count` pages of width x height at `bits` per pixel.
    void scannerPages(int count, std::int32_t width, std::int32_t height, int bits);
    // The feeder holds no paper: enabling the source fails with TWCC_NOMEDIA.
    void emptyFeeder();
    // Runs what the scan thread posted until the scan under way has ended.
    void settle();
    // Pages already in the strip.
    void stripPages(int count);
    // The window started with `settings` (when given) and `pages` pages in its strip.
    TForm1& windowWithPages(int arguments, const std::vector<std::string>& settings, int pages) {
        if (!settings.empty()) writeSettings(settings);
        TForm1& form = startWindow(arguments);
        stripPages(pages);
        return form;
    }

    std::vector<std::string> logFiles() const;  // names of the kapi_*.log files
    std::vector<std::string> logLines(const std::string& name) const;
    std::string home() const { return m_home.path(); }

    pagimo::testing::TempDir m_home;
    THeadlessToolkit m_toolkit;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<platform::ScopedFixedDateTime> m_clock;
};

}  // namespace pagimo::app::testing
