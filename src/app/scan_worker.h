#pragma once
// The thread the window's TWAIN work runs on: finding the scanners and scanning. Jobs run one
// after another, so the window's thread never waits on a scanner and only one acquisition runs
// at a time. Results go back to the window through the toolkit's Post.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pagimo::app {

class TScanWorker {
public:
    TScanWorker() = default;
    // Lets the job under way finish (a scan is asked to stop first by its owner), drops the
    // queued ones and joins the thread.
    ~TScanWorker();
    TScanWorker(const TScanWorker&) = delete;
    TScanWorker& operator=(const TScanWorker&) = delete;

    // Queues a job; the thread starts with the first one.
    void Run(std::function<void()> job);
    // No job queued or under way.
    bool Idle() const;

private:
    void work(std::stop_token stop);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_queued;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    std::jthread m_thread;  // last: joined before the queue goes
};

}  // namespace pagimo::app
