#pragma once
// The interface texts the program ships (data/Class_lang.txt of the source tree), and the marks
// that give away a text of the other language: a window in one language must show none of the
// other's.

#include <string>
#include <vector>

namespace pagimo::testing {

// The bytes of the shipped language file; throws std::runtime_error naming a missing file.
std::string shippedLanguageFile();

// The marks of the language other than the window's found in `text`: for an English window
// French accents and words, for a French window English words. Whole words only.
std::vector<std::string> foreignMarks(const std::string& text, bool englishWindow);

}  // namespace pagimo::testing
