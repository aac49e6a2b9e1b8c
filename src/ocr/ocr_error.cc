/*
 * Builds the two language errors. Each constructor passes its English text to platform::Error, and
 * Message returns either that text or a French one built from the kept member. The package name
 * always comes from packageOf, in the constructor and in Package alike, so the two never disagree.
 */
#include "ocr/ocr_error.h"

#include <algorithm>

namespace pagimo::ocr {

namespace {

// Debian names the packages with hyphens where the data files have underscores (chi_sim).
std::string packageOf(std::string language) {
    // Every underscore becomes a hyphen, so chi_sim gives tesseract-ocr-chi-sim.
    std::replace(language.begin(), language.end(), '_', '-');
    return "tesseract-ocr-" + language;
}

}  // namespace

// The base is built before m_language. The message therefore still reads `language` before the
// move empties it.
TMissingLanguage::TMissingLanguage(std::string language)
    : platform::Error("No text recognition data for the language \"" + language + "\": install the package " +
                      packageOf(language)),
      m_language(std::move(language)) {}

std::string TMissingLanguage::Package() const { return packageOf(m_language); }

std::string TMissingLanguage::Message(bool english) const {
    return english ? std::string(what())
                   : "Aucune donnée de reconnaissance du texte pour la langue \"" + m_language +
                         "\" : installez le paquet " + Package();
}

TBadLanguages::TBadLanguages(const std::string& languages)
    : platform::Error("The text recognition languages \"" + languages +
                      "\" are not language codes joined by \"+\" (for example fra+eng)"),
      m_languages(languages) {}

std::string TBadLanguages::Message(bool english) const {
    return english ? std::string(what())
                   : "Les langues de reconnaissance du texte \"" + m_languages +
                         "\" ne sont pas des codes de langue joints par \"+\" (par exemple fra+eng)";
}

}  // namespace pagimo::ocr
