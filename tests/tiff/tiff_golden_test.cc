/*
 * Pins the writer's exact bytes for a 16-by-1 white page written with the black-and-white
 * parameters. Written to an empty stream, it must equal the stored one-page golden file. Appended
 * at index 1 to that same file, it must equal the stored two-page file.
 */
#include "platform/stream.h"
#include "tiff/tiff_page_writer.h"
#include "tiff/tiff_golden_files.h"
#include "tiff/tiff_test_pages.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagimo::tiff {
namespace {

using golden::kWhitePageFile;

TEST(TiffGoldenTest, WhiteSixteenPixelG4PageIsExactly250Bytes) {
    imaging::TImageParams params = test_pages::BlackAndWhiteParams();
    platform::MemoryStream out;
    bool abort = false;
    imaging::ProgressRecord record;
    record.Aborting = &abort;
    EXPECT_EQ(WriteTiffPage(out, false, test_pages::WhitePage(16, 1), record, params), 1);
    EXPECT_FALSE(abort);
    EXPECT_EQ(out.data(), kWhitePageFile);
}

TEST(TiffGoldenTest, AppendingTheSamePageGives492Bytes) {
    // The stream starts out holding the one-page golden file, so the append call (second argument
    // true) adds to a real directory chain and reports 2 pages afterwards.
    platform::MemoryStream out(kWhitePageFile);
    imaging::TImageParams params = test_pages::BlackAndWhiteParams();
    params.TiffInsertIndex = 1;
    bool abort = false;
    imaging::ProgressRecord record;
    record.Aborting = &abort;
    EXPECT_EQ(WriteTiffPage(out, true, test_pages::WhitePage(16, 1), record, params), 2);
    EXPECT_FALSE(abort);

    const std::vector<std::uint8_t> expected = golden::TwoWhitePagesFile();
    ASSERT_EQ(expected.size(), 492u);
    EXPECT_EQ(out.data(), expected);
}

}  // namespace
}  // namespace pagimo::tiff
