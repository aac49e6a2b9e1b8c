/*
 * Converts between SANE option words and the text a person reads or types. Int words are plain
 * integers, while fixed words carry 16 fractional bits: they are scaled by kFixedOne on the way in
 * and printed in the C locale with trailing zeros dropped. parseWords splits a typed array at
 * commas, parses each part with parseWord and checks it with constraintProblem. It stops at the
 * first fault, so a caller gets either every word or a reason. fixedDecimals sizes a spin box from
 * the range's step and lowest value through decimalsOf.
 */
#include "sanedsm/dialog/option_values.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "sanedsm/dialog/language.h"
#include "sanedsm/option_check.h"

namespace pagimo::sanedsm::dialog {
namespace {

// The value 1.0 as a fixed word, that is 65536.
constexpr double kFixedOne = 1 << SANE_FIXED_SCALE_SHIFT;
// A fixed word is exact to 1/65536: decimals beyond that show nothing.
constexpr int kMostFixedDecimals = 5;
// Decimals shown for a fixed option that has no range steps to go by.
constexpr int kFixedDecimalsWithoutSteps = 2;
// An error message lists at most this many of a list's values.
constexpr std::size_t kListedValues = 12;

// French sets its guillemets apart from the text with spaces.
QString quoted(bool french, const QString& text) {
    return french ? QString::fromUtf8("« %1 »").arg(text) : QString("\"%1\"").arg(text);
}

std::optional<SANE_Word> parseWord(SANE_Value_Type type, const QString& text) {
    bool ok = false;
    // The C locale takes only '.' as the decimal point, which matches what wordText prints.
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double scaled = type == SANE_TYPE_FIXED ? value * kFixedOne : value;
    // An int option takes whole numbers only, so "2.5" is refused rather than rounded.
    if (type != SANE_TYPE_FIXED && value != std::floor(value))
        return std::nullopt;
    // Checked before valueWord so that text out of range is refused instead of clamped. For a
    // fixed option, 40000 scales past the word's upper end.
    if (scaled < std::numeric_limits<SANE_Word>::min() || scaled > std::numeric_limits<SANE_Word>::max())
        return std::nullopt;
    return valueWord(type, value);
}

// Why `word` is not allowed by the option's constraint, or empty.
QString constraintProblem(const OptionDescriptor& d, SANE_Word word, bool french) {
    const QString option = quoted(french, optionTitle(d));
    const QString value = wordText(d.type, word);
    // Which fault applies is decided by wordFault. Each case only puts it into words, with values
    // printed as wordText prints them.
    switch (wordFault(d, word)) {
    case WordFault::None:
        return {};
    case WordFault::OutOfRange:
        return inLanguage(french, "%1 : %2 est hors de %3 à %4", "%1: %2 is outside %3 to %4")
            .arg(option, value, wordText(d.type, d.range.min), wordText(d.type, d.range.max));
    case WordFault::OffStep:
        return inLanguage(french, "%1 : %2 n'est pas sur les pas de %3 depuis %4", "%1: %2 is not on the steps of %3 from %4")
            .arg(option, value, wordText(d.type, d.range.quant), wordText(d.type, d.range.min));
    case WordFault::NotListed: {
        QStringList allowed;
        // A long list is cut after kListedValues entries and marked with "...".
        for (std::size_t i = 0; i < std::min(d.words.size(), kListedValues); ++i)
            allowed << wordText(d.type, d.words[i]);
        if (d.words.size() > kListedValues)
            allowed << "...";
        return inLanguage(french, "%1 : %2 n'est pas parmi %3", "%1: %2 is none of %3").arg(option, value, allowed.join(", "));
    }
    }
    return {};
}

// The decimals a fixed word needs to show exactly, within its own rounding.
int decimalsOf(SANE_Word word) {
    const double value = word / kFixedOne;
    double scale = 1;
    for (int decimals = 0; decimals < kMostFixedDecimals; ++decimals, scale *= 10) {
        const double shifted = value * scale;
        // The tolerance is one word's worth at this scale. For 0.5 (word 32768), 0 decimals fails
        // because 0.5 is off by 0.5, while 1 decimal gives an exact 5, so 1 is returned.
        if (std::abs(shifted - std::round(shifted)) < scale / kFixedOne)
            return decimals;
    }
    return kMostFixedDecimals;
}

}  // namespace

QString optionTitle(const OptionDescriptor& d) { return QString::fromStdString(d.title.empty() ? d.name : d.title); }

QString unitSuffix(SANE_Unit unit) {
    switch (unit) {
    case SANE_UNIT_NONE:
        return {};
    case SANE_UNIT_PIXEL:
        return " px";
    case SANE_UNIT_BIT:
        return " bit";
    case SANE_UNIT_MM:
        return " mm";
    case SANE_UNIT_DPI:
        return " dpi";
    case SANE_UNIT_PERCENT:
        return " %";
    case SANE_UNIT_MICROSECOND:
        return QString::fromUtf8(" µs");
    }
    return {};
}

SANE_Word valueWord(SANE_Value_Type type, double value) {
    // Rounds to the nearest word and clamps to the word's range, so a huge value becomes the
    // lowest or highest word. A fixed 2.5 gives 163840.
    const double scaled = std::round(type == SANE_TYPE_FIXED ? value * kFixedOne : value);
    const double lowest = std::numeric_limits<SANE_Word>::min();
    const double highest = std::numeric_limits<SANE_Word>::max();
    return static_cast<SANE_Word>(std::clamp(scaled, lowest, highest));
}

int fixedDecimals(const OptionDescriptor& d) {
    // For example, steps of 0.25 starting from 0.1 need max(2, 1) = 2 decimals.
    if (d.constraintType != SANE_CONSTRAINT_RANGE || d.range.quant <= 0)
        return kFixedDecimalsWithoutSteps;
    // The steps start at the lowest value: both must show exactly.
    return std::max(decimalsOf(d.range.quant), decimalsOf(d.range.min));
}

QString wordText(SANE_Value_Type type, SANE_Word word) {
    if (type != SANE_TYPE_FIXED)
        return QString::number(word);
    // Prints five decimals, then strips trailing zeros and a trailing point: "2.50000" becomes
    // "2.5" and "300.00000" becomes "300".
    return QLocale::c().toString(wordNumber(type, word), 'f', kMostFixedDecimals).remove(QRegularExpression("\\.?0+$"));
}

QString wordsText(SANE_Value_Type type, const std::vector<SANE_Word>& words) {
    QStringList texts;
    for (const SANE_Word word : words)
        texts << wordText(type, word);
    return texts.join(", ");
}

TypedWords parseWords(const OptionDescriptor& d, const QString& typed, bool french) {
    TypedWords result;
    const QStringList parts = typed.split(',');
    // size is in bytes, one word per value, so a size of 12 expects three values.
    const auto expected = static_cast<qsizetype>(d.size / static_cast<SANE_Int>(sizeof(SANE_Word)));
    // Counted before any parsing: "1, 2" given for a three-value option is refused here.
    if (parts.size() != expected) {
        result.problem = inLanguage(french, "%1 attend %2 valeurs séparées par des virgules, %3 données",
                                    "%1 takes %2 values separated by commas, %3 given")
                             .arg(quoted(french, optionTitle(d)))
                             .arg(expected)
                             .arg(parts.size());
        return result;
    }
    for (const QString& part : parts) {
        const std::optional<SANE_Word> word = parseWord(d.type, part.trimmed());
        if (!word) {
            result.problem = inLanguage(french, "%1 : %2 n'est pas un nombre permis", "%1: %2 is not an allowed number")
                                 .arg(quoted(french, optionTitle(d)), quoted(french, part.trimmed()));
            // Words accepted so far are dropped, so a problem never comes back with partial words.
            result.words.clear();
            return result;
        }
        result.problem = constraintProblem(d, *word, french);
        if (!result.problem.isEmpty()) {
            result.words.clear();
            return result;
        }
        result.words.push_back(*word);
    }
    return result;
}

}  // namespace pagimo::sanedsm::dialog
