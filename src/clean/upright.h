#pragma once
// The upright step's finder, backed by Tesseract's orientation detection.

#include "clean/clean_page.h"

namespace pagimo::clean {

// A finder holding its own engine, which copies of it share: one per worker. Throws what
// ocr::TOrientationFinder throws, TMissingLanguage("osd") among them, when the engine will not start.
TUprightFinder MakeUprightFinder();

}  // namespace pagimo::clean
