/*
 * Reads the interface texts the program ships and looks through a text for marks of the language
 * other than a window's. A text is split into words made of ASCII letters and bytes of 0x80 or
 * above, so an accented UTF-8 word stays whole. Word marks match only whole words and are
 * case-sensitive, while the French accented letters are looked for anywhere in the text.
 */
#include "support/interface_language.h"

#include "support/temp_dir.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace pagimo::testing {

namespace {

// Matched as substrings of the whole text, not as words, so one accent inside any word counts.
constexpr std::array<std::string_view, 8> kFrenchLetters = {"é", "è", "ê", "à", "â", "ç", "ù", "É"};
constexpr std::array<std::string_view, 29> kFrenchWords = {
    "Numériser", "Enregistrer", "Oui",      "Non",       "Quitter",  "Taille",    "Couleur",   "Bords",
    "Plateau",   "Lettre",      "Journal",  "Capacités", "Copier",   "Coller",    "Charger",   "Pivoter",
    "Retourner", "Découper",    "Détruire", "Annuler",   "Rétablir", "Déplacer",  "Arrêter",   "Démarrer",
    "Recherche", "PPP",         "vide",     "le",        "du"};
constexpr std::array<std::string_view, 37> kEnglishWords = {
    "Scan",     "Scanner", "Scanning", "Save",    "Delete",   "Copy",     "Paste",    "Undo",     "Redo",
    "Load",     "Move",    "Size",     "Colour",  "Color",    "Rotate",   "Crop",     "Fit",      "Quit",
    "Stop",     "Start",   "Yes",      "No",      "Enabled",  "Disabled", "Logs",     "Capacity", "Searching",
    "Glass",    "Borders", "Duplex",   "DPI",     "Automatic", "the",     "and",      "or",       "blank",
    "Resolutions"};

bool letter(char c) {
    // Every byte of 0x80 or above counts as a letter, so a multibyte UTF-8 character never splits
    // a word; digits, spaces and punctuation end one, e.g. "Numériser, Oui" gives "Numériser" and
    // "Oui".
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !letter(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && letter(text[i])) ++i;
        // Skips the empty run left when the text ends with non-letters.
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

std::string shippedLanguageFile() {
    const char* source = std::getenv("PAGIMO_SOURCE_DIR");
    // Without PAGIMO_SOURCE_DIR, the root is two folders above this source file's folder as
    // recorded at compile time.
    const std::string root =
        source != nullptr ? source : std::filesystem::path(__FILE__).parent_path().string() + "/../..";
    return readFile(root + "/data/Class_lang.txt");
}

std::vector<std::string> foreignMarks(const std::string& text, bool englishWindow) {
    std::vector<std::string> found;
    const std::vector<std::string_view> words = wordsOf(text);
    // Each mark is reported at most once, in its table's order, however often it occurs.
    const auto lookFor = [&](const auto& marks) {
        for (std::string_view mark : marks)
            if (std::find(words.begin(), words.end(), mark) != words.end()) found.emplace_back(mark);
    };
    if (englishWindow) {
        for (std::string_view mark : kFrenchLetters)
            if (text.find(mark) != std::string::npos) found.emplace_back(mark);
        lookFor(kFrenchWords);
    } else {
        lookFor(kEnglishWords);
    }
    return found;
}

}  // namespace pagimo::testing
