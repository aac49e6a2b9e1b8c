#include "ocr/languages.h"

#include "ocr/ocr_error.h"

namespace pagimo::ocr {

namespace {

// Far beyond any real list; a longer setting is a mistake, not a wish.
constexpr std::size_t kMaxLanguagesLength = 200;

bool codeLetter(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

}  // namespace

std::vector<std::string> SplitLanguages(const std::string& languages) {
    if (languages.empty() || languages.size() > kMaxLanguagesLength) throw TBadLanguages(languages);
    std::vector<std::string> codes(1);
    for (const char c : languages) {
        if (c == '+') {
            if (codes.back().empty()) throw TBadLanguages(languages);
            codes.emplace_back();
        } else if (codeLetter(c)) {
            codes.back() += c;
        } else {
            throw TBadLanguages(languages);
        }
    }
    if (codes.back().empty()) throw TBadLanguages(languages);
    return codes;
}

}  // namespace pagimo::ocr
