#pragma once
// A main window on the headless toolkit, with its program folder in a fresh temporary folder
// (PAGIMO_HOME) and its sources from the scripted source manager.

#include "app/headless_toolkit.h"
#include "app/main_window.h"
#include "platform/scoped_environment.h"
#include "support/temp_dir.h"
#include "twain/scripted_dsm_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace pagimo::app::testing {

class WindowTest : public twain::testing::ScriptedDsmTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Files of the program folder, written byte for byte.
    void writeSettings(const std::string& bytes);
    void writeLanguageFile(const std::string& bytes);
    std::string homeFile(const std::string& name) const { return m_home.file(name); }

    // The installed sources, in the manager's order.
    void setSources(std::vector<std::string> names);

    // A new window with `arguments` command-line arguments, FormCreate run as the toolkit's
    // dispatcher runs it (an escaping error goes to the general error report).
    TForm1& createWindow(int arguments);
    TForm1& window() { return *m_window; }

    THeadlessToolkit m_toolkit;
    pagimo::testing::TempDir m_home;

private:
    std::unique_ptr<platform::testing::ScopedEnvironment> m_homeVariable;
    std::unique_ptr<TForm1> m_window;
};

// Journal lines as one text, for messages.
std::string joinLines(const std::vector<std::string>& lines);

}  // namespace pagimo::app::testing
