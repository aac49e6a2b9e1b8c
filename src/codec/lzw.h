#pragma once
// TIFF LZW (Compression 5): 9- to 12-bit codes packed most significant bit first, the width
// growing one code early as TIFF (and PDF's LZWDecode with EarlyChange 1) read it.

#include "codec/stage.h"

#include <memory>

namespace pagimo::codec {

struct TLzwTable;

// One code stream, from Clear to EOI: a TIFF strip or a PDF image. The bytes may come in
// pieces of any size; the codes do not depend on where the pieces end. Output goes to the next
// stage in blocks of at most 254 bytes.
class TLzwStage final : public TCheckedStage {
public:
    explicit TLzwStage(TStage& next, TCodeSite site = {});
    ~TLzwStage() override;

private:
    void code(const std::uint8_t* bytes, std::size_t count) override;
    void end() override;

    std::unique_ptr<TLzwTable> m_table;
};

}  // namespace pagimo::codec
