#pragma once
// PackBits (TIFF Compression 32773).

#include "codec/stage.h"

#include <vector>

namespace pagimo::codec {

// Each write is one row and is coded on its own, so runs never cross rows: runs of 4 to 128
// equal bytes become a header byte 1 - n and the byte; everything else goes in literals of at
// most 128 bytes (header n - 1). finish() adds nothing.
class TPackBitsStage final : public TCheckedStage {
public:
    explicit TPackBitsStage(TStage& next, TCodeSite site = {}) : TCheckedStage(&next, std::move(site)) {}

private:
    void code(const std::uint8_t* row, std::size_t count) override;
    void end() override {}

    std::vector<std::uint8_t> m_coded;  // reused from row to row
};

}  // namespace pagimo::codec
