#include "ui/live/latency_probe.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include <unistd.h>

namespace pagimo::ui::testing {
namespace {

constexpr auto kSampleInterval = std::chrono::milliseconds(2);

std::string taskFile(pid_t thread, const char* name) {
    return "/proc/self/task/" + std::to_string(thread) + "/" + name;
}

// The thread's processor time in nanoseconds (first field of its schedstat).
qint64 runningNanoseconds(pid_t thread) {
    std::ifstream stats(taskFile(thread, "schedstat"));
    long long running = 0;
    stats >> running;
    return running;
}

// Whether the thread waits for something other than events: in the disk (state D), or asleep
// in a call other than the waits an event loop idles in.
bool blocked(pid_t thread) {
    std::ifstream statFile(taskFile(thread, "stat"));
    std::string stat;
    std::getline(statFile, stat);
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size()) return false;
    const char state = stat[name + 2];
    if (state == 'D') return true;
    if (state != 'S') return false;
    std::ifstream syscallFile(taskFile(thread, "syscall"));
    long number = -1;
    if (!(syscallFile >> number)) return false;
    switch (number) {
        case 7:    // poll
        case 23:   // select
        case 232:  // epoll_wait
        case 270:  // pselect6
        case 271:  // ppoll
        case 281:  // epoll_pwait
            return false;
        default:
            return true;
    }
}

}  // namespace

LatencyProbe::LatencyProbe(std::function<bool()> watching)
    : m_watching(std::move(watching)), m_thread(gettid()) {
    m_timer.setInterval(10);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

LatencyProbe::~LatencyProbe() { stop(); }

void LatencyProbe::start() {
    m_sinceTick.start();
    m_runningNs = runningNanoseconds(m_thread);
    m_blockedNsAtTick = m_blockedNs;
    m_sampling = true;
    m_sampler = std::thread([this] { sampleBlocked(); });
    m_timer.start();
}

void LatencyProbe::stop() {
    m_timer.stop();
    m_sampling = false;
    if (m_sampler.joinable()) m_sampler.join();
}

void LatencyProbe::sampleBlocked() {
    auto last = std::chrono::steady_clock::now();
    while (m_sampling) {
        std::this_thread::sleep_for(kSampleInterval);
        const auto now = std::chrono::steady_clock::now();
        // A sample that came late stands for no more than its interval: the sampler's own
        // waits for a processor are no wait of the window's.
        const auto stood = std::min<std::chrono::nanoseconds>(now - last, 2 * kSampleInterval);
        if (blocked(m_thread)) m_blockedNs += stood.count();
        last = now;
    }
}

void LatencyProbe::tick() {
    const qint64 gap = m_sinceTick.restart();
    const qint64 running = runningNanoseconds(m_thread);
    const qint64 blockedNs = m_blockedNs;
    if (m_watching()) {
        // Sampling may count a little more than there was; a stall is never longer than its gap.
        const qint64 stall = std::min(gap, (running - m_runningNs + blockedNs - m_blockedNsAtTick) / 1000000);
        if (stall > m_longestStall) {
            m_longestStall = stall;
            m_longestGap = gap;
        }
    }
    m_runningNs = running;
    m_blockedNsAtTick = blockedNs;
}

}  // namespace pagimo::ui::testing
