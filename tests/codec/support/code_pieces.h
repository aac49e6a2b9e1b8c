#pragma once
// Test-only: a finished code stream of the given bytes, written to a Stage in pieces.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "codec/sinks.h"

namespace pagimo::codec::testing {

// Stage(next, args...) codes `data` handed over in writes of `piece` bytes, then finishes.
template <typename Stage, typename... Args>
std::vector<std::uint8_t> CodeInPieces(const std::vector<std::uint8_t>& data, std::size_t piece, Args&&... args) {
    TMemorySink out;
    Stage stage(out, std::forward<Args>(args)...);
    for (std::size_t i = 0; i < data.size(); i += piece) stage.write(data.data() + i, std::min(piece, data.size() - i));
    stage.finish();
    return out.take();
}

}  // namespace pagimo::codec::testing
