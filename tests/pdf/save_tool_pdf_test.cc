// pagimo-save writing PDF, end to end: image files in, the built program, a document that
// poppler and qpdf read back.

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pagimo::pdf {
namespace {

using pagimo::testing::readFile;
using pagimo::testing::runCommand;
using pagimo::testing::TempDir;
using pagimo::testing::writeFile;

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The built program's folder comes from PAGIMO_BINARY_DIR, or the current folder if it is unset.
std::string program() {
    const char* build = std::getenv("PAGIMO_BINARY_DIR");
    return std::string(build != nullptr ? build : ".") + "/pagimo-save";
}

// A PBM page of width x height pixels: text-like bands, 1 = black.
std::string Pbm(int width, int height) {
    // PBM P4 rows are padded to whole bytes: 850 pixels give (850 + 7) / 8 = 106 bytes a row.
    const int rowBytes = (width + 7) / 8;
    std::string data = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < rowBytes; ++i) data += static_cast<char>((y / 10) % 3 == 0 ? 0x5A ^ i : 0);
    return data;
}

std::string Ppm(int width, int height) {
    std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // Three bytes a pixel, with channels varying at different periods so the image is not flat.
    for (int i = 0; i < width * height; ++i) data += std::string{static_cast<char>(i % 251), '\x80', static_cast<char>(i % 199)};
    return data;
}

TEST(SaveToolPdf, PagesBecomeGroup4AndJpegOnLetterOrLegal) {
    // The test is skipped, not failed, when the program has not been built.
    if (!std::filesystem::exists(program())) GTEST_SKIP() << program() << " is not built";
    TempDir dir;
    writeFile(dir.file("letter.pbm"), Pbm(850, 1100));
    writeFile(dir.file("legal.pbm"), Pbm(2550, 4200));  // 14 inches at the 300 dpi a PBM is read with
    writeFile(dir.file("photo.ppm"), Ppm(425, 550));
    const std::string out = dir.file("Scan.PDF");
    std::string output;
    ASSERT_EQ(runCommand(quoted(program()) + " " + quoted(out) + " " + quoted(dir.file("letter.pbm")) + " " +
                             quoted(dir.file("legal.pbm")) + " " + quoted(dir.file("photo.ppm")),
                         &output),
              0)
        << output;
    // A successful run prints nothing.
    EXPECT_EQ(output, "");

    // tr -s squeezes runs of spaces, so the expected text does not depend on how pdfinfo aligns
    // its columns.
    ASSERT_EQ(runCommand("pdfinfo -f 1 -l 3 " + quoted(out) + " | tr -s ' '", &output), 0) << output;
    EXPECT_NE(output.find("Pages: 3"), std::string::npos) << output;
    EXPECT_NE(output.find("Page 1 size: 612 x 792 pts"), std::string::npos) << output;
    EXPECT_NE(output.find("Page 2 size: 612 x 1008 pts"), std::string::npos) << output;
    EXPECT_NE(output.find("Page 3 size: 612 x 792 pts"), std::string::npos) << output;

    ASSERT_EQ(runCommand("pdfimages -list " + quoted(out) + " | tr -s ' '", &output), 0) << output;
    // Columns are page, image number, type, width, height, colour, components, bits and encoding.
    // Bilevel pages are 1-bit gray CCITT, the photo 8-bit RGB JPEG.
    EXPECT_NE(output.find("1 0 image 850 1100 gray 1 1 ccitt"), std::string::npos) << output;
    EXPECT_NE(output.find("2 1 image 2550 4200 gray 1 1 ccitt"), std::string::npos) << output;
    EXPECT_NE(output.find("3 2 image 425 550 rgb 3 8 jpeg"), std::string::npos) << output;

    // qpdf --check must exit 0 on the written file.
    ASSERT_EQ(runCommand("qpdf --check " + quoted(out), &output), 0) << output;
    // The three inputs and the document; no temporary file beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 4);
}

TEST(SaveToolPdf, UnreadableInputLeavesAnExistingDocumentAlone) {
    if (!std::filesystem::exists(program())) GTEST_SKIP() << program() << " is not built";
    TempDir dir;
    const std::string out = dir.file("out.pdf");
    writeFile(out, "previous");
    // The header promises 100 x 100 pixels but no data follows, so the input cannot be read.
    writeFile(dir.file("broken.pbm"), "P4\n100 100\n");
    std::string output;
    // The program must fail and name the bad input, and the existing document must stay as it was.
    EXPECT_NE(runCommand(quoted(program()) + " " + quoted(out) + " " + quoted(dir.file("broken.pbm")), &output), 0);
    EXPECT_NE(output.find("broken.pbm"), std::string::npos) << output;
    EXPECT_EQ(readFile(out), "previous");
}

}  // namespace
}  // namespace pagimo::pdf
