#pragma once
// One Tesseract engine, owned, and how every engine of the program starts and ends: quietly and
// one at a time. Internal to the layer.

#include <memory>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace pagimo::ocr::detail {

// Scanners that say nothing of their resolution; what most office scans are.
inline constexpr int kFallbackDpi = 300;

struct EngineDeleter {
    void operator()(tesseract::TessBaseAPI* api) const;
};
using EnginePtr = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

// An engine on `languages` ("fra+eng", "osd"), or nothing when it will not start; it leaves
// out by itself the languages it finds no data for, save the first.
EnginePtr StartEngine(const std::string& languages);

// Pages are read side by side, one engine per core: the engine's own teams of threads would only
// crowd the cores, and the scan beside them. Call on the thread that uses the engine.
void UseOneThread();

}  // namespace pagimo::ocr::detail
