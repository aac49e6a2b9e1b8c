/*
 * PackBits-codes one row. It scans left to right for runs and keeps the bytes between runs as a
 * pending literal. That literal is flushed before each run, when it reaches 128 bytes, and at the
 * row's end.
 */
#include "tiff/packbits.h"

#include <algorithm>

#include "tiff/safe_write.h"

namespace pagimo::tiff {

namespace {

constexpr std::size_t kMaxRun = 128;
constexpr std::size_t kMaxLiteral = 128;
constexpr std::size_t kMinRun = 4;  // runs of 2 or 3 stay inside literals

void writeLiteral(const std::uint8_t* bytes, std::size_t count, platform::Stream& output, bool* aborting) {
    if (count == 0) return;
    // Counts 1 to 128 become headers 0 to 127.
    const auto header = static_cast<std::uint8_t>(count - 1);
    SafeWrite(output, aborting, &header, 1);
    SafeWrite(output, aborting, bytes, count);
}

}  // namespace

void PackBitsRow(const std::uint8_t* row, std::size_t count, platform::Stream& output, bool* aborting) {
    std::size_t literalStart = 0;
    std::size_t p = 0;
    while (p < count) {
        // Caps a run at 128 bytes or at the row's end.
        const std::size_t limit = std::min(count, p + kMaxRun);
        std::size_t run = 1;
        while (p + run < limit && row[p + run] == row[p]) ++run;
        if (run >= kMinRun) {
            writeLiteral(row + literalStart, p - literalStart, output, aborting);
            // The header 1 - n, read as a byte: a run of 5 gives -4, 0xFC.
            const std::uint8_t code[2] = {static_cast<std::uint8_t>(1 - static_cast<int>(run)), row[p]};
            SafeWrite(output, aborting, code, sizeof code);
            p += run;
            literalStart = p;
        } else if (p - literalStart == kMaxLiteral) {
            writeLiteral(row + literalStart, kMaxLiteral, output, aborting);
            literalStart = p;
        } else {
            ++p;
        }
    }
    // Flushes any literal still pending at the row's end.
    writeLiteral(row + literalStart, p - literalStart, output, aborting);
}

}  // namespace pagimo::tiff
