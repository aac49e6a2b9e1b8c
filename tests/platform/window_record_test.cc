/*
 * Tests for window records: a Window maps to and from its handle, takes posted messages into the
 * queue of the thread that owns it, and dispatches to its handler only while it lives. They also
 * check that its binding reports visibility, enabled and activation changes, and that it takes
 * part in disabling and re-enabling top-level windows. Tests that read a queue drain the current
 * thread's queue first, because queues belong to threads and an earlier test on the same thread
 * may have left messages there. Ownership moves between threads through bindToCurrentThread, and
 * posts follow it.
 */
#include "platform/message_queue.h"
#include "platform/window_record.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pagimo::platform {
namespace {

// Empties the queue by peeking with removal until peek reports nothing left; each message taken is
// discarded.
void drain(MessageQueue& queue) {
    PagimoMessage ignored{};
    while (queue.peek(ignored, PeekMode::Remove)) {}
}

TEST(Window, RecordPostsIntoTheOwningThreadsQueue) {
    auto queue = MessageQueue::forCurrentThread();
    drain(*queue);
    Window window("main");
    PagimoWindow* handle = window.handle();
    EXPECT_EQ(Window::fromHandle(handle), &window);

    // The post is made on a second thread that is joined before the read, so the message can only
    // be here because it went to the window's owning thread rather than the poster's; a successful
    // post returns 1.
    std::thread source([&] { EXPECT_EQ(pagimoPostMessage(handle, PAGIMO_WM_USER + 2, 1, 2), 1); });
    source.join();
    PagimoMessage message{};
    ASSERT_TRUE(queue->get(message));
    EXPECT_EQ(message.window, handle);
    EXPECT_EQ(message.message, PAGIMO_WM_USER + 2);
}

TEST(Window, WindowMadeOnAnotherThreadGetsItsMessagesThere) {
    auto mine = MessageQueue::forCurrentThread();
    drain(*mine);
    PagimoMessage received{};
    std::thread owner([&] {
        Window window("other");
        window.post(PAGIMO_WM_USER, 5);  // posted from its own thread, read back there
        // This reads the owner thread's own queue, which is where the window's post went.
        MessageQueue::forCurrentThread()->get(received);
    });
    owner.join();
    EXPECT_EQ(received.wParam, 5u);
    // The main thread's queue stays empty, so the post did not reach the thread that started the
    // owner.
    EXPECT_EQ(mine->pending(), 0u);
}

TEST(Window, DeadWindowsRefusePostsAndDispatch) {
    auto queue = MessageQueue::forCurrentThread();
    drain(*queue);
    PagimoWindow* handle;
    {
        Window window("gone");
        handle = window.handle();
        // This message outlives the window in the queue and is the one read back below.
        window.post(PAGIMO_WM_USER);
    }
    // Once the Window is destroyed its old handle resolves to null, the same answer as for a null
    // handle.
    EXPECT_EQ(Window::fromHandle(handle), nullptr);
    EXPECT_EQ(Window::fromHandle(nullptr), nullptr);
    EXPECT_EQ(pagimoPostMessage(nullptr, PAGIMO_WM_USER, 0, 0), 0);
    PagimoMessage message{};
    ASSERT_TRUE(queue->get(message));
    EXPECT_FALSE(dispatchMessage(message));  // queued before the window went
}

TEST(Window, DispatchRunsTheWindowsHandler) {
    Window window("main");
    std::uint32_t seen = 0;
    window.setMessageHandler([&](const PagimoMessage& message) { seen = message.message; });
    // A message that names a live window's handle reaches its handler and dispatch returns true;
    // one that names no window returns false.
    EXPECT_TRUE(dispatchMessage(PagimoMessage{window.handle(), 77, 0, 0, 0}));
    EXPECT_EQ(seen, 77u);
    EXPECT_FALSE(dispatchMessage(PagimoMessage{nullptr, 78, 0, 0, 0}));
}

TEST(Window, BindingHearsOnlyChanges) {
    Window window("main");
    std::vector<std::string> heard;
    window.setBinding({[&](bool v) { heard.push_back(v ? "shown" : "hidden"); },
                       [&](bool e) { heard.push_back(e ? "enabled" : "disabled"); },
                       [&] { heard.push_back("activated"); }});
    // Trace: one "shown" for the two identical calls, nothing for enabling an already enabled
    // window, one "disabled", and one "activated" for the two activate calls.
    window.setVisible(true);
    window.setVisible(true);
    window.setEnabled(true);
    window.setEnabled(false);
    window.activate();
    window.activate();
    EXPECT_EQ(activeWindow(), &window);
    EXPECT_EQ(heard, (std::vector<std::string>{"shown", "disabled", "activated"}));
}

TEST(Window, ActiveWindowIsForgottenWhenItGoes) {
    {
        Window window("dialog");
        window.activate();
        EXPECT_EQ(activeWindow(), &window);
    }
    // Destroying the active window leaves no active window behind.
    EXPECT_EQ(activeWindow(), nullptr);
}

TEST(Window, ProxyIsAHiddenPopupOwnedByItsParent) {
    Window main("main");
    auto proxy = createProxyWindow(&main);
    EXPECT_EQ(proxy->title(), "Acquire Proxy");
    EXPECT_EQ(proxy->kind(), WindowKind::Popup);
    EXPECT_EQ(proxy->owner(), &main);
    EXPECT_FALSE(proxy->visible());
    EXPECT_EQ(createProxyWindow(nullptr)->owner(), nullptr);
}

TEST(Window, DisablingSparesOneAndReenablesExactlyThoseItDisabled) {
    Window main("main");
    Window tool("tool");
    Window alreadyOff("off");
    Window hidden("hidden");
    for (Window* w : {&main, &tool, &alreadyOff}) w->setVisible(true);
    alreadyOff.setEnabled(false);

    // Only tool comes back: main is the spared window, alreadyOff was already disabled and hidden
    // was never shown.
    auto disabled = disableTopLevelWindows(&main);
    EXPECT_EQ(disabled, std::vector<PagimoWindow*>{tool.handle()});
    EXPECT_TRUE(main.enabled());
    EXPECT_FALSE(tool.enabled());
    EXPECT_TRUE(hidden.enabled());

    {
        // A window that goes while disabled is skipped when re-enabling.
        auto transient = std::make_unique<Window>("transient");
        transient->setVisible(true);
        auto more = disableTopLevelWindows(&main);
        EXPECT_EQ(more, std::vector<PagimoWindow*>{transient->handle()});
        transient.reset();
        enableWindows(more);
    }
    // Re-enabling restores tool but leaves alreadyOff disabled, because it was never in the
    // returned list.
    enableWindows(disabled);
    EXPECT_TRUE(tool.enabled());
    EXPECT_FALSE(alreadyOff.enabled());
}

TEST(Window, BindingToAnotherThreadMovesItsMessagesThere) {
    auto mine = MessageQueue::forCurrentThread();
    drain(*mine);
    Window window("proxy");
    EXPECT_TRUE(window.ownedByCurrentThread());
    PagimoMessage received{};
    bool ownedThere = false;
    std::thread scan([&] {
        window.bindToCurrentThread();
        ownedThere = window.ownedByCurrentThread();
        EXPECT_EQ(pagimoPostMessage(window.handle(), PAGIMO_WM_USER + 3, 0, 0), 1);
        MessageQueue::forCurrentThread()->get(received);
    });
    scan.join();
    EXPECT_TRUE(ownedThere);
    EXPECT_FALSE(window.ownedByCurrentThread());
    EXPECT_EQ(received.message, PAGIMO_WM_USER + 3);
    EXPECT_EQ(mine->pending(), 0u);
    // A new thread is not the old owner, even if it gets the ended thread's id.
    std::thread next([&] { EXPECT_FALSE(window.ownedByCurrentThread()); });
    next.join();
    // Binding back to this thread makes posts land here again; the final drain leaves the queue
    // empty for later tests.
    window.bindToCurrentThread();
    window.post(PAGIMO_WM_USER + 4);
    EXPECT_EQ(mine->pending(), 1u);
    drain(*mine);
}

TEST(Window, DisablingLeavesTheWindowsOfOtherThreadsAlone) {
    Window main("main");  // this thread's: its binding calls a toolkit of this thread
    main.setVisible(true);
    int mainChanges = 0;
    main.setBinding({nullptr, [&](bool) { ++mainChanges; }, nullptr});
    std::vector<PagimoWindow*> disabled;
    std::thread scan([&] {
        Window scanOwn("scan");
        scanOwn.setVisible(true);
        // Called on the scan thread with no window to spare, it disables only that thread's
        // visible window. main, which is owned here, stays enabled and its enabled callback never
        // runs.
        disabled = disableTopLevelWindows(nullptr);
        EXPECT_FALSE(scanOwn.enabled());
        enableWindows(disabled);
    });
    scan.join();
    EXPECT_EQ(disabled.size(), 1u);
    EXPECT_EQ(mainChanges, 0);
    EXPECT_TRUE(main.enabled());
}

}  // namespace
}  // namespace pagimo::platform
