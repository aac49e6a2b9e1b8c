#pragma once
// PDF RunLengthDecode data: a run of 2 to 128 equal bytes is the length byte 257 - n and the
// byte; a literal run of 1 to 128 bytes is the length byte n - 1 and the bytes; 128 ends the
// data.

#include "codec/stage.h"

#include <vector>

namespace pagimo::codec {

// Codes everything written as one sequence, as if it came in one piece: runs cross the
// boundaries of writes. A literal run grows while each byte differs from the one before; at a
// pair of equal bytes the pair's second byte starts the next run. finish() codes what is held
// back and adds the end-of-data byte. At most count + ceil(count / 128) + 1 bytes in all.
class TRunLengthStage final : public TCheckedStage {
public:
    explicit TRunLengthStage(TStage& next, TCodeSite site = {}) : TCheckedStage(&next, std::move(site)) {}

private:
    void code(const std::uint8_t* bytes, std::size_t count) override;
    void end() override;
    // Codes the runs of the held bytes that no later byte can change (all when `last`).
    void codeHeld(bool last);

    std::vector<std::uint8_t> m_held;
    std::vector<std::uint8_t> m_coded;
};

}  // namespace pagimo::codec
