/*
 * Codes bytes for PDF RunLengthDecode in one left-to-right pass, choosing at each position either
 * a repeat run or a literal run of at most 128 bytes.
 */
#include "pdf/run_length.h"

#include <algorithm>

namespace pagimo::pdf {

namespace {

constexpr std::size_t kLongestRun = 128;
constexpr std::uint8_t kEndOfData = 128;
constexpr int kRepeatBase = 257;  // a repeat of n bytes is coded 257 - n

}  // namespace

void RunLengthEncode(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& out) {
    // Reserves the worst case: every byte literal, one length byte per 128 bytes, plus the end
    // marker.
    out.reserve(out.size() + count + (count + kLongestRun - 1) / kLongestRun + 1);
    std::size_t i = 0;
    while (i < count) {
        const std::size_t limit = std::min(count, i + kLongestRun);
        std::size_t j = i + 1;
        if (j < count && bytes[j] == bytes[i]) {
            while (j < limit && bytes[j] == bytes[i]) ++j;
            out.push_back(static_cast<std::uint8_t>(kRepeatBase - static_cast<int>(j - i)));
            out.push_back(bytes[i]);
        } else {
            while (j < limit && bytes[j] != bytes[j - 1]) ++j;
            // Example: for A B C D D the literal takes A B C D (length byte 3), and the second D
            // starts the next run.
            out.push_back(static_cast<std::uint8_t>(j - i - 1));
            out.insert(out.end(), bytes + i, bytes + j);
        }
        i = j;
    }
    out.push_back(kEndOfData);
}

}  // namespace pagimo::pdf
