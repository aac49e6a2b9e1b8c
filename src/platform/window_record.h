#pragma once
/* Window records: what a window handle points to when the application hands it to the source
 * manager (MSG_OPENDSM) and to a source (TW_USERINTERFACE.hParent). A source, built apart as a
 * shared library, posts its notifications to the window through the C function pointer the
 * record carries; the message lands in the queue of the thread that owns the window. The C
 * part is all a source needs; the C++ part below is the application's side. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PAGIMO_WINDOW_MAGIC 0x5057494Eu /* "PWIN" */

/* Message numbers with the values of the Windows messages they stand for. */
#define PAGIMO_WM_NULL 0x0000u
#define PAGIMO_WM_QUIT 0x0012u
#define PAGIMO_WM_USER 0x0400u /* first number free for a window's own messages */
#define PAGIMO_WM_APP 0x8000u  /* first number free for the application's own messages */

typedef struct PagimoWindow PagimoWindow;

/* Queues a message for the window; answers non-zero when it was queued. Callable from any
 * thread. */
typedef int (*PagimoPostFn)(PagimoWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);

struct PagimoWindow {
    uint32_t magic; /* PAGIMO_WINDOW_MAGIC while the window lives */
    uint32_t reserved;
    PagimoPostFn post;
    void* context; /* the owner's own */
};

/* One queued message; TW_EVENT.pEvent points to one of these. */
typedef struct PagimoMessage {
    PagimoWindow* window; /* null for a message to the thread itself */
    uint32_t message;
    uint32_t reserved;
    uint64_t wParam;
    int64_t lParam;
} PagimoMessage;

/* PostMessage: answers 0 for a null or dead window. */
static inline int pagimoPostMessage(PagimoWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (window == 0 || window->magic != PAGIMO_WINDOW_MAGIC || window->post == 0) return 0;
    return window->post(window, message, wParam, lParam);
}

#ifdef __cplusplus
}  /* extern "C" */

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pagimo::platform {

class MessageQueue;

// How a toolkit follows a record's state; each callback runs only when the state changes.
struct WindowBinding {
    std::function<void(bool visible)> visibleChanged;
    std::function<void(bool enabled)> enabledChanged;
    std::function<void()> activated;
};

enum class WindowKind { TopLevel, Popup };

// A window of the application. It belongs to the thread that creates it (or that last bound it
// to itself): messages posted to it, from any thread, go to that thread's queue. Visible and
// enabled state are plain values here; a toolkit window bound to the record mirrors them.
// State changes happen on the owning thread; posting and binding are thread-safe.
class Window {
public:
    explicit Window(std::string title, WindowKind kind = WindowKind::TopLevel, Window* owner = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The handle handed to the source manager and sources.
    PagimoWindow* handle() { return &m_record; }
    // The live window behind a handle, or null (IsWindow).
    static Window* fromHandle(const PagimoWindow* handle);

    const std::string& title() const { return m_title; }
    WindowKind kind() const { return m_kind; }
    Window* owner() const { return m_owner; }

    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Makes this the active window (SetActiveWindow).
    void activate();

    void setBinding(WindowBinding binding) { m_binding = std::move(binding); }
    // What dispatching a message to this window runs (the window procedure).
    void setMessageHandler(std::function<void(const PagimoMessage&)> handler) { m_handler = std::move(handler); }

    // Queues a message for this window in its thread's queue; any thread.
    bool post(std::uint32_t message, std::uint64_t wParam = 0, std::int64_t lParam = 0);
    MessageQueue& queue();

    bool ownedByCurrentThread() const;
    // Makes the calling thread the owner: messages posted from now on go to its queue. Those
    // already queued stay with the previous owner.
    void bindToCurrentThread();

private:
    friend bool dispatchMessage(const PagimoMessage& message);
    friend std::vector<PagimoWindow*> disableTopLevelWindows(const Window* except);
    static int postThroughRecord(PagimoWindow* record, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

    PagimoWindow m_record{};
    std::string m_title;
    WindowKind m_kind;
    Window* m_owner;
    bool m_visible = false;
    bool m_enabled = true;
    WindowBinding m_binding;
    std::function<void(const PagimoMessage&)> m_handler;
    // The owning thread's queue; guarded by the window registry's lock.
    std::shared_ptr<MessageQueue> m_queue;
};

// The hidden window handed to the source manager: a popup named "Acquire Proxy", not visible.
std::unique_ptr<Window> createProxyWindow(Window* owner);

// The active window (GetActiveWindow), or null.
Window* activeWindow();

// Every live window in creation order.
std::vector<Window*> allWindows();

// Disables every visible, enabled window of the calling thread except `except` and answers the
// handles it disabled, so that exactly those are enabled again later. Windows of other threads
// are left alone: their toolkit bindings must only run on their own thread.
std::vector<PagimoWindow*> disableTopLevelWindows(const Window* except);
// Enables those of the handles whose windows still live.
void enableWindows(const std::vector<PagimoWindow*>& handles);

// Runs the target window's message handler (DispatchMessage); thread messages, messages for
// dead windows and windows without a handler are dropped. Answers whether a handler ran.
bool dispatchMessage(const PagimoMessage& message);

}  // namespace pagimo::platform
#endif
