// pagimo-save end to end: the built program, real image files in, a TIFF that libtiff reads out.

#include "support/temp_dir.h"
#include "tools/save_tool_run.h"
#include "tiff/tiff_golden_files.h"
#include "tiff/tiff_test_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace pagimo {
namespace {

using pagimo::testing::TempDir;

// The build folder: PAGIMO_BINARY_DIR, else three levels above this test program
// (BUILD/tests/tools/tools_tests).
std::string program() {
    if (const char* build = std::getenv("PAGIMO_BINARY_DIR")) return std::string(build) + "/pagimo-save";
    // On Linux, /proc/self/exe resolves to this test program. Going up three parents climbs from
    // tools_tests through tools and tests to the build folder.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path().parent_path() / "pagimo-save").string();
}

// Holds the exit status from runCommand and the combined output, which the assertions print when
// they fail.
struct ToolRun {
    int status;
    std::string output;  // stdout and stderr
};

// The arguments go to the shell as one string after the quoted program path, so callers quote each
// path themselves.
ToolRun runSave(const std::string& arguments) {
    ToolRun run;
    run.status = pagimo::testing::runCommand("'" + program() + "' " + arguments, &run.output);
    return run;
}

// Single quotes keep a temporary path with spaces as one shell argument. This requires the path to
// contain no single quote.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

TEST(SaveToolTest, WhitePbmPageGivesTheReferenceFile) {
    TempDir dir;
    // A 16 x 1 PBM: 16 pixels fill 2 bytes, and zero bits are white, so the whole page is white.
    pagimo::testing::writeFile(dir.file("white.pbm"), std::string("P4\n16 1\n") + std::string(2, '\0'));
    const ToolRun run = runSave(quoted(dir.file("out.tif")) + " " + quoted(dir.file("white.pbm")));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string written = pagimo::testing::readFile(dir.file("out.tif"));
    // This is a byte-for-byte comparison with the golden file, so any change in tags, their order
    // or the compression fails here.
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), tiff::golden::kWhitePageFile);
}

// The tool runs twice. The first run writes a two-page TIFF from nine.pbm and ten.pbm, and the
// second run reads that TIFF back as an input. The widths 8, 3, 9 and 10 therefore show both the
// file order and the order of pages inside a TIFF.
TEST(SaveToolTest, PagesOfSeveralFilesInOrderAsGroup4AndJpeg) {
    TempDir dir;
    // An 8 x 2 PBM, a 3 x 2 colour PPM and a TIFF of two pages made by the tool itself.
    pagimo::testing::writeFile(dir.file("colour.ppm"),
                               std::string("P6\n3 2\n255\n") + std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF"
                                                                            "\x10\x20\x30\x80\x80\x80\xFF\xFF\xFF",
                                                                            18));
    // Row 0 is 0xF0 (four black pixels, then four white) and row 1 is 0x0F (four white, then four
    // black). The string length 9 is the 7-character header plus 2 data bytes.
    pagimo::testing::writeFile(dir.file("text.pbm"), std::string("P4\n8 2\n\xF0\x0F", 9));
    // A 9-pixel row needs 2 bytes. The 0x80 in each byte makes pixels 0 and 8 black, and the
    // remaining bits of the second byte are padding.
    pagimo::testing::writeFile(dir.file("nine.pbm"), std::string("P4\n9 1\n\x80\x80", 9));
    // 0xC0 blackens the first two of the 10 pixels. The length 10 is the 8-character header plus 2
    // bytes.
    pagimo::testing::writeFile(dir.file("ten.pbm"), std::string("P4\n10 1\n\xC0\x00", 10));
    const ToolRun first = runSave(quoted(dir.file("two.tif")) + " " + quoted(dir.file("nine.pbm")) + " " + quoted(dir.file("ten.pbm")));
    ASSERT_EQ(first.status, 0) << first.output;
    // The upper-case ".TIFF" extension must still select TIFF output.
    const std::string out = dir.file("Mixed.TIFF");
    const ToolRun run = runSave(quoted(out) + " " + quoted(dir.file("text.pbm")) + " " + quoted(dir.file("colour.ppm")) +
                                " " + quoted(dir.file("two.tif")));
    ASSERT_EQ(run.status, 0) << run.output;

    const auto file = tiff::test_pages::ReadWithLibTiff(out);
    EXPECT_EQ(file.Messages, "");
    ASSERT_EQ(file.Pages.size(), 4u);
    const std::uint32_t widths[] = {8, 3, 9, 10};
    // In TIFF, compression 4 is CCITT Group 4 and 7 is JPEG: the bilevel pages use Group 4 and the
    // colour page uses JPEG.
    const std::uint16_t compressions[] = {4, 7, 4, 4};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(file.Pages[i].Width, widths[i]) << i;
        EXPECT_EQ(file.Pages[i].Compression, compressions[i]) << i;
    }
    // The black-and-white pages keep every bit: black pixels of the PBM are 1 bits.
    ASSERT_TRUE(file.Pages[0].RgbaRead);
    // Indices 0 to 7 are row 0 and 8 to 15 are row 1, with the colour in the low 24 bits. From
    // 0xF0, pixel 0 is black and pixel 4 is white. From 0x0F, pixel 8 is white and pixel 15 is
    // black.
    EXPECT_EQ(file.Pages[0].Rgba[0], 0u);
    EXPECT_EQ(file.Pages[0].Rgba[4], 0xFFFFFFu);
    EXPECT_EQ(file.Pages[0].Rgba[8], 0xFFFFFFu);
    EXPECT_EQ(file.Pages[0].Rgba[15], 0u);

    std::string info;
    ASSERT_EQ(pagimo::testing::runCommand("tiffinfo '" + out + "'", &info), 0);
    // PBM has no resolution field, so the 300 dpi read back here is supplied by the tool.
    EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
}

// A page read from a file starts with a colour scan's parameters (8 bits, 3 samples): the grey
// and the 1-bit pages that --colour-auto makes of colour pages still go as one-sample JPEG and
// as Group 4, in either format.
TEST(SaveToolTest, PagesMadeGreyOrBilevelAreSavedAsGreyJpegAndGroup4) {
    TempDir dir;
    // The ramp rises by 3 per column, from 40 at x = 0 to 229 at x = 63, so it stays within 8
    // bits. The text page is white with short ink bars in rows 9 to 13 and 25 to 29, which gives
    // --colour-auto a two-tone page.
    constexpr int kWidth = 64, kHeight = 48;
    std::string ramp = "P5\n64 48\n255\n", text = ramp;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            ramp += static_cast<char>(40 + 3 * x);
            const bool ink = ((y > 8 && y < 14) || (y > 24 && y < 30)) && x % 8 < 5 && x > 4 && x < 60;
            text += static_cast<char>(ink ? 0 : 255);
        }
    pagimo::testing::writeFile(dir.file("grey.pgm"), ramp);
    pagimo::testing::writeFile(dir.file("text.pgm"), text);
    // One red pixel and one blue pixel, so this page stays colour. The length 17 is the
    // 11-character header plus 6 bytes.
    pagimo::testing::writeFile(dir.file("colour.ppm"), std::string("P6\n2 1\n255\n\xFF\x00\x00\x00\x00\xFF", 17));
    const std::string inputs = " " + quoted(dir.file("grey.pgm")) + " " + quoted(dir.file("text.pgm")) + " " +
                               quoted(dir.file("colour.ppm"));

    // The PDF is checked through pdfimages: grey JPEG, then CCITT, then three-component JPEG.
    ASSERT_EQ(runSave("--colour-auto " + quoted(dir.file("o.pdf")) + inputs).status, 0);
    const auto images = pagimo::testing::ListPdfImages(dir.file("o.pdf"));
    ASSERT_EQ(images.size(), 3u);
    const char* colours[] = {"gray", "gray", "rgb"};
    const char* encodings[] = {"jpeg", "ccitt", "jpeg"};
    const int components[] = {1, 1, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(images[i].Colour, colours[i]) << i;
        EXPECT_EQ(images[i].Encoding, encodings[i]) << i;
        EXPECT_EQ(images[i].Components, components[i]) << i;
    }

    ASSERT_EQ(runSave("--colour-auto " + quoted(dir.file("o.tif")) + inputs).status, 0);
    const auto file = tiff::test_pages::ReadWithLibTiff(dir.file("o.tif"));
    EXPECT_EQ(file.Messages, "");
    ASSERT_EQ(file.Pages.size(), 3u);
    // TIFF Photometric values: 0 is WhiteIsZero, 1 is BlackIsZero and 6 is YCbCr. The grey JPEG
    // page is stored min-is-black, the Group 4 page min-is-white, and the colour JPEG page as
    // YCbCr.
    constexpr std::uint16_t kMinIsWhite = 0, kMinIsBlack = 1, kYCbCr = 6;
    const std::uint16_t photometrics[] = {kMinIsBlack, kMinIsWhite, kYCbCr};
    const std::uint16_t samples[] = {1, 1, 3};
    const std::uint16_t bits[] = {8, 1, 8};
    const std::uint16_t compressions[] = {7, 4, 7};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(file.Pages[i].Photometric, photometrics[i]) << i;
        EXPECT_EQ(file.Pages[i].SamplesPerPixel, samples[i]) << i;
        EXPECT_EQ(file.Pages[i].BitsPerSample, bits[i]) << i;
        EXPECT_EQ(file.Pages[i].Compression, compressions[i]) << i;
    }
    // The ramp comes back grey, within JPEG's error.
    ASSERT_TRUE(file.Pages[0].RgbaRead);
    // Every row of the ramp is the same, so the last pixel is at x = 63, where the value is 40 + 3
    // × 63 = 229. Equal red and green show it came back grey, and the tolerance of 8 allows for
    // JPEG loss.
    const std::uint32_t last = file.Pages[0].Rgba.back();
    EXPECT_EQ(last & 0xFF, (last >> 8) & 0xFF);
    EXPECT_NEAR(static_cast<int>(last & 0xFF), 40 + 3 * (kWidth - 1), 8);
}

// More pages than the store keeps decoded: they leave memory for a private folder that goes
// with the program, and nothing goes to a session folder (the tool has nothing to recover).
TEST(SaveToolTest, PagesBeyondTheCacheLeaveNoFolderBehind) {
    TempDir dir;
    // TMPDIR points to an empty folder, so any temporary file left behind is visible at the end.
    std::filesystem::create_directory(dir.file("tmp"));
    std::string inputs;
    for (int n = 0; n < 12; ++n) {
        const std::string name = dir.file("page" + std::to_string(n) + ".pgm");
        // Twelve flat 4 x 2 pages with grey levels 0, 20, …, 220, each a separate input.
        pagimo::testing::writeFile(name, "P5\n4 2\n255\n" + std::string(8, static_cast<char>(20 * n)));
        inputs += " " + quoted(name);
    }
    const std::string sessions = dir.file("sessions");
    std::string output;
    // PAGIMO_SESSIONS names a folder that does not exist yet. Its absence after the run shows the
    // tool created no session folder. The "2>&1" puts errors into the output that a failure
    // prints.
    const int status = pagimo::testing::runCommand("TMPDIR=" + quoted(dir.file("tmp")) + " PAGIMO_SESSIONS=" +
                                                       quoted(sessions) + " " + quoted(program()) + " " +
                                                       quoted(dir.file("out.tif")) + inputs + " 2>&1",
                                                   &output);
    ASSERT_EQ(status, 0) << output;
    const auto file = tiff::test_pages::ReadWithLibTiff(dir.file("out.tif"));
    ASSERT_EQ(file.Pages.size(), 12u);
    EXPECT_FALSE(std::filesystem::exists(sessions));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
}

// Each case must end with a non-zero status and name the offending path in the output. The
// no-input case only looks for "usage".
TEST(SaveToolTest, ErrorsNameTheFileAndFail) {
    TempDir dir;
    pagimo::testing::writeFile(dir.file("white.pbm"), std::string("P4\n16 1\n") + std::string(2, '\0'));
    pagimo::testing::writeFile(dir.file("junk.pbm"), "not an image");
    struct Case {
        const char* what;
        std::string arguments;
        std::string named;
    };
    const Case cases[] = {
        {"missing input", quoted(dir.file("o.tif")) + " " + quoted(dir.file("none.pbm")), dir.file("none.pbm")},
        {"unreadable input", quoted(dir.file("o.tif")) + " " + quoted(dir.file("junk.pbm")), dir.file("junk.pbm")},
        {"unknown output type", quoted(dir.file("o.png")) + " " + quoted(dir.file("white.pbm")), dir.file("o.png")},
        {"missing folder", quoted(dir.file("no/o.tif")) + " " + quoted(dir.file("white.pbm")), dir.file("no/o.tif")},
        {"no input", quoted(dir.file("o.tif")), "usage"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runSave(c.arguments);
        EXPECT_NE(run.status, 0) << c.what;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << c.what << ": " << run.output;
    }
    // No case may create o.tif. The missing-folder case aims at no/o.tif, which is a different
    // path.
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.tif")));
}

}  // namespace
}  // namespace pagimo
