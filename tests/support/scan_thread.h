#pragma once
// Runs an acquisition the way the workstation does for live scanning: Acquire on a scan thread
// of its own, every page handed by the sink to this thread (the window thread) through a window
// of its message queue. The scan thread waits until this thread has taken each page, so that
// what this thread does on a page (a stop request) lands right after it. Header only: the
// twain and sanedsm test programs both link the TWAIN layer, the support library does not.

#include "platform/message_queue.h"
#include "platform/window_record.h"
#include "twain/acquire.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pagimo::testing {

struct ScannedPage {
    imaging::TPageBitmap Bitmap;
    imaging::TImageParams Params;
    bool OnScanThread = false;  // the sink ran on the scan thread
};

class ScanThreadRun {
public:
    static constexpr std::uint32_t kPageArrived = PAGIMO_WM_APP + 1;
    static constexpr std::uint32_t kScanEnded = PAGIMO_WM_APP + 2;

    // Runs on this thread for each page, in order; the scan thread waits meanwhile.
    using PageHandler = std::function<void(int index, const ScannedPage& page)>;

    // Runs one acquisition and pumps this thread's queue until it has ended; answers what
    // Acquire answered. Pages land in pages(), in the order the sink received them.
    bool run(twain::TStripAcquisition& acquisition, PageHandler onPage = nullptr)
    {
        m_pages.clear();
        m_taken = 0;
        acquisition.SetPageSink([this](imaging::TPageBitmap&& page, imaging::TImageParams&& params) {
            handOver(std::move(page), std::move(params));
        });
        bool result = false;
        m_windowThread = std::this_thread::get_id();
        std::thread scan([&] {
            result = acquisition.Acquire(false);
            m_window.post(kScanEnded);
        });
        pump(onPage);
        scan.join();
        return result;
    }

    const std::vector<ScannedPage>& pages() const { return m_pages; }
    // This thread's window: what is posted to it reaches this thread, scan or no scan.
    platform::Window& window() { return m_window; }
    int otherMessagesTaken() const { return m_otherMessages; }

private:
    // Scan thread.
    void handOver(imaging::TPageBitmap&& page, imaging::TImageParams&& params)
    {
        std::unique_lock lock(m_mutex);
        m_pages.push_back({std::move(page), std::move(params), std::this_thread::get_id() != m_windowThread});
        const std::size_t count = m_pages.size();
        m_window.post(kPageArrived, count);
        m_takenChanged.wait(lock, [&] { return m_taken >= count; });
    }

    // Window thread.
    void pump(const PageHandler& onPage)
    {
        const auto queue = platform::MessageQueue::forCurrentThread();
        PagimoMessage message{};
        while (queue->get(message)) {
            if (message.message == kScanEnded)
                return;
            if (message.message != kPageArrived) {
                ++m_otherMessages;
                continue;
            }
            const auto count = static_cast<std::size_t>(message.wParam);
            if (onPage) {
                // The scan thread adds no page before this one is taken.
                std::unique_lock lock(m_mutex);
                const ScannedPage& page = m_pages[count - 1];
                lock.unlock();
                onPage(static_cast<int>(count - 1), page);
            }
            std::lock_guard lock(m_mutex);
            m_taken = count;
            m_takenChanged.notify_all();
        }
    }

    platform::Window m_window{"Main"};
    std::mutex m_mutex;
    std::condition_variable m_takenChanged;
    std::vector<ScannedPage> m_pages;
    std::size_t m_taken = 0;
    std::thread::id m_windowThread;
    int m_otherMessages = 0;
};

}  // namespace pagimo::testing
