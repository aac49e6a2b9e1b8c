#pragma once
// How long the window's thread stops answering because of the program: while a 10 ms timer
// ticks on that thread, the longest stretch between two ticks is split into what the program
// did (the thread's processor time, and the time it sat blocked on a lock or on the disk) and
// what the machine did (the time the thread stood ready but waited for a processor, and the time
// the hypervisor took from this virtual machine, both left out of the thread's processor time by
// the kernel). Only the first counts as a stall: this shared machine's noise is not the window's.
//
// The blocked time is sampled every 2 ms by a thread of the probe's own, from the window
// thread's state in /proc: asleep in anything but the event loop's own wait, or in the disk.

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

#include <sys/types.h>

namespace pagimo::ui::testing {

class LatencyProbe {
public:
    // Measures the calling thread while `watching` says so.
    explicit LatencyProbe(std::function<bool()> watching);
    ~LatencyProbe();
    LatencyProbe(const LatencyProbe&) = delete;
    LatencyProbe& operator=(const LatencyProbe&) = delete;

    void start();
    void stop();

    // The longest stall, in milliseconds, and the longest time between ticks it was found in.
    qint64 longestStall() const { return m_longestStall; }
    qint64 longestGap() const { return m_longestGap; }

private:
    void tick();
    void sampleBlocked();

    std::function<bool()> m_watching;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    pid_t m_thread = 0;
    qint64 m_runningNs = 0;                 // the thread's processor time at the last tick
    qint64 m_blockedNsAtTick = 0;
    std::atomic<qint64> m_blockedNs{0};     // sampled by m_sampler
    std::atomic<bool> m_sampling{false};
    std::thread m_sampler;
    qint64 m_longestStall = 0;
    qint64 m_longestGap = 0;
};

}  // namespace pagimo::ui::testing
