/*
 * Runs the toolkit's posted work in slices of up to 50 ms until the window has listed its sources
 * and is neither scanning nor cleaning. Past `limit` it records a test failure and returns.
 */
#include "app/settle.h"

#include <gtest/gtest.h>

namespace pagimo::app::testing {

void Settle(THeadlessToolkit& toolkit, TForm1& form, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!form.SourcesListed() || form.Scanning() || form.Cleaning()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the window did not settle within " << limit.count() << " s";
            return;
        }
        toolkit.RunPosted(std::chrono::milliseconds(50));
    }
}

}  // namespace pagimo::app::testing
