/*
 * These tests check per-thread message queues. post appends a message with wParam and lParam.
 * postQuit records a quit that is delivered only after the ordinary messages, and it is delivered
 * once: get answers false for it, while peek can leave it in place. get blocks until something
 * arrives, and another thread's post or quit wakes it. With setPump, a waiting get calls the pump
 * once per interval. forCurrentThread gives each thread its own shared queue.
 */
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pagimo::platform {
namespace {

using namespace std::chrono_literals;

TEST(MessageQueue, MessagesComeInOrderThenTheQuitOnce) {
    MessageQueue queue;
    queue.post(nullptr, 1, 10, -10);
    queue.postQuit(3);
    queue.post(nullptr, 2);
    // The pending quit counts along with the two messages.
    EXPECT_EQ(queue.pending(), 3u);
    PagimoMessage message{};
    ASSERT_TRUE(queue.get(message));
    EXPECT_EQ(message.message, 1u);
    EXPECT_EQ(message.wParam, 10u);
    EXPECT_EQ(message.lParam, -10);
    // Message 2 is answered before the quit, although the quit was posted first.
    ASSERT_TRUE(queue.get(message));
    EXPECT_EQ(message.message, 2u);
    EXPECT_FALSE(queue.get(message));
    EXPECT_TRUE(isQuitMessage(message));
    EXPECT_EQ(message.wParam, 3u);
    // After get has answered the quit, nothing is left to peek.
    EXPECT_FALSE(queue.peek(message, PeekMode::Remove));  // the quit is answered only once
}

TEST(MessageQueue, PeekWithoutRemoveLeavesTheMessage) {
    MessageQueue queue;
    PagimoMessage message{};
    EXPECT_FALSE(queue.peek(message, PeekMode::NoRemove));
    queue.post(nullptr, 5);
    ASSERT_TRUE(queue.peek(message, PeekMode::NoRemove));
    EXPECT_EQ(message.message, 5u);
    EXPECT_EQ(queue.pending(), 1u);
    ASSERT_TRUE(queue.peek(message, PeekMode::Remove));
    EXPECT_EQ(queue.pending(), 0u);
    queue.postQuit(-1);
    ASSERT_TRUE(queue.peek(message, PeekMode::NoRemove));
    EXPECT_TRUE(isQuitMessage(message));
    // wParam is unsigned; the quit code -1 comes back when it is cast to a signed type.
    EXPECT_EQ(static_cast<std::int64_t>(message.wParam), -1);
    // Peeking without removal leaves even the quit pending.
    EXPECT_EQ(queue.pending(), 1u);
}

TEST(MessageQueue, PostFromAnotherThreadWakesAWaitingGet) {
    MessageQueue queue;
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        queue.post(nullptr, PAGIMO_WM_USER, 42);
    });
    PagimoMessage message{};
    EXPECT_TRUE(queue.get(message));
    poster.join();
    EXPECT_EQ(message.message, PAGIMO_WM_USER);
    EXPECT_EQ(message.wParam, 42u);
}

TEST(MessageQueue, QuitFromAnotherThreadEndsAWaitingGet) {
    MessageQueue queue;
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        queue.postQuit(0);
    });
    PagimoMessage message{};
    // A quit from another thread ends the wait, and get answers false as it does for any quit.
    EXPECT_FALSE(queue.get(message));
    poster.join();
}

TEST(MessageQueue, WaitingGetRunsThePumpUntilAMessageComes) {
    MessageQueue queue;
    int pumped = 0;
    // The pump stands for a toolkit's event processing, which is where messages may come from.
    queue.setPump([&] {
        // The fifth call posts from inside the pump, and get must return that message without
        // calling the pump again.
        if (++pumped == 5) queue.post(nullptr, 9);
    }, 1ms);
    PagimoMessage message{};
    ASSERT_TRUE(queue.get(message));
    EXPECT_EQ(message.message, 9u);
    EXPECT_EQ(pumped, 5);
}

TEST(MessageQueue, PumpedGetStillWakesForAnotherThread) {
    MessageQueue queue;
    std::atomic<int> pumped = 0;
    queue.setPump([&] { ++pumped; }, 5ms);
    std::thread poster([&] {
        while (pumped < 2) std::this_thread::sleep_for(1ms);
        queue.post(nullptr, 11);
    });
    PagimoMessage message{};
    ASSERT_TRUE(queue.get(message));
    poster.join();
    EXPECT_EQ(message.message, 11u);
    EXPECT_GE(pumped.load(), 2);
}

TEST(MessageQueue, EachThreadHasItsOwnQueue) {
    const auto mine = MessageQueue::forCurrentThread();
    // The same thread always gets the same queue.
    EXPECT_EQ(MessageQueue::forCurrentThread(), mine);
    std::shared_ptr<MessageQueue> theirs;
    std::thread other([&] { theirs = MessageQueue::forCurrentThread(); });
    other.join();
    EXPECT_NE(theirs, mine);
}

}  // namespace
}  // namespace pagimo::platform
