#pragma once
// Things too dear to make for each use (engines), lent to one user at a time: a use borrows an
// idle one, or has a new one made, and gives it back when its loan ends, so there are never more
// than uses at once. The first is made at once, so what would stop every one of them from being
// made is told before any work begins.

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace pagimo::platform {

template <class T>
class TIdlePool {
public:
    // `make` throws when it cannot; the constructor throws what the first make threw.
    explicit TIdlePool(std::function<T()> make) : m_make(std::move(make)) {
        m_idle.push_back(m_make());
        m_made = 1;
    }

    class TLoan {
    public:
        explicit TLoan(TIdlePool& pool) : m_pool(pool), m_item(pool.borrow()) {}
        ~TLoan() { m_pool.giveBack(std::move(m_item)); }
        TLoan(const TLoan&) = delete;
        TLoan& operator=(const TLoan&) = delete;
        T& operator*() { return m_item; }
        T* operator->() { return &m_item; }

    private:
        TIdlePool& m_pool;
        T m_item;
    };

    std::size_t Made() const {
        std::lock_guard lock(m_mutex);
        return m_made;
    }

private:
    T borrow() {
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                T item = std::move(m_idle.back());
                m_idle.pop_back();
                return item;
            }
        }
        T item = m_make();  // may take seconds: outside the lock
        std::lock_guard lock(m_mutex);
        ++m_made;
        return item;
    }

    void giveBack(T item) {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(item));
    }

    const std::function<T()> m_make;
    mutable std::mutex m_mutex;
    std::vector<T> m_idle;
    std::size_t m_made = 0;
};

}  // namespace pagimo::platform
