#pragma once
// What goes wrong in text recognition. The app shows the missing-language case to a person, so
// it speaks French or English; the others carry the library's reason.

#include "platform/error.h"

#include <string>

namespace pagimo::ocr {

// The languages text was asked of are not all installed: one of them has no data file.
class TMissingLanguage : public platform::Error {
public:
    explicit TMissingLanguage(std::string language);
    const std::string& Language() const { return m_language; }
    // The Debian package that brings the language's data, e.g. "tesseract-ocr-deu".
    std::string Package() const;
    // What to tell the user, in French or English.
    std::string Message(bool english) const;

private:
    std::string m_language;
};

// A languages setting that is not a list of language codes joined by "+".
class TBadLanguages : public platform::Error {
public:
    explicit TBadLanguages(const std::string& languages);
    std::string Message(bool english) const;

private:
    std::string m_languages;
};

// Recognition itself failed (the engine would not start, or gave up on a page).
class TRecognitionError : public platform::Error {
public:
    using platform::Error::Error;
};

}  // namespace pagimo::ocr
