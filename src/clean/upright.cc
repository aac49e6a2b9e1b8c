#include "clean/upright.h"

#include "ocr/orientation.h"

#include <memory>

namespace pagimo::clean {

TUprightFinder MakeUprightFinder() {
    // std::function needs copies; they all reach the one engine.
    auto finder = std::make_shared<ocr::TOrientationFinder>();
    return [finder](const imaging::TPageBitmap& page, int dpi) { return finder->ClockwiseTurns(page, dpi); };
}

}  // namespace pagimo::clean
