#pragma once
// Numbers in the shortest general decimal form: up to 15 significant digits, no exponent for
// ordinary magnitudes, whole values without decimals (300, -1, 99.9999564270152). The decimal
// separator is "." whatever the locale, so reports read the same on every machine.

#include <string>

namespace pagimo::app {

std::string FormatGeneral(double value);

}  // namespace pagimo::app

namespace pagimo::app {

// A whole number in decimal text (an optional sign, then digits, nothing else, within 32 bits);
// raises platform::Error quoting the text otherwise.
int StrToInt(const std::string& text);

}  // namespace pagimo::app
