/*
 * Codes each row written to the stage on its own into PackBits. packRow walks the row and measures
 * the run of equal bytes at each position. A run of at least kMinRun bytes first flushes the
 * pending literal bytes and is then written as a run. A literal is also flushed when it reaches
 * 128 bytes. code() hands the row's packed bytes to the next stage in one write.
 */
#include "codec/packbits.h"

#include <algorithm>

namespace pagimo::codec {

namespace {

constexpr std::size_t kMaxRun = 128;
constexpr std::size_t kMaxLiteral = 128;
constexpr std::size_t kMinRun = 4;  // runs of 2 or 3 stay inside literals

void appendLiteral(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& out) {
    if (count == 0) return;
    out.push_back(static_cast<std::uint8_t>(count - 1));
    out.insert(out.end(), bytes, bytes + count);
}

void packRow(const std::uint8_t* row, std::size_t count, std::vector<std::uint8_t>& out) {
    std::size_t literalStart = 0;
    std::size_t p = 0;
    while (p < count) {
        const std::size_t limit = std::min(count, p + kMaxRun);
        std::size_t run = 1;
        while (p + run < limit && row[p + run] == row[p]) ++run;
        if (run >= kMinRun) {
            appendLiteral(row + literalStart, p - literalStart, out);
            // The header is 1 - n as a byte: a run of 4 gives 253, a run of 128 gives 1 - 128 =
            // -127, stored as 129.
            out.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(run)));
            out.push_back(row[p]);
            p += run;
            literalStart = p;
        } else if (p - literalStart == kMaxLiteral) {
            appendLiteral(row + literalStart, kMaxLiteral, out);
            literalStart = p;
        } else {
            ++p;
        }
    }
    appendLiteral(row + literalStart, p - literalStart, out);
}

}  // namespace

void TPackBitsStage::code(const std::uint8_t* row, std::size_t count) {
    m_coded.clear();
    packRow(row, count, m_coded);
    if (!m_coded.empty()) next().write(m_coded.data(), m_coded.size());
}

}  // namespace pagimo::codec
