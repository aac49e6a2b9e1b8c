#include "ocr/engine.h"

#include <tesseract/baseapi.h>

#include <omp.h>

#include <mutex>
#include <vector>

namespace pagimo::ocr::detail {

namespace {

// The engine's own notes (a data file it could not open) would go to stderr; the exceptions
// say it for us.
constexpr const char* kQuiet = "/dev/null";

// Some of the engine's settings (debug_file among them) are globals of the library, which every
// engine's start writes: engines start and end one at a time.
std::recursive_mutex& startMutex() {
    static std::recursive_mutex mutex;  // an engine that fails to start ends under the lock
    return mutex;
}

}  // namespace

void EngineDeleter::operator()(tesseract::TessBaseAPI* api) const {
    const std::lock_guard lock(startMutex());
    api->End();
    delete api;
}

EnginePtr StartEngine(const std::string& languages) {
    const std::lock_guard lock(startMutex());
    EnginePtr api(new tesseract::TessBaseAPI);
    api->SetVariable("debug_file", kQuiet);
    const std::vector<std::string> names{"debug_file"};
    const std::vector<std::string> values{kQuiet};
    if (api->Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0)
        return nullptr;
    return api;
}

void UseOneThread() { omp_set_num_threads(1); }

}  // namespace pagimo::ocr::detail
