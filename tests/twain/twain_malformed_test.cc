// What a source hands back is outside input: answers that do not fit fail the page, never
// reach beyond a buffer, and the source is wound down as usual.

#include "scripted_dsm_fixture.h"

#include "imaging/page_strip_io.h"
#include "twain/acquire.h"
#include "twain/global_settings.h"
#include "twain/twain_params.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace pagimo::twain::testing {
namespace {

// Gives each row and column a different byte (for example y=2, x=3 gives 13), so any misplaced
// copy would change the pixels.
std::uint8_t shade(std::int32_t y, std::int32_t x)
{
    return static_cast<std::uint8_t>(y * 5 + x);
}

// `name` also becomes the test's name. `native` switches the source to native (DIB) transfer.
// `spoil` damages only the first page.
struct MalformedCase {
    const char* name;
    bool native;
    std::function<void(scripted::Page&)> spoil;
};

// Stores `value` little-endian at byte offset `at`; for example 0x10000000 at 2 sets bytes 2..5 to
// 00 00 00 10.
void writeU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The first five cases damage the memory-transfer strip answers. The DIB cases patch the
// BITMAPINFOHEADER at its standard offsets: 0 is biSize, 8 is biHeight, 14 is biBitCount, 16 is
// biCompression and 32 is biClrUsed.
const MalformedCase kMalformedCases[] = {
    {"more bytes written than the buffer", false,
     [](scripted::Page& page) { page.Strips[0].BytesWritten = (1 << 20) + 1; }},
    {"rows beyond the bytes written", false,
     [](scripted::Page& page) { page.Strips[0].Rows = 40; }},
    {"rows shorter than their columns", false,
     [](scripted::Page& page) { page.Strips[0].BytesPerRow = 3 * 8 - 1; }},
    {"columns beyond the bytes written", false,
     [](scripted::Page& page) { page.Strips[0].Columns = 100000; }},
    {"a strip above the first one", false,
     [](scripted::Page& page) {
         // The first strip starts past the 30-row page and the second lies above it.
         page.Strips[0].YOffset = 50;
         page.Strips[1].YOffset = 10;
     }},
    {"a DIB cut short", true, [](scripted::Page& page) { page.DibHandleSize = 60; }},
    {"a DIB announcing more rows than it holds", true,
     [](scripted::Page& page) { writeU32(page.Dib, 8, 100000); }},
    {"a DIB header size beyond the block", true,
     [](scripted::Page& page) { writeU32(page.Dib, 0, 0x7FFFFFF0u); }},
    {"a DIB colour table beyond the block", true,
     [](scripted::Page& page) {
         // Low byte of biBitCount; biClrUsed then asks for 0x40000000 palette entries.
         page.Dib[14] = 8;  // 8 bits per pixel, with a billion colours
         writeU32(page.Dib, 32, 0x40000000u);
     }},
    {"a DIB compressed", true, [](scripted::Page& page) { writeU32(page.Dib, 16, 1); }},
    {"an empty DIB block", true, [](scripted::Page& page) { page.DibHandleSize = 0; }},
};

class MalformedAnswerTest : public ScriptedDsmTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedAnswerTest, FailsThePageCleanly)
{
    const MalformedCase& c = GetParam();
    dsm().Sources = {"Scripted Scanner"};
    addStandardCapabilities(dsm());
    // The only mechanism offered is TWSX_NATIVE, so the page arrives as `Dib` rather than as
    // strips.
    if (c.native)
        dsm().Capabilities[ICAP_XFERMECH] = {TWON_ENUMERATION, enumeration(TWTY_UINT16, {TWSX_NATIVE}, 0)};
    // An 8x30 24-bit page in three strips of 10 rows, with 24 bytes per row; the 23 in one case is
    // one byte short.
    scripted::Page page = stripPage(8, 30, 24, 10, shade);
    page.Dib = packedDib(8, 30, 24, shade);
    c.spoil(page);
    // The second page is intact, yet zero pages are expected. A spoiled first page therefore ends
    // the whole acquisition instead of being skipped.
    dsm().Pages = {page, stripPage(9, 30, 24, 10, shade)};
    dsm().Pages[1].Dib = packedDib(9, 30, 24, shade);

    imaging::TPageStripIO io;
    TStripAcquisition acquisition(io);
    EXPECT_FALSE(acquisition.Acquire(false));
    EXPECT_EQ(io.Pages().PageCount(), 0);
    EXPECT_TRUE(acquisition.AcquireParams().Aborting);
    EXPECT_EQ(traceCount("Twain_XferReadyMulti, ending : Aborting = true!"), 1);
    // The source had the transfer: it is ended, then the rest reset, the source disabled and closed.
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER), 1);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET), 1);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS), 1);
    EXPECT_EQ(dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS), dsm().CallCount(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS));
    EXPECT_FALSE(GlobalSettings().AcquisitionBusy);
}

// Keeps only the letters and digits of the case name, so that gtest accepts it; for example "a DIB
// cut short" becomes "aDIBcutshort".
INSTANTIATE_TEST_SUITE_P(SourceAnswers, MalformedAnswerTest, ::testing::ValuesIn(kMalformedCases),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

class ShortContainerTest : public ScriptedDsmTest {};

// NumItems sits at offset 2, after the 16-bit ItemType, and is raised far past the two items the
// block holds. The overall read still succeeds; only this list comes back empty. Y resolution
// reads a range maximum of 0 and gamma keeps its default of 2.2.
TEST_F(ShortContainerTest, ListClaimingMoreItemsThanItsBlockHoldsIsAFailedRead)
{
    dsm().Sources = {"Scripted Scanner"};
    std::vector<std::uint8_t> claimed = enumeration(TWTY_FIX32, {fix32Slot(100.0), fix32Slot(200.0)}, 1);
    writeU32(claimed, 2, 0x10000000u);  // NumItems
    dsm().Capabilities[ICAP_XRESOLUTION] = {TWON_ENUMERATION, claimed};
    dsm().Capabilities[ICAP_YRESOLUTION] = {TWON_RANGE, range(TWTY_FIX32, 0, fix32Slot(600), fix32Slot(1), fix32Slot(300)), 10};
    dsm().Capabilities[ICAP_GAMMA] = {TWON_ONEVALUE, oneValue(TWTY_FIX32, fix32Slot(1.8)), 3};
    TTwainParams params(true);
    EXPECT_TRUE(params.ReadSourceCapabilities());
    EXPECT_EQ(params.XResolution().Count(), 0);
    EXPECT_EQ(params.YResolution().RangeMax(), 0.0);
    EXPECT_EQ(params.Gamma(), 2.2);
}

}  // namespace
}  // namespace pagimo::twain::testing
