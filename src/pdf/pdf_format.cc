#include "pdf/pdf_format.h"

#include "platform/error.h"
#include "platform/stream.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace pagimo::pdf {

namespace {

constexpr int kDecimals = 2;
// Enough for any double in fixed notation with two decimals.
constexpr std::size_t kFixedBufferSize = 400;
// Beyond this a double has no fraction and still fits an int64.
constexpr double kIntegralLimit = 9.0e18;

}  // namespace

std::string FormatInteger(std::int64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string FormatFixed(double value) {
    // Readers know no NaN or infinity; 0 is the one harmless number.
    if (!std::isfinite(value)) value = 0.0;
    std::array<char, kFixedBufferSize> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, kDecimals);
    return std::string(buffer.data(), result.ptr);
}

std::string FormatReal(double value) {
    if (std::isfinite(value) && std::fabs(value) < kIntegralLimit) {
        const auto truncated = static_cast<std::int64_t>(value);
        if (static_cast<double>(truncated) == value) return FormatInteger(truncated);
    }
    return FormatFixed(value);
}

void WriteBytes(platform::Stream& out, const void* data, std::size_t count) {
    if (count == 0) return;
    if (out.write(data, count) == count) return;
    // A file knows why it refused; ask it for the system's reason first.
    if (auto* file = dynamic_cast<platform::FileStream*>(&out)) file->finish();
    throw platform::Error("Cannot write the PDF document: the output took fewer bytes than offered"
                          " (disk full or write failure)");
}

std::int64_t StreamPosition(platform::Stream& out) {
    const std::int64_t position = out.position();
    if (position < 0) throw platform::Error("Cannot write the PDF document: the output cannot tell its position");
    return position;
}

}  // namespace pagimo::pdf
