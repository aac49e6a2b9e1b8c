/*
 * Sets up a main window for tests. SetUp points the program-home environment variable at a fresh
 * temporary folder. createWindow builds a window on the headless toolkit, runs FormCreate through
 * the window's event runner and settles pending work. TearDown undoes this in reverse order:
 * window, then variable, then the base fixture.
 */
#include "app/window_fixture.h"

#include "app/settle.h"

#include "platform/program_folder.h"

namespace pagimo::app::testing {

void WindowTest::SetUp() {
    ScriptedDsmTest::SetUp();
    m_homeVariable = std::make_unique<platform::testing::ScopedEnvironment>(platform::kProgramHomeVariable,
                                                                           m_home.path().c_str());
}

void WindowTest::TearDown() {
    // The window goes first, while the home variable and scripted sources it may use still exist.
    m_window.reset();
    m_homeVariable.reset();
    ScriptedDsmTest::TearDown();
}

void WindowTest::writeSettings(const std::string& bytes) { pagimo::testing::writeFile(homeFile(kSettingsFileName), bytes); }

void WindowTest::writeLanguageFile(const std::string& bytes) {
    pagimo::testing::writeFile(homeFile(kLanguageFileName), bytes);
}

void WindowTest::setSources(std::vector<std::string> names) { dsm().Sources = std::move(names); }

TForm1& WindowTest::createWindow(int arguments) {
    // Any previous window is destroyed before the new one is built, so two windows never exist at
    // once.
    m_window.reset();
    m_window = std::make_unique<TForm1>(m_toolkit, arguments);
    TForm1& form = *m_window;
    form.RunEvent([&form] { form.FormCreate(form); });
    Settle(m_toolkit, form);
    return form;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace pagimo::app::testing
