#pragma once
// Where a settings dialog leaves its requests for the source. The dialog calls from its own
// thread; each request wakes the source through the application's window, whose loop hands the
// message back to the source (DAT_EVENT) on the source's thread. Once closed, the mailbox drops
// what comes: the window it would post to may be gone.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/window_record.h"
#include "sanedsm/source_dialog.h"

namespace pagimo::sanedsm {

class DialogMailbox {
public:
    DialogMailbox(PagimoWindow* window, std::uint32_t message, std::int64_t sourceId)
        : m_window(window), m_message(message), m_sourceId(sourceId) {}

    void push(DialogRequest request) {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_requests.push_back(std::move(request));
        pagimoPostMessage(m_window, m_message, 0, m_sourceId);
    }
    std::deque<DialogRequest> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_requests, {});
    }
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_requests.clear();
    }

    // What a dialog is given: pushes into the mailbox as long as it lives.
    static DialogRequests sender(const std::shared_ptr<DialogMailbox>& mailbox) {
        return [mailbox](DialogRequest request) { mailbox->push(std::move(request)); };
    }

private:
    std::mutex m_mutex;
    PagimoWindow* m_window;
    std::uint32_t m_message;
    std::int64_t m_sourceId;
    std::deque<DialogRequest> m_requests;
    bool m_closed = false;
};

}  // namespace pagimo::sanedsm
