// The stop signals: the handler records the first one and wakes every watcher; a second signal
// of the kind caught has its default action again. The test raises SIGHUP in this process, so
// it is the only one here that installs the handlers: nothing in this layer acts on the flag.

#include "platform/stop_signal.h"
#include "platform/stop_signal_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>

namespace pagimo::platform {
namespace {

void (*handlerOf(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

TEST(StopSignalTest, TheFirstSignalWakesEveryWatcherAndTheNextOneIsTheSystems) {
    InstallStopSignals();
    ASSERT_EQ(StopSignal(), 0);
    EXPECT_NE(handlerOf(SIGTERM), SIG_DFL);
    std::promise<int> early;
    StopSignalWatcher before([&early](int signal) { early.set_value(signal); });

    ASSERT_EQ(::raise(SIGHUP), 0);
    std::future<int> told = early.get_future();
    ASSERT_EQ(told.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(told.get(), SIGHUP);
    EXPECT_EQ(StopSignal(), SIGHUP);

    // A watcher that starts afterwards learns of it at once.
    std::promise<int> late;
    StopSignalWatcher after([&late](int signal) { late.set_value(signal); });
    std::future<int> lateTold = late.get_future();
    ASSERT_EQ(lateTold.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(lateTold.get(), SIGHUP);

    EXPECT_EQ(handlerOf(SIGHUP), SIG_DFL) << "a second SIGHUP ends the process";
    EXPECT_NE(handlerOf(SIGTERM), SIG_DFL) << "the other kinds are still caught";
    EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");
    EXPECT_EQ(SignalName(SIGINT), "SIGINT");
}

}  // namespace
}  // namespace pagimo::platform
