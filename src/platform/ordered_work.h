#pragma once
// Work done on threads of its own and taken in the order it was handed over: at most `workers`
// pieces run at once, and each result reaches its taker on the caller's thread, in turn. With
// one worker, each piece runs and is taken at once, on the caller's thread.

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace pagimo::platform {

// The processor cores of the machine, at least one: how many pieces of work run at once.
inline unsigned CoreCount() { return std::max(std::thread::hardware_concurrency(), 1u); }

template <class Result>
class TOrderedWork {
public:
    using Work = std::function<Result()>;
    using Taker = std::function<void(Result)>;

    explicit TOrderedWork(unsigned workers) : m_workers(std::max(workers, 1u)) {}
    // The futures' own destructors wait for their threads; their results are dropped.
    ~TOrderedWork() = default;
    TOrderedWork(const TOrderedWork&) = delete;
    TOrderedWork& operator=(const TOrderedWork&) = delete;

    unsigned workers() const { return m_workers; }

    void submit(Work work, Taker taker) {
        if (m_workers == 1) {
            taker(work());
            return;
        }
        if (m_pending.size() >= m_workers) takeOldest();
        m_pending.push_back({std::async(std::launch::async, std::move(work)), std::move(taker)});
    }

    // A result there already, taken in its turn.
    void submitDone(Result result, Taker taker) {
        if (m_pending.empty()) {
            taker(std::move(result));
            return;
        }
        std::promise<Result> done;
        done.set_value(std::move(result));
        m_pending.push_back({done.get_future(), std::move(taker)});
    }

    // Takes every result handed over, or stops before the next one once `stop` answers true.
    void finish(const std::function<bool()>& stop = {}) {
        while (!m_pending.empty() && !(stop && stop())) takeOldest();
    }

private:
    struct TPending {
        std::future<Result> result;
        Taker taker;
    };

    void takeOldest() {
        TPending oldest = std::move(m_pending.front());
        m_pending.pop_front();
        oldest.taker(oldest.result.get());
    }

    unsigned m_workers;
    std::deque<TPending> m_pending;  // in the order the work came
};

}  // namespace pagimo::platform
