#pragma once
// The languages setting ("fra+eng"): checked before it reaches the engine, which would take a
// path or a stray option for a language.

#include <string>
#include <vector>

namespace pagimo::ocr {

inline constexpr const char* kDefaultLanguages = "fra+eng";

// The codes of `languages`, in order; throws TBadLanguages unless it is one or more codes of
// small letters and underscores joined by "+".
std::vector<std::string> SplitLanguages(const std::string& languages);

}  // namespace pagimo::ocr
