#include "codec/lzw.h"

#include <array>

namespace pagimo::codec {

namespace {

constexpr std::uint32_t kClearCode = 256;
constexpr std::uint32_t kEndOfInformation = 257;
constexpr std::uint32_t kFirstFreeCode = 258;
constexpr int kMinCodeWidth = 9;
constexpr int kMaxCodeWidth = 12;
constexpr std::uint32_t kLastCode = 4095;
// Above this next free code the table starts over (a Clear code), so no code reaches 4095.
constexpr std::uint32_t kResetAfterCode = 4093;

// The string table: an open-addressed hash whose probe sequence decides which strings are
// found, and so which codes are emitted.
constexpr int kHashSize = 5003;
constexpr std::int32_t kEmptySlot = -1;
constexpr int kByteShift = 12;  // key = byte x 4096 + prefix code
constexpr int kProbeShift = 4;  // first slot = (byte x 16) XOR prefix code

constexpr std::size_t kOutputBlock = 254;

}  // namespace

// The coder's whole state between pieces.
struct TLzwTable {
    std::uint32_t accumulator = 0;  // code bits not yet emitted, in the low `bitCount` bits
    int bitCount = 0;
    int codeWidth = kMinCodeWidth;
    std::uint32_t maxCode = (1u << kMinCodeWidth) - 1;
    std::uint32_t nextFreeCode = kFirstFreeCode;
    bool resetPending = false;
    bool hasPrefix = false;
    std::uint32_t prefix = 0;
    std::array<std::int32_t, kHashSize> hashKeys;
    std::array<std::uint16_t, kHashSize> hashCodes{};
    std::array<std::uint8_t, kOutputBlock> output{};
    std::size_t outputSize = 0;

    TLzwTable() { hashKeys.fill(kEmptySlot); }
};

namespace {

void writeOutput(TLzwTable& state, TStage& output) {
    if (state.outputSize == 0) return;
    const std::size_t size = state.outputSize;
    state.outputSize = 0;
    output.write(state.output.data(), size);
}

void emitCode(TLzwTable& state, TStage& output, std::uint32_t code) {
    state.accumulator = (state.accumulator << state.codeWidth) | code;
    state.bitCount += state.codeWidth;
    while (state.bitCount >= 8) {
        state.bitCount -= 8;
        state.output[state.outputSize++] = static_cast<std::uint8_t>(state.accumulator >> state.bitCount);
        if (state.outputSize == kOutputBlock) writeOutput(state, output);
    }
    state.accumulator &= (1u << state.bitCount) - 1;
    if (state.resetPending) {
        state.resetPending = false;
        state.codeWidth = kMinCodeWidth;
        state.maxCode = (1u << kMinCodeWidth) - 1;
    } else if (state.nextFreeCode >= state.maxCode && state.codeWidth < kMaxCodeWidth) {
        // One code early, as TIFF readers (and LZWDecode with EarlyChange 1) expect.
        ++state.codeWidth;
        state.maxCode = state.codeWidth == kMaxCodeWidth ? kLastCode : (1u << state.codeWidth) - 1;
    }
}

// The slot holding the string (prefix, byte), or the slot where the search ended.
struct Probe {
    int slot;
    bool found;
};

Probe findString(const TLzwTable& state, std::uint32_t prefix, std::uint8_t byte) {
    const auto key = static_cast<std::int32_t>((static_cast<std::uint32_t>(byte) << kByteShift) + prefix);
    int slot = static_cast<int>((static_cast<std::uint32_t>(byte) << kProbeShift) ^ prefix);
    if (state.hashKeys[slot] == key) return {slot, true};
    if (state.hashKeys[slot] == kEmptySlot) return {slot, false};
    const int step = slot == 0 ? 1 : kHashSize - slot;
    for (;;) {
        slot -= step;
        if (slot < 0) slot += kHashSize;
        const std::int32_t stored = state.hashKeys[slot];
        if (stored == key) return {slot, true};
        // A stored key of 0 (two zero bytes) ends the search as an empty slot does.
        if (stored == kEmptySlot || stored == 0) return {slot, false};
    }
}

void codeBytes(TLzwTable& state, TStage& output, const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    if (!state.hasPrefix) {
        if (count == 0) return;
        state.prefix = bytes[i++];
        state.hasPrefix = true;
    }
    for (; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        const Probe probe = findString(state, state.prefix, byte);
        if (probe.found) {
            state.prefix = state.hashCodes[probe.slot];
            continue;
        }
        const std::uint32_t stringPrefix = state.prefix;
        emitCode(state, output, stringPrefix);
        state.prefix = byte;
        if (state.nextFreeCode > kResetAfterCode) {
            state.hashKeys.fill(kEmptySlot);
            state.nextFreeCode = kFirstFreeCode;
            state.resetPending = true;
            emitCode(state, output, kClearCode);
        } else {
            state.hashKeys[probe.slot] =
                static_cast<std::int32_t>((static_cast<std::uint32_t>(byte) << kByteShift) + stringPrefix);
            state.hashCodes[probe.slot] = static_cast<std::uint16_t>(state.nextFreeCode++);
        }
    }
}

void finishStrip(TLzwTable& state, TStage& output) {
    if (state.hasPrefix) emitCode(state, output, state.prefix);
    emitCode(state, output, kEndOfInformation);
    if (state.bitCount > 0) {
        state.output[state.outputSize++] = static_cast<std::uint8_t>(state.accumulator << (8 - state.bitCount));
        state.bitCount = 0;
    }
    writeOutput(state, output);
}

}  // namespace

TLzwStage::TLzwStage(TStage& next, TCodeSite site)
    : TCheckedStage(&next, std::move(site)), m_table(std::make_unique<TLzwTable>()) {
    // Stays in the output block until the first block is full or the stream ends.
    emitCode(*m_table, next, kClearCode);
}

TLzwStage::~TLzwStage() = default;

void TLzwStage::code(const std::uint8_t* bytes, std::size_t count) { codeBytes(*m_table, next(), bytes, count); }

void TLzwStage::end() { finishStrip(*m_table, next()); }

}  // namespace pagimo::codec
