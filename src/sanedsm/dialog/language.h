#pragma once
// The dialog speaks the application's language: French or English, chosen once per dialog.

#include <QString>

namespace pagimo::sanedsm::dialog {

inline QString inLanguage(bool french, const char* frenchText, const char* englishText) {
    return QString::fromUtf8(french ? frenchText : englishText);
}

}  // namespace pagimo::sanedsm::dialog
