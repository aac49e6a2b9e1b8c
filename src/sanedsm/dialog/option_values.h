#pragma once
// Option values as a person reads and types them: units, fixed-point words as decimals, arrays
// as comma-separated numbers. Typed arrays are held against the option's constraint here, so
// the device only ever gets values its descriptor allows.

#include <sane/sane.h>

#include <QString>

#include <optional>
#include <vector>

#include "sanedsm/option_descriptor.h"

namespace pagimo::sanedsm::dialog {

// What a person calls the option: its title, or its name when it has none.
QString optionTitle(const OptionDescriptor& d);

// " mm", " dpi"... with its leading space; empty for SANE_UNIT_NONE.
QString unitSuffix(SANE_Unit unit);

// A number as a word of an int or fixed option (fixed words rounded to the nearest); the other
// way is wordNumber.
SANE_Word valueWord(SANE_Value_Type type, double value);

// Decimals a fixed option's spin box shows: enough for its steps.
int fixedDecimals(const OptionDescriptor& d);

// One word as text: "300", "2.5" (C locale, so commas can separate an array's elements).
QString wordText(SANE_Value_Type type, SANE_Word word);
QString wordsText(SANE_Value_Type type, const std::vector<SANE_Word>& words);

// The words a person typed for an array option, or the reason they cannot be sent, in the
// dialog's language.
struct TypedWords {
    std::vector<SANE_Word> words;
    QString problem;
};
TypedWords parseWords(const OptionDescriptor& d, const QString& typed, bool french);

}  // namespace pagimo::sanedsm::dialog
