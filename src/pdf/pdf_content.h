#pragma once
// The content-stream fragments a page is drawn with. Each starts with a line feed; numbers
// are written with two decimals and "." whatever the locale.

#include "pdf/pdf_format.h"

#include <cmath>
#include <numbers>
#include <string>

namespace pagimo::pdf::content {

inline std::string SaveGraphicsState() { return "\nq"; }
inline std::string RestoreGraphicsState() { return "\nQ"; }

inline std::string Translate(double x, double y) {
    return Concat({"\n1. 0. 0. 1. ", FormatFixed(x), " ", FormatFixed(y), " cm"});
}

inline std::string Scale(double sx, double sy) {
    return Concat({"\n", FormatFixed(sx), " 0. 0. ", FormatFixed(sy), " 0. 0. cm"});
}

// Nothing for an angle of exactly 0.
inline std::string Rotate(double degrees) {
    if (degrees == 0.0) return {};
    const double r = degrees * std::numbers::pi / 180.0;
    const std::string c = FormatFixed(std::cos(r)), s = FormatFixed(std::sin(r)), minusS = FormatFixed(-std::sin(r));
    return Concat({"\n", c, " ", s, " ", minusS, " ", c, " 0 0 cm"});
}

// Selects a graphics state (alpha) of the shared resources.
inline std::string SetGraphicsState(const std::string& name) { return Concat({"\n/", name, " gs"}); }

inline std::string PaintXObject(const std::string& name) { return Concat({"\n/", name, " Do"}); }

// Text objects.
inline std::string BeginText() { return "\nBT"; }
inline std::string EndText() { return "\nET"; }
inline std::string TextRenderMode(int mode) { return Concat({"\n", FormatInteger(mode), " Tr"}); }
inline std::string SetFont(const std::string& name, double size) {
    return Concat({"\n/", name, " ", FormatFixed(size), " Tf"});
}
inline std::string TextMatrix(double a, double b, double c, double d, double e, double f) {
    return Concat({"\n", FormatFixed(a), " ", FormatFixed(b), " ", FormatFixed(c), " ", FormatFixed(d), " ",
                   FormatFixed(e), " ", FormatFixed(f), " Tm"});
}
// Tz: the glyphs' widths in percent of their natural widths.
inline std::string HorizontalScaling(double percent) { return Concat({"\n", FormatFixed(percent), " Tz"}); }
// Tj of a hexadecimal string, given its digits.
inline std::string ShowHexString(const std::string& digits) { return Concat({"\n<", digits, "> Tj"}); }

}  // namespace pagimo::pdf::content
