#pragma once
// The code tables of ITU-T T.4 (also used by T.6): run-length codes per colour, EOL and the
// two-dimensional mode codes. Codes are listed as (length in bits, value); the value's low
// `Length` bits are the code, first bit in stream order most significant.

#include <array>
#include <cstdint>

namespace pagimo::codec {

struct CcittRunCode {
    std::uint8_t Length;
    std::uint16_t Code;
    std::uint16_t Run;
};

// Per colour: index 0-63 the terminating codes of runs 0-63; index 64 + k - 1 the make-up code
// of run 64 x k (k = 1 ... 40, so up to 2560, the last 13 shared by both colours).
inline constexpr int kTerminatingCodeCount = 64;
inline constexpr int kRunCodeCount = 104;
inline constexpr std::uint32_t kMakeUpStep = 64;
inline constexpr std::uint32_t kLongestMakeUp = 2560;

extern const std::array<CcittRunCode, kRunCodeCount> WhiteRunCodes;
extern const std::array<CcittRunCode, kRunCodeCount> BlackRunCodes;

struct CcittModeCode {
    std::uint8_t Length;
    std::uint8_t Code;
};

inline constexpr int kEolLength = 12;
inline constexpr std::uint32_t kEolCode = 0x001;          // 000000000001

inline constexpr CcittModeCode kPassCode{4, 0x1};        // 0001
inline constexpr CcittModeCode kHorizontalCode{3, 0x1};  // 001

// Vertical codes indexed by b1 - a1 + 3: a1 three pixels right of b1 (VR(3)) first, VL(3) last.
inline constexpr int kMaxVerticalOffset = 3;
inline constexpr CcittModeCode kVerticalCodes[2 * kMaxVerticalOffset + 1] = {
    {7, 0x03},  // VR(3) 0000011
    {6, 0x03},  // VR(2) 000011
    {3, 0x03},  // VR(1) 011
    {1, 0x01},  // V(0)  1
    {3, 0x02},  // VL(1) 010
    {6, 0x02},  // VL(2) 000010
    {7, 0x02},  // VL(3) 0000010
};

}  // namespace pagimo::codec
