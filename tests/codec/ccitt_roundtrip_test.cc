// CCITT code streams wrapped in TIFF files and decoded by libtiff must give back every bit.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "codec/ccitt.h"
#include "codec/sinks.h"
#include "codec/support/mini_tiff.h"
#include "codec/support/test_pages.h"
#include "support/temp_dir.h"

namespace pagimo::codec {
namespace {

using testing::PageKind;
using testing::Row;

using Coding = TCcittCoding;

// Gives each test name its coding part; a value outside the four codings gets an empty name.
std::string codingName(Coding coding) {
    switch (coding) {
    case Coding::ModifiedHuffman: return "Mh";
    case Coding::G3OneD: return "G3OneD";
    case Coding::G3TwoD: return "G3TwoD";
    case Coding::G4: return "G4";
    }
    return "";
}

// One strip's code stream, one stage per strip as the page writer codes them.
std::vector<std::uint8_t> encodeStrip(Coding coding, const std::vector<Row>& rows, std::size_t first, std::size_t end,
                                      std::uint32_t width, int fillOrder) {
    TMemorySink out;
    // A new stage for each strip, so each strip's stream starts afresh. Each row passes as
    // CcittRowBytes(width) bytes, and finish ends the stream.
    TCcittStage stage(out, coding, width, fillOrder);
    for (std::size_t y = first; y < end; ++y) stage.write(rows[y].data(), CcittRowBytes(width));
    stage.finish();
    return out.take();
}

using RoundTripCase = std::tuple<Coding, int, PageKind>;

class CcittRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CcittRoundTripTest, LibtiffDecodesTheSameBits) {
    const auto [coding, fillOrder, kind] = GetParam();
    pagimo::testing::TempDir dir;
    // 40 rows in strips of 13 give strips of 13, 13, 13 and 1 rows.
    constexpr std::uint32_t kHeight = 40;
    constexpr std::uint32_t kRowsPerStrip = 13;
    // Widths of one pixel, around byte and 32- and 64-bit borders, and past 2560, where one run
    // needs repeated make-up codes.
    for (std::uint32_t width : {1u, 7u, 31u, 33u, 64u, 65u, 127u, 200u, 1728u, 2600u, 6100u}) {
        // The seed changes with width and fill order, so each page differs.
        const std::vector<Row> rows = testing::MakePage(kind, width, kHeight, width * 31 + fillOrder);
        testing::MiniTiffPage page;
        page.Width = width;
        page.Height = kHeight;
        // TIFF's compression values are 2 for Modified Huffman, 3 for both Group 3 forms and 4 for
        // Group 4. T4Options 1 marks two-dimensional Group 3 coding.
        page.Compression = coding == Coding::ModifiedHuffman ? 2 : coding == Coding::G4 ? 4 : 3;
        page.T4Options = coding == Coding::G3TwoD ? 1 : 0;
        page.FillOrder = static_cast<std::uint16_t>(fillOrder);
        page.RowsPerStrip = kRowsPerStrip;
        for (std::size_t first = 0; first < kHeight; first += kRowsPerStrip) {
            const std::size_t end = std::min<std::size_t>(first + kRowsPerStrip, kHeight);
            page.Strips.push_back(encodeStrip(coding, rows, first, end, width, fillOrder));
        }
        std::string messages;
        const std::vector<std::uint8_t> decoded =
            testing::WriteAndDecode(page, dir.file("page" + std::to_string(width) + ".tif"), &messages);
        // Any message gathered while decoding fails the case, even when the bits come back right.
        EXPECT_EQ(messages, "") << "width " << width;
        const std::size_t rowBytes = (width + 7) / 8;
        // The decoded page holds (width + 7) / 8 bytes a row with nothing between rows: for width
        // 33, 5 bytes a row and 200 in all.
        ASSERT_EQ(decoded.size(), rowBytes * kHeight) << "width " << width;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::size_t i = 0; i < rowBytes; ++i) {
                // Only bits inside the width are compared. For width 33 the last byte's mask is
                // (0xFF00 >> 1) & 0xFF = 0x80, its one pixel, and widths that are multiples of 8
                // compare whole bytes.
                const unsigned used = i + 1 < rowBytes || width % 8 == 0 ? 0xFF : (0xFF00 >> (width % 8)) & 0xFF;
                ASSERT_EQ(decoded[y * rowBytes + i] & used, rows[y][i] & used)
                    << "width " << width << " row " << y << " byte " << i;
            }
        }
    }
}

// Four codings, two fill orders and six kinds of page make 48 cases, with names such as
// G3TwoD_FillOrder2_Text.
INSTANTIATE_TEST_SUITE_P(
    AllCodings, CcittRoundTripTest,
    ::testing::Combine(::testing::Values(Coding::ModifiedHuffman, Coding::G3OneD, Coding::G3TwoD, Coding::G4), ::testing::Values(1, 2),
                       ::testing::Values(PageKind::Noise, PageKind::Runs, PageKind::Text, PageKind::Shifting,
                                         PageKind::White, PageKind::Black)),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) {
        return codingName(std::get<0>(info.param)) + "_FillOrder" + std::to_string(std::get<1>(info.param)) + "_" +
               testing::PageKindName(std::get<2>(info.param));
    });

}  // namespace
}  // namespace pagimo::codec
