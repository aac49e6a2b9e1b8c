/*
 * Keeps a process-wide registry of live Window objects under one mutex and routes posts from any
 * thread through it. Each Window fills its PagimoWindow record with a magic value, a post function
 * and itself, registers on construction and unregisters on destruction. postThroughRecord finds
 * the window in the registry and hands the message to its MessageQueue outside the lock.
 * disableTopLevelWindows and enableWindows pair up by handles, so a window gone in between is
 * skipped by the lookup.
 */
#include "platform/window_record.h"

#include "platform/message_queue.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace pagimo::platform {

namespace {

// Live windows in creation order, and the active one. Posting may come from any thread, so
// the list is guarded; the rest of a window's state belongs to its own thread.
struct Registry {
    // Guards windows, active and every Window's m_queue pointer, which bindToCurrentThread may
    // swap.
    std::mutex mutex;
    std::vector<Window*> windows;
    Window* active = nullptr;
};

Registry& registry() {
    // A function-local static is built on first use, and its initialization is thread-safe.
    static Registry instance;
    return instance;
}

// The caller must hold the mutex.
Window* findLocked(const Registry& r, const PagimoWindow* handle) {
    for (Window* window : r.windows) {
        if (window->handle() == handle) return window;
    }
    return nullptr;
}

}  // namespace

Window::Window(std::string title, WindowKind kind, Window* owner)
    : m_title(std::move(title)),
      m_kind(kind),
      m_owner(owner),
      m_queue(MessageQueue::forCurrentThread()) {
    // The record is complete before the window becomes findable in the registry.
    m_record.magic = PAGIMO_WINDOW_MAGIC;
    m_record.post = &Window::postThroughRecord;
    m_record.context = this;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.windows.push_back(this);
}

Window::~Window() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.windows.erase(std::remove(r.windows.begin(), r.windows.end(), this), r.windows.end());
    if (r.active == this) r.active = nullptr;
    // Once the window has left the registry, zeroing magic and post marks the record itself as no
    // longer live.
    m_record.magic = 0;
    m_record.post = nullptr;
}

Window* Window::fromHandle(const PagimoWindow* handle) {
    if (handle == nullptr) return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return findLocked(r, handle);
}

void Window::setVisible(bool visible) {
    // The binding callbacks run only on a real change.
    if (visible == m_visible) return;
    m_visible = visible;
    if (m_binding.visibleChanged) m_binding.visibleChanged(visible);
}

void Window::setEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    if (m_binding.enabledChanged) m_binding.enabledChanged(enabled);
}

void Window::activate() {
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (r.active == this) return;
        r.active = this;
    }
    // The callback runs after the lock is released; std::mutex is not recursive, so a callback
    // that reaches the registry cannot deadlock.
    if (m_binding.activated) m_binding.activated();
}

bool Window::post(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    // Answers false when the window is no longer registered.
    return postThroughRecord(handle(), message, wParam, lParam) != 0;
}

MessageQueue& Window::queue() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return *m_queue;
}

bool Window::ownedByCurrentThread() const {
    // Queues, not thread ids: an id may come back with a new thread once the old one ended.
    const std::shared_ptr<MessageQueue> own = MessageQueue::forCurrentThread();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return m_queue == own;
}

void Window::bindToCurrentThread() {
    std::shared_ptr<MessageQueue> queue = MessageQueue::forCurrentThread();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    m_queue.swap(queue);
    // `queue` now holds the previous queue and lets it go after the lock.
}

int Window::postThroughRecord(PagimoWindow* record, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    std::shared_ptr<MessageQueue> queue;
    {
        // Looked up rather than trusted: the window may be going away on its own thread.
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        Window* window = findLocked(r, record);
        if (window == nullptr) return 0;
        // The shared_ptr copy keeps the queue alive even if the window is destroyed or rebound
        // right after the lock.
        queue = window->m_queue;
    }
    queue->post(record, message, wParam, lParam);
    return 1;
}

std::unique_ptr<Window> createProxyWindow(Window* owner) {
    return std::make_unique<Window>("Acquire Proxy", WindowKind::Popup, owner);
}

Window* activeWindow() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.active;
}

std::vector<Window*> allWindows() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.windows;
}

// Collects under the lock the windows bound to this thread's queue. It then disables them outside
// the lock, because setEnabled runs binding callbacks. Hidden and already disabled windows are
// skipped, so enableWindows restores only what this call changed.
std::vector<PagimoWindow*> disableTopLevelWindows(const Window* except) {
    std::vector<Window*> own;
    {
        const std::shared_ptr<MessageQueue> queue = MessageQueue::forCurrentThread();
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        std::copy_if(r.windows.begin(), r.windows.end(), std::back_inserter(own),
                     [&](const Window* window) { return window->m_queue == queue; });
    }
    std::vector<PagimoWindow*> disabled;
    for (Window* window : own) {
        if (window == except || !window->visible() || !window->enabled()) continue;
        window->setEnabled(false);
        disabled.push_back(window->handle());
    }
    return disabled;
}

void enableWindows(const std::vector<PagimoWindow*>& handles) {
    for (PagimoWindow* handle : handles) {
        if (Window* window = Window::fromHandle(handle)) window->setEnabled(true);
    }
}

bool dispatchMessage(const PagimoMessage& message) {
    // An unknown handle, or a window without a handler, leaves the message undispatched.
    Window* window = Window::fromHandle(message.window);
    if (window == nullptr || !window->m_handler) return false;
    // A copy, because the handler may destroy its own window.
    const auto handler = window->m_handler;
    handler(message);
    return true;
}

}  // namespace pagimo::platform
