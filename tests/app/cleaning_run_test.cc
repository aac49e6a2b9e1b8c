// Unattended runs on the SANE test device, which has none of the cleaning capabilities, so the
// program cleans the pages itself: blank pages left out (a run of blank pages saves nothing and
// says why), and colour pages without colour saved as black and white.

#include "app/program_fixture.h"
#include "support/sane_test_config.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace pagimo::app::testing {
namespace {

using Lines = std::vector<std::string>;

// One unattended run on a picture: the exit status expected, how many pages the PDF must have, and
// the text the log must contain.
struct BlankRunCase {
    const char* Name;
    const char* Picture;
    Lines Settings;
    int ExitStatus;
    // With zero pages expected, the run must leave the output folder empty.
    int PagesSaved;  // 0: no document
    std::vector<const char*> LogHas;  // when the run writes a log
};

// gtest shows the case by its name in test output.
void PrintTo(const BlankRunCase& c, std::ostream* out) { *out << c.Name; }

// Runs on the test device showing one of its pictures.
class PictureRunTest : public PagimoProgramTest {
protected:
    // A new device config is written from the current one, with the "Solid black" picture line
    // replaced by the one asked for. m_saneConfig then points to it so that later runs use this
    // picture.
    void usePicture(const std::string& picture) {
        const std::string config = m_folder.file("sane");
        pagimo::testing::writeTestDeviceConfig(config, m_saneConfig,
                                               {{"test-picture \"Solid black\"", "test-picture \"" + picture + "\""}});
        m_saneConfig = config;
    }
};

class BlankRunTest : public PictureRunTest, public ::testing::WithParamInterface<BlankRunCase> {};

TEST_P(BlankRunTest, BlankPagesAreLeftOutOnlyWhenAsked) {
    const BlankRunCase& c = GetParam();
    usePicture(c.Picture);
    // The base settings scan from the test device into a PDF in out(). Each case's settings are
    // added after these.
    Lines settings{"ScanSource=frontend-tester", "pdf=O", "ScanPPPNB=0", "directory=" + out()};
    settings.insert(settings.end(), c.Settings.begin(), c.Settings.end());
    // On a wrong exit status the run's stderr is printed to help explain it.
    ASSERT_EQ(runPagimo(settings), c.ExitStatus) << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    if (c.PagesSaved == 0) {
        EXPECT_TRUE(filesIn(out()).empty());
    } else {
        const std::string pdf = savedDocument(".pdf");
        ASSERT_FALSE(pdf.empty());
        std::string output;
        // pdfinfo's "Pages:" line is matched with the count followed by a newline, so an expected
        // 10 cannot match 100.
        ASSERT_EQ(pagimo::testing::runCommand("pdfinfo '" + pdf + "' 2>&1", &output), 0) << output;
        EXPECT_TRUE(std::regex_search(output, std::regex("Pages: +" + std::to_string(c.PagesSaved) + "\\n"))) << output;
    }
    // Cases with no log text skip reading the log.
    if (c.LogHas.empty()) return;
    const std::string log = logText();
    for (const char* line : c.LogHas) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// White pages are set aside only when ScanVide=O is set; then the run exits 2 and logs that all 10
// pages were blank. The grid is kept unless seuilvide=100 raises the threshold above it.
INSTANTIATE_TEST_SUITE_P(
    TestDevice, BlankRunTest,
    ::testing::Values(
        BlankRunCase{"WhitePagesSetAside", "Solid white", {"ScanVide=O"}, 2, 0,
                     {"Detection des pages vide activée\nPages vides mises de côté par le programme\n",
                      "Aucune page enregistrée : toutes les pages sont vides, pages mises de côté : 10\n"}},
        BlankRunCase{"WhitePagesSetAsideInEnglish", "Solid white", {"ScanVide=O", "Langue=ANG"}, 2, 0,
                     {"Auto discarde blank page on\nBlank pages set aside by the program\n",
                      "No page saved: every page is blank, pages set aside: 10\n"}},
        BlankRunCase{"WhitePagesKeptWithoutTheOption", "Solid white", {}, 0, 10, {}},
        BlankRunCase{"GridPagesKept", "Grid", {"ScanVide=O"}, 0, 10, {}},
        BlankRunCase{"AThresholdAboveTheGridSetsItAside", "Grid", {"ScanVide=O", "seuilvide=100"}, 2, 0,
                     {"pages mises de côté : 10\n"}}),
    [](const ::testing::TestParamInfo<BlankRunCase>& info) { return std::string(info.param.Name); });

// What pdfimages says of each image: "ccitt" for 1 bit, "jpeg rgb", "jpeg gray".
std::vector<std::string> imageCodings(const std::string& pdf) {
    // Each row of pdfimages -list that fits the pattern adds its encoding (group 2) and then its
    // colour word (group 1); rows that don't fit, such as the header, are skipped.
    std::string output;
    EXPECT_EQ(pagimo::testing::runCommand("pdfimages -list '" + pdf + "' 2>&1", &output), 0) << output;
    std::vector<std::string> codings;
    const std::regex row("^ *[0-9]+ +[0-9]+ +image +[0-9]+ +[0-9]+ +([a-z]+) +[0-9]+ +[0-9]+ +([a-z0-9]+)");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, row)) codings.push_back(match[2].str() + " " + match[1].str());
    }
    return codings;
}

// A colour run on one picture, and the single coding every saved page must have.
struct ColourRunCase {
    const char* Name;
    const char* Picture;
    Lines Settings;
    const char* Coding;  // of every page
};

void PrintTo(const ColourRunCase& c, std::ostream* out) { *out << c.Name; }

class ColourRunTest : public PictureRunTest, public ::testing::WithParamInterface<ColourRunCase> {};

TEST_P(ColourRunTest, ColourStaysOnlyWhereThereIsColour) {
    const ColourRunCase& c = GetParam();
    usePicture(c.Picture);
    // Colour scanning is on; the cases add couleurauto=O when grey pages should become one bit.
    Lines settings{"ScanSource=frontend-tester", "pdf=O", "couleur=O", "ScanPPPCouleur=0", "directory=" + out()};
    settings.insert(settings.end(), c.Settings.begin(), c.Settings.end());
    ASSERT_EQ(runPagimo(settings), 0) << pagimo::testing::readFile(m_folder.file("stderr.txt"));
    const std::string pdf = savedDocument(".pdf");
    ASSERT_FALSE(pdf.empty());
    // Exactly ten images must be found, all with the case's coding: one page that differs, or a
    // missing or extra image, fails.
    EXPECT_EQ(imageCodings(pdf), Lines(10, c.Coding));
}

// With couleurauto=O the grid is saved as CCITT grey and the colour pattern as JPEG RGB; without
// the option the grid stays JPEG RGB.
INSTANTIATE_TEST_SUITE_P(
    TestDevice, ColourRunTest,
    ::testing::Values(ColourRunCase{"BlackAndWhiteGridAsOneBit", "Grid", {"couleurauto=O"}, "ccitt gray"},
                      ColourRunCase{"ColourPatternKept", "Color pattern", {"couleurauto=O"}, "jpeg rgb"},
                      ColourRunCase{"GridInColourWithoutTheOption", "Grid", {}, "jpeg rgb"}),
    [](const ::testing::TestParamInfo<ColourRunCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pagimo::app::testing
