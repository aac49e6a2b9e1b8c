/*
 * Keeps one queue per thread, whose mutex-guarded deque and quit flag are shared by posting
 * threads and the owning reader. post and postQuit change state under the lock, then wake waiters
 * on m_arrived. get loops on takeLocked, either waiting plainly or alternating the pump with timed
 * waits. peek answers at once. Queued messages always come out before the quit, because takeLocked
 * looks at the deque first.
 */
#include "platform/message_queue.h"

namespace pagimo::platform {

std::shared_ptr<MessageQueue> MessageQueue::forCurrentThread() {
    thread_local std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    return queue;
}

void MessageQueue::post(const PagimoMessage& message) {
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(message);
    }
    // Notifying after the lock is released lets the woken get() take the mutex without blocking
    // again.
    m_arrived.notify_all();
}

void MessageQueue::post(PagimoWindow* window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    post(PagimoMessage{window, message, 0, wParam, lParam});
}

void MessageQueue::postQuit(int exitCode) {
    {
        std::lock_guard lock(m_mutex);
        // A quit is a flag, not a queued entry: a second postQuit before it is taken leaves one
        // quit, with the later exit code.
        m_quitPending = true;
        m_exitCode = exitCode;
    }
    m_arrived.notify_all();
}

bool MessageQueue::takeLocked(PagimoMessage& message, PeekMode mode) {
    if (!m_messages.empty()) {
        message = m_messages.front();
        if (mode == PeekMode::Remove) m_messages.pop_front();
        return true;
    }
    if (m_quitPending) {
        // Sign-extends through int64 so a negative code survives the trip: -1 becomes all ones in
        // wParam.
        message = PagimoMessage{nullptr, PAGIMO_WM_QUIT, 0, static_cast<std::uint64_t>(static_cast<std::int64_t>(m_exitCode)), 0};
        if (mode == PeekMode::Remove) m_quitPending = false;
        return true;
    }
    return false;
}

bool MessageQueue::get(PagimoMessage& message) {
    std::unique_lock lock(m_mutex);
    // Every pass through the loop tries takeLocked first, so a message posted by the pump itself
    // is picked up at once.
    while (!takeLocked(message, PeekMode::Remove)) {
        if (!m_pump) {
            m_arrived.wait(lock);
            continue;
        }
        // The pump may post or take messages itself, so it runs unlocked.
        const Pump pump = m_pump;
        // Copies are taken under the lock, so a setPump from another thread cannot change them
        // mid-call.
        const auto interval = m_pumpInterval;
        lock.unlock();
        pump();
        lock.lock();
        // Waits only if the pump left nothing behind; a timeout simply leads to the next pump
        // call.
        if (m_messages.empty() && !m_quitPending) m_arrived.wait_for(lock, interval);
    }
    // A posted message carrying PAGIMO_WM_QUIT also ends get() with false.
    return !isQuitMessage(message);
}

bool MessageQueue::peek(PagimoMessage& message, PeekMode mode) {
    std::lock_guard lock(m_mutex);
    return takeLocked(message, mode);
}

std::size_t MessageQueue::pending() const {
    std::lock_guard lock(m_mutex);
    // A pending quit counts as one message.
    return m_messages.size() + (m_quitPending ? 1 : 0);
}

void MessageQueue::setPump(Pump pump, std::chrono::milliseconds interval) {
    std::lock_guard lock(m_mutex);
    m_pump = std::move(pump);
    m_pumpInterval = interval;
}

}  // namespace pagimo::platform
