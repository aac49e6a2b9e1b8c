#include "app/scan_worker.h"

#include <sys/resource.h>
#include <unistd.h>

namespace pagimo::app {

namespace {

// Below the window's thread: on a machine with few cores a scan's copying must not keep the
// window from painting. The threads the scan starts (the driver's readers) inherit it.
constexpr int kScanThreadNice = 5;

}  // namespace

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
    // Linux gives each thread a nice value of its own; failing to set it changes nothing else.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kScanThreadNice);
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
