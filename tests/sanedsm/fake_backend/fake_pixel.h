#pragma once
// The grey level of the fake device's pixel: page (from 1), row and column all show in it, so a
// page put together wrongly, or the wrong page, does not pass.

#include <cstdint>

namespace pagimo::sanedsm::testing {

constexpr std::uint8_t fakePixel(int page, int row, int column) {
    return static_cast<std::uint8_t>(page * 40 + row * 3 + column);
}

}  // namespace pagimo::sanedsm::testing
