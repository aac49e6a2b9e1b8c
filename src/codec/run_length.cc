#include "codec/run_length.h"

#include <algorithm>

namespace pagimo::codec {

namespace {

constexpr std::size_t kLongestRun = 128;
constexpr std::uint8_t kEndOfData = 128;
constexpr int kRepeatBase = 257;  // a repeat of n bytes is coded 257 - n

// Codes the run that starts at bytes[0] of the `count` bytes; answers its length. With
// kLongestRun bytes or more at hand the run is the one the whole sequence would give.
std::size_t codeRun(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& out) {
    const std::size_t limit = std::min(count, kLongestRun);
    std::size_t j = 1;
    if (j < count && bytes[j] == bytes[0]) {
        while (j < limit && bytes[j] == bytes[0]) ++j;
        out.push_back(static_cast<std::uint8_t>(kRepeatBase - static_cast<int>(j)));
        out.push_back(bytes[0]);
    } else {
        while (j < limit && bytes[j] != bytes[j - 1]) ++j;
        out.push_back(static_cast<std::uint8_t>(j - 1));
        out.insert(out.end(), bytes, bytes + j);
    }
    return j;
}

}  // namespace

void TRunLengthStage::codeHeld(bool last) {
    m_coded.clear();
    std::size_t start = 0;
    while (start < m_held.size() && (last || m_held.size() - start >= kLongestRun))
        start += codeRun(m_held.data() + start, m_held.size() - start, m_coded);
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(start));
    if (last) m_coded.push_back(kEndOfData);
    if (!m_coded.empty()) next().write(m_coded.data(), m_coded.size());
}

void TRunLengthStage::code(const std::uint8_t* bytes, std::size_t count) {
    m_held.insert(m_held.end(), bytes, bytes + count);
    codeHeld(false);
}

void TRunLengthStage::end() { codeHeld(true); }

}  // namespace pagimo::codec
