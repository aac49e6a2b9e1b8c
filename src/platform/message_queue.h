#pragma once
// The message queue of a thread: any thread posts, the owning thread gets (waiting) or peeks.
// A quit request is answered after the messages posted before it, once, as a PAGIMO_WM_QUIT
// message whose wParam is the exit code; get() then answers false.
//
// While get() waits it calls the queue's pump now and then, so that a toolkit can keep its
// windows painted during a nested loop (the TWAIN modal loop). Without a pump it simply waits.

#include "platform/window_record.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pagimo::platform {

enum class PeekMode { NoRemove, Remove };

class MessageQueue {
public:
    using Pump = std::function<void()>;
    static constexpr std::chrono::milliseconds kDefaultPumpInterval{10};

    // The calling thread's queue, made on first use; it lives while the thread or a window of
    // the thread holds it.
    static std::shared_ptr<MessageQueue> forCurrentThread();

    // Any thread.
    void post(const PagimoMessage& message);
    void post(PagimoWindow* window, std::uint32_t message, std::uint64_t wParam = 0, std::int64_t lParam = 0);
    void postQuit(int exitCode);

    // The next message, waiting for one; false when it is the quit message.
    bool get(PagimoMessage& message);
    // The next message without waiting; false when there is none. The quit message counts.
    bool peek(PagimoMessage& message, PeekMode mode);
    std::size_t pending() const;

    // Called repeatedly by a waiting get(), with `interval` between calls; empty: plain wait.
    void setPump(Pump pump, std::chrono::milliseconds interval = kDefaultPumpInterval);

private:
    bool takeLocked(PagimoMessage& message, PeekMode mode);

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<PagimoMessage> m_messages;
    bool m_quitPending = false;
    int m_exitCode = 0;
    Pump m_pump;
    std::chrono::milliseconds m_pumpInterval = kDefaultPumpInterval;
};

inline bool isQuitMessage(const PagimoMessage& message) { return message.message == PAGIMO_WM_QUIT; }

}  // namespace pagimo::platform
