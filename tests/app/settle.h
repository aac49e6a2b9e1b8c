#pragma once
// The window's scan thread posts its results (the source list, pages, the end of a scan); a test
// runs them on its own thread until the window is idle again.

#include "app/headless_toolkit.h"
#include "app/main_window.h"

#include <chrono>

namespace pagimo::app::testing {

// Runs the posted tasks until the scanners are listed, no scan is under way and every page it
// delivered is cleaned; fails the test when that takes longer than `limit`.
void Settle(THeadlessToolkit& toolkit, TForm1& form, std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace pagimo::app::testing
