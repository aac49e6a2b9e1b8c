// pagimo-save --ocr: the option's mistakes are usage errors that say what is wrong, a language
// that is not installed names its package before anything is written, and pages with text
// recognition on still make a document that qpdf accepts.

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace pagimo {
namespace {

using pagimo::testing::TempDir;

// The exit statuses pagimo-save gives for a bad command line and for a failed save.
constexpr int kUsageError = 2;
constexpr int kSaveError = 1;

// Uses the build folder when PAGIMO_BINARY_DIR is set, and otherwise the pagimo-save found on the
// search path.
std::string program() {
    if (const char* build = std::getenv("PAGIMO_BINARY_DIR")) return std::string(build) + "/pagimo-save";
    return "pagimo-save";
}

// Wraps in single quotes for the shell, so spaces and most special characters in paths pass
// through unchanged.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

struct ToolRun {
    int status;
    std::string output;
};

ToolRun runSave(const std::string& arguments) {
    ToolRun run;
    // stderr is merged into the captured output, because the usage and error messages checked
    // below are printed there.
    run.status = pagimo::testing::runCommand(quoted(program()) + " " + arguments + " 2>&1", &run.output);
    return run;
}

class SaveToolOcrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A binary PGM of 300 x 200 pixels, all of them white (0xFF), with a maximum grey value of
        // 255.
        std::string page = "P5\n300 200\n255\n";
        page.append(300 * 200, '\xFF');
        pagimo::testing::writeFile(m_dir.file("page.pgm"), page);
    }
    // Returns the path already quoted, ready to be put into a command line.
    std::string file(const std::string& name) const { return quoted(m_dir.file(name)); }
    TempDir m_dir;
};

TEST_F(SaveToolOcrTest, MistakesInTheOptionAreNamed) {
    struct Case {
        std::string arguments;
        int status;
        std::string said;
        std::string notWritten;
    };
    // A missing language is a save error, not a usage error. The check below confirms that its
    // output file is not created either.
    const Case cases[] = {
        {"--ocr " + file("o.tif") + " " + file("page.pgm"), kUsageError, "--ocr needs a .pdf output", "o.tif"},
        {"--ocr=eng " + file("o.tiff") + " " + file("page.pgm"), kUsageError, "--ocr needs a .pdf output", "o.tiff"},
        {"--ocr=Fra " + file("o.pdf") + " " + file("page.pgm"), kUsageError, "\"Fra\" are not language codes", "o.pdf"},
        {"--ocr= " + file("o.pdf") + " " + file("page.pgm"), kUsageError, "\"\" are not language codes", "o.pdf"},
        {"--ocrfra " + file("o.pdf") + " " + file("page.pgm"), kUsageError, "usage: pagimo-save [--ocr[=LANGS]]", "o.pdf"},
        {"--ocr " + file("o.pdf"), kUsageError, "usage:", "o.pdf"},
        {"--ocr=zzz " + file("o.pdf") + " " + file("page.pgm"), kSaveError, "install the package tesseract-ocr-zzz",
         "o.pdf"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runSave(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.arguments << ": " << run.output;
        // No case may leave its output file behind, so each mistake is caught before anything is
        // written.
        EXPECT_FALSE(std::filesystem::exists(m_dir.file(c.notWritten))) << c.arguments;
    }
}

TEST_F(SaveToolOcrTest, PagesReadForTheirTextMakeAWholeDocument) {
    // The output is deleted after each option, so the checks on the second run cannot pass on the
    // first run's file.
    for (const char* option : {"--ocr", "--ocr=eng"}) {
        const ToolRun run = runSave(std::string(option) + " " + file("o.pdf") + " " + file("page.pgm") + " " +
                                    file("page.pgm") + " " + file("page.pgm"));
        ASSERT_EQ(run.status, 0) << option << ": " << run.output;
        std::string output;
        EXPECT_EQ(pagimo::testing::runCommand("qpdf --check " + file("o.pdf") + " 2>&1", &output), 0) << output;
        // pdfinfo must report exactly three pages, one for each input page.
        EXPECT_EQ(pagimo::testing::runCommand("pdfinfo " + file("o.pdf") + " | grep -q '^Pages: *3$'"), 0) << option;
        std::filesystem::remove(m_dir.file("o.pdf"));
    }
}

}  // namespace
}  // namespace pagimo
