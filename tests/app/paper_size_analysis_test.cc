// The paper-size analysis: the scale S and its roundings, the table of Letter and Legal heights,
// the dominant-colour share (and the 1-bit path giving the same share as the 24-bit one), the
// journal in both languages and the crop.

#include "app/image_view.h"
#include "app/paper_size_analysis.h"
#include "app/window_controls.h"
#include "imaging/page_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pagimo::app {
namespace {

using namespace imaging;
using Lines = std::vector<std::string>;

// A control owner that ignores every change notice, so the band view and the journal memo can
// exist without a window.
class NoOwner final : public TControlOwner {
public:
    void ControlChanged(const TControl&, TChange) override {}
};

// Fill(0xFF) makes every pixel white in both formats; in pf1g a set bit is white, which is why
// setBlack clears a bit to draw black.
TPageBitmap whitePage(std::int32_t width, std::int32_t height, TPixelFormat format) {
    TPageBitmap page(width, height, format);
    page.Fill(0xFF);
    return page;
}

// pf1g rows pack eight pixels into a byte with the leftmost in the high bit; 24-bit rows use three
// bytes per pixel.
void setBlack(TPageBitmap& page, std::int32_t x, std::int32_t y) {
    std::uint8_t* row = page.Scanline(y);
    if (page.PixelFormat() == pf1g)
        row[x / 8] = static_cast<std::uint8_t>(row[x / 8] & ~(0x80 >> (x % 8)));
    else
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0;
}

class PaperSizeTest : public ::testing::Test {
protected:
    int addPage(TPageBitmap page) {
        const int i = m_pages.AppendPage();
        m_pages.SetPageBitmap(i, std::move(page));
        return i;
    }
    void analyse(bool english) { AnalysePaperSizes(m_pages, m_band, m_journal, english, 600); }

    NoOwner m_owner;
    TPageList m_pages;
    TImageView m_band{&m_owner, "i2"};
    TMemo m_journal{&m_owner, "Memo1"};
};

struct HeightCase {
    std::int32_t Height;
    std::int32_t Scale;
    bool Analysed;
};

class PaperHeightTest : public PaperSizeTest, public ::testing::WithParamInterface<HeightCase> {};

// Every row of the Letter/Legal table at 100 to 600 dots per inch, with a clean white band: an
// analysed page is cut to 11 inches at its scale, the others keep their height.
TEST_P(PaperHeightTest, ScaleAndDecisionFollowTheTable) {
    // Every row of the table fits one rule: a page is analysed when its height exceeds S × 1100;
    // for example, 2100 gives S = 2 and 2100 ≤ 2200, so it is left alone, while 1650 gives S = 1
    // and 1650 > 1100.
    const HeightCase& c = GetParam();
    EXPECT_EQ(PaperScale(c.Height), c.Scale);
    addPage(whitePage(40, c.Height, pf1g));
    analyse(false);
    if (c.Analysed) {
        EXPECT_EQ(m_journal.Lines(), (Lines{"Analyse de taille du papier page 0", " Pourcentage de blanc :100%",
                                            "8.5 x 11 ajustement de la taille en cours "}));
        EXPECT_EQ(m_pages.PageBitmap(0)->Height(), c.Scale * 1100);
        EXPECT_EQ(m_pages.PageBitmap(0)->Width(), 40);
        // The band is S × 850 by S × 300 whatever the width of the page, here 40.
        EXPECT_EQ(m_band.Image().Width(), c.Scale * 850);
        EXPECT_EQ(m_band.Image().Height(), c.Scale * 300);
    } else {
        EXPECT_EQ(m_journal.Lines(), Lines{"Analyse de taille du papier page 0"});
        EXPECT_EQ(m_pages.PageBitmap(0)->Height(), c.Height);
        EXPECT_FALSE(m_band.HasImage());
    }
}

INSTANTIATE_TEST_SUITE_P(LegalAndLetter, PaperHeightTest,
                         ::testing::Values(HeightCase{1400, 1, true}, HeightCase{1100, 1, false},
                                           HeightCase{2100, 2, false}, HeightCase{1650, 1, true},
                                           HeightCase{2800, 2, true}, HeightCase{2200, 2, false},
                                           HeightCase{4200, 3, true}, HeightCase{3300, 2, true},
                                           HeightCase{5600, 4, true}, HeightCase{4400, 3, true},
                                           HeightCase{8400, 6, true}, HeightCase{6600, 5, true}));

TEST(PaperScaleTest, BothRoundingsSendHalvesToTheEvenNeighbour) {
    struct Case {
        std::int32_t Height;
        std::int32_t Scale;
    };
    // The tenths in the comments are height / 140, so 769 / 140 ≈ 5.49; rounding is done on the
    // tenths first and then again on the value divided by ten.
    const std::vector<Case> cases = {
        {0, 0},     {769, 0},   // 5.49 tenths -> 5 -> 0.5 -> 0
        {770, 1},               // 5.5 tenths -> 6 (even) -> 0.6 -> 1
        {2030, 1},              // 14.5 tenths -> 14 (even) -> 1.4 -> 1
        {2170, 2},              // 15.5 tenths -> 16 (even) -> 1.6 -> 2
        {3430, 2},              // 24.5 tenths -> 24 -> 2.4 -> 2
        {3500, 2},              // 25 tenths -> 2.5 -> 2 (even)
        {4900, 4},              // 35 tenths -> 3.5 -> 4 (even)
        {210, 0},               // 1.5 tenths -> 2 -> 0.2 -> 0
        {1048576, 749},         // the tallest page a bitmap may have
    };
    for (const Case& c : cases) EXPECT_EQ(PaperScale(c.Height), c.Scale) << c.Height;
}

TEST_F(PaperSizeTest, AShortPageGivesAnEmptyBandAndShareMinusOne) {
    addPage(whitePage(40, 769, pf1g));
    analyse(false);
    EXPECT_EQ(m_journal.Lines(),
              (Lines{"Analyse de taille du papier page 0", " Pourcentage de blanc :-1%", "8.5 x 14"}));
    EXPECT_EQ(m_pages.PageBitmap(0)->Height(), 769);
    // An empty bitmap gives -1, which is the share journalled for the S = 0 page, whose band has
    // no rows.
    EXPECT_EQ(DominantColourShare(TPageBitmap()), -1);
}

TEST_F(PaperSizeTest, OneBlackPixelInAThreeHundredDpiBandStaysAboveTheLimit) {
    // At this height S = 3, so the band is 2550 × 900 = 2295000 pixels, and the single black pixel
    // lies inside it.
    TPageBitmap page = whitePage(2550, 4200, pf1g);
    setBlack(page, 1234, 3500);
    addPage(std::move(page));
    analyse(true);
    // The share is written with 15 significant digits.
    EXPECT_EQ(FormatShare(100.0L * 2294999 / 2295000), "99.9999564270153");
    EXPECT_EQ(m_journal.Lines(), (Lines{"Sofware paper detection0", " White percent :99.9999564270153%",
                                        "8.5 x 11 size Ajustment in progress"}));
    EXPECT_EQ(m_pages.PageBitmap(0)->Height(), 3300);
    EXPECT_EQ(m_pages.PageBitmap(0)->Width(), 2550);
}

TEST_F(PaperSizeTest, ColourNoiseInTheBandKeepsTheLegalPage) {
    TPageBitmap page = whitePage(850, 1400, pf24RGB);
    // Each band pixel gets one channel set to 250–255, which makes many near-white colours; white
    // then no longer dominates, so the page keeps its Legal height.
    for (std::int32_t y = 1100; y < 1400; ++y) {
        std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < 850; ++x)
            row[3 * x + (x + y) % 3] = static_cast<std::uint8_t>(250 + (x * 7 + y) % 6);
    }
    addPage(std::move(page));
    analyse(true);
    ASSERT_EQ(m_journal.Lines().size(), 3u);
    EXPECT_EQ(m_journal.Lines()[2], "8.5 x 14");
    EXPECT_EQ(m_pages.PageBitmap(0)->Height(), 1400);
}

TEST_F(PaperSizeTest, PagesAreVisitedFromTheLastAndTheFirstIsCurrentAfterwards) {
    addPage(whitePage(850, 1400, pf24RGB));  // blank band: Letter
    TPageBitmap dark = whitePage(64, 1400, pf1g);
    for (std::int32_t y = 1100; y < 1300; ++y)
        for (std::int32_t x = 0; x < 64; ++x) setBlack(dark, x, y);
    addPage(std::move(dark));               // 64 x 200 black of 255000: 94.98...%
    addPage(whitePage(40, 1100, pf1g));     // Letter at 100 dpi: not analysed
    analyse(false);
    // Page 2 is 1100 high at S = 1, so only its heading appears. Page 1's band counts 850 × 300 =
    // 255000 pixels although the page is 64 wide; 255000 − 12800 black gives 242200, so the
    // missing columns count with the white.
    EXPECT_EQ(m_journal.Lines(),
              (Lines{"Analyse de taille du papier page 2", "Analyse de taille du papier page 1",
                     " Pourcentage de blanc :94.9803921568627%", "8.5 x 14",
                     "Analyse de taille du papier page 0", " Pourcentage de blanc :100%",
                     "8.5 x 11 ajustement de la taille en cours "}));
    EXPECT_EQ(m_pages.PageBitmap(0)->Height(), 1100);
    EXPECT_EQ(m_pages.PageBitmap(1)->Height(), 1400);
    EXPECT_EQ(m_pages.PageBitmap(2)->Height(), 1100);
    EXPECT_EQ(m_pages.SelectedIndex(), 0);
}

// The 1-bit band is counted by its bits; the share must be the one its 24-bit copy gives.
TEST(DominantColourTest, OneBitBandsGiveTheShareOfTheirColourCopy) {
    // The patterns are all white, one black pixel, a scattered mix, and seven black columns in
    // eight, where black becomes the dominant colour.
    const std::vector<std::function<bool(std::int32_t, std::int32_t)>> patterns = {
        [](std::int32_t, std::int32_t) { return false; },
        [](std::int32_t x, std::int32_t y) { return x == 17 && y == 1200; },
        [](std::int32_t x, std::int32_t y) { return (x * 31 + y * 17) % 7 < 3; },
        [](std::int32_t x, std::int32_t) { return x % 8 != 0; },  // black dominates
    };
    // A width of 853 ends partway through a byte, so the padding bits of each row's last byte must
    // not be counted; widths under 850 leave the band wider than the page.
    for (const std::int32_t width : {853, 850, 300, 1}) {
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            TPageBitmap page = whitePage(width, 1400, pf1g);
            for (std::int32_t y = 1100; y < 1400; ++y)
                for (std::int32_t x = 0; x < width; ++x)
                    if (patterns[p](x, y)) setBlack(page, x, y);
            // The 1-bit share is checked against the band converted to 24-bit and against the band
            // cut from a page converted first, covering both orders.
            const TPageBitmap band = BottomBand(page, 1);
            ASSERT_EQ(band.PixelFormat(), pf1g);
            TPageBitmap colour = band;
            colour.ConvertTo(pf24RGB);
            TPageBitmap colourPage = page;
            colourPage.ConvertTo(pf24RGB);
            const long double share = DominantColourShare(band);
            EXPECT_EQ(share, DominantColourShare(colour)) << width << " " << p;
            EXPECT_EQ(share, DominantColourShare(BottomBand(colourPage, 1))) << width << " " << p;
        }
    }
}

TEST(DominantColourTest, CountsEveryDistinctColourBeyondTheFirstTable) {
    // 400000 distinct colours, the table grows twice; colour 0x123456 holds 1000 more pixels.
    TPageBitmap image(1000, 401, pf24RGB);
    for (std::int32_t y = 0; y < 401; ++y) {
        std::uint8_t* row = image.Scanline(y);
        for (std::int32_t x = 0; x < 1000; ++x) {
            // The values y × 1000 + x times 37 stay below 2^24 (399999 × 37 = 14799963) and are
            // all distinct, so each of the 400000 colours holds one pixel and the last row's 1000
            // pixels dominate: 1000 / 401000.
            const std::uint32_t colour = y < 400 ? static_cast<std::uint32_t>(y * 1000 + x) * 37u : 0x123456u;
            row[3 * x] = colour & 0xFF;
            row[3 * x + 1] = (colour >> 8) & 0xFF;
            row[3 * x + 2] = (colour >> 16) & 0xFF;
        }
    }
    // 0x123456 / 37 is not whole, so no pixel of the first rows has it.
    ASSERT_NE(0x123456u % 37u, 0u);
    EXPECT_DOUBLE_EQ(DominantColourShare(image), 100.0 * 1000 / 401000);
}

TEST(DominantColourTest, OtherFormatsAreRefused) {
    // An 8-bit grey bitmap is neither of the two formats counted above, and it throws
    // std::invalid_argument.
    EXPECT_THROW(DominantColourShare(TPageBitmap(4, 4, pf8g)), std::invalid_argument);
}

}  // namespace
}  // namespace pagimo::app
