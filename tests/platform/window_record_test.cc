#include "platform/message_queue.h"
#include "platform/window_record.h"

#include <gtest/gtest.h>

#include <thread>

namespace pagimo::platform {
namespace {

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
        MessageQueue::forCurrentThread()->get(received);
    });
    owner.join();
    EXPECT_EQ(received.wParam, 5u);
    EXPECT_EQ(mine->pending(), 0u);
}

TEST(Window, DeadWindowsRefusePostsAndDispatch) {
    auto queue = MessageQueue::forCurrentThread();
    drain(*queue);
    PagimoWindow* handle;
    {
        Window window("gone");
        handle = window.handle();
        window.post(PAGIMO_WM_USER);
    }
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
    enableWindows(disabled);
    EXPECT_TRUE(tool.enabled());
    EXPECT_FALSE(alreadyOff.enabled());
}

}  // namespace
}  // namespace pagimo::platform
