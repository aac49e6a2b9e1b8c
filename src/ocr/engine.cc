#include "ocr/engine.h"

#include <tesseract/baseapi.h>

#include <omp.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace pagimo::ocr::detail {

namespace {

// The engine's own notes (a data file it could not open) would go to stderr; the exceptions
// say it for us.
constexpr const char* kQuiet = "/dev/null";

// Some of the engine's settings (debug_file among them) are globals of the library, which every
// engine's start writes and every engine at work reads: an engine starts or ends only while no
// other starts, ends or works. Starts go first, so one is not kept waiting by engines that go
// from page to page.
class TEngineGate {
public:
    void beginWork() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_changing && m_waitingChanges == 0; });
        ++m_working;
    }
    void endWork() {
        {
            std::lock_guard lock(m_mutex);
            --m_working;
        }
        m_changed.notify_all();
    }
    void beginChange() {
        std::unique_lock lock(m_mutex);
        ++m_waitingChanges;
        m_changed.wait(lock, [this] { return !m_changing && m_working == 0; });
        --m_waitingChanges;
        m_changing = true;
    }
    void endChange() {
        {
            std::lock_guard lock(m_mutex);
            m_changing = false;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_working = 0;
    int m_waitingChanges = 0;
    bool m_changing = false;
};

TEngineGate& gate() {
    static TEngineGate gate;
    return gate;
}

struct TChange {
    TChange() { gate().beginChange(); }
    ~TChange() { gate().endChange(); }
    TChange(const TChange&) = delete;
    TChange& operator=(const TChange&) = delete;
};

void endEngine(tesseract::TessBaseAPI* api) {
    api->End();
    delete api;
}

}  // namespace

void EngineDeleter::operator()(tesseract::TessBaseAPI* api) const {
    const TChange change;
    endEngine(api);
}

EnginePtr StartEngine(const std::string& languages) {
    const TChange change;
    auto* api = new tesseract::TessBaseAPI;
    api->SetVariable("debug_file", kQuiet);
    const std::vector<std::string> names{"debug_file"};
    const std::vector<std::string> values{kQuiet};
    if (api->Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0) {
        endEngine(api);
        return nullptr;
    }
    return EnginePtr(api);
}

TEngineWork::TEngineWork() { gate().beginWork(); }
TEngineWork::~TEngineWork() { gate().endWork(); }

void UseOneThread() { omp_set_num_threads(1); }

}  // namespace pagimo::ocr::detail
