#include "app/scan_worker.h"

namespace pagimo::app {

TScanWorker::~TScanWorker() {
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    m_thread.join();
}

void TScanWorker::Run(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (!m_thread.joinable()) m_thread = std::jthread([this](std::stop_token stop) { work(stop); });
    }
    m_queued.notify_one();
}

bool TScanWorker::Idle() const {
    std::lock_guard lock(m_mutex);
    return m_jobs.empty() && !m_busy;
}

void TScanWorker::work(std::stop_token stop) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            if (!m_queued.wait(lock, stop, [this] { return !m_jobs.empty(); })) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        // A job reports its own failures to the window; nothing may end the thread early.
        try {
            job();
        } catch (...) {
        }
    }
}

}  // namespace pagimo::app
