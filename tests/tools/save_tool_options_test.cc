// pagimo-save's cleaning options: every mistake is a usage error that says what is wrong, shows
// the usage and writes nothing.

#include "tools/save_tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pagimo {
namespace {

using namespace pagimo::testing;

// Each case runs the tool with one option mistake and checks four things: status
// kSaveToolUsageError (2), the exact complaint after "pagimo-save: ", the usage line, and that
// o.pdf was never written.
TEST(SaveToolOptionsTest, MistakesAreNamedWithTheUsage) {
    TempDir dir;
    // A 4 x 2 all-white 8-bit PGM, which the tool can read, so any failure must come from the
    // options alone.
    writeFile(dir.file("page.pgm"), "P5\n4 2\n255\n" + std::string(8, '\xFF'));
    // The output path comes first and the input second, the order in which the tool takes OUTPUT
    // and INPUT.
    const std::string files = Quoted(dir.file("o.pdf")) + " " + Quoted(dir.file("page.pgm"));
    struct Case {
        std::string options;
        std::string said;
    };
    // A bare "--blank" is reported as an empty value, like "--blank=". "BIN" is rejected, so
    // values are case-sensitive. A threshold without --blank has its own message. Only the
    // spelling --colour-auto is known.
    const Case cases[] = {
        {"--blank=keep", "--blank takes bin or drop, not \"keep\""},
        {"--blank", "--blank takes bin or drop, not \"\""},
        {"--blank=", "--blank takes bin or drop, not \"\""},
        {"--blank=BIN", "--blank takes bin or drop, not \"BIN\""},
        {"--blank-threshold=0.5", "--blank-threshold needs --blank=bin or --blank=drop"},
        {"--blank=drop --blank-threshold=abc", "--blank-threshold takes a percentage from 0 to 100, not \"abc\""},
        {"--blank=drop --blank-threshold=", "--blank-threshold takes a percentage from 0 to 100, not \"\""},
        {"--blank=drop --blank-threshold=-1", "--blank-threshold takes a percentage from 0 to 100, not \"-1\""},
        {"--blank=drop --blank-threshold=100.5", "--blank-threshold takes a percentage from 0 to 100, not \"100.5\""},
        {"--blank=drop --blank-threshold=2%", "--blank-threshold takes a percentage from 0 to 100, not \"2%\""},
        {"--blank=drop --blank-threshold=nan", "--blank-threshold takes a percentage from 0 to 100, not \"nan\""},
        {"--deskew=yes", "--deskew takes no value"},
        {"--crop-borders=1", "--crop-borders takes no value"},
        {"--upright=90", "--upright takes no value"},
        {"--colour-auto=on", "--colour-auto takes no value"},
        {"--deskew --deskew", "--deskew is given twice"},
        {"--blank=bin --blank=drop", "--blank is given twice"},
        {"--color-auto", "unknown option --color-auto"},
        {"--deskew " + Quoted(dir.file("o.pdf")), "an OUTPUT and at least one INPUT are needed"},
    };
    for (const Case& c : cases) {
        // Only the last case names o.pdf itself, so it leaves out the input, and the shared file
        // list is not appended. Every other case gets the output and the input after its options.
        const bool withFiles = c.options.find("o.pdf") == std::string::npos;
        const TToolRun run = RunSaveTool(c.options + (withFiles ? " " + files : ""));
        EXPECT_EQ(run.Status, kSaveToolUsageError) << c.options << ": " << run.Output;
        // The trailing "\n" makes the complaint a whole line, so a longer message that starts the
        // same way does not pass.
        EXPECT_NE(run.Output.find("pagimo-save: " + c.said + "\n"), std::string::npos)
            << c.options << ": " << run.Output;
        EXPECT_NE(run.Output.find("usage: pagimo-save [--ocr[=LANGS]] [--deskew] [--crop-borders] [--upright]"), std::string::npos) << c.options;
        // All cases share one folder, so this also shows that no earlier case left o.pdf behind.
        EXPECT_FALSE(std::filesystem::exists(dir.file("o.pdf"))) << c.options;
    }
}

// Options end at "--": files whose names start with two dashes can still be named.
TEST(SaveToolOptionsTest, DoubleDashEndsTheOptions) {
    TempDir dir;
    writeFile(dir.file("--page.pgm"), "P5\n4 2\n255\n" + std::string(8, '\xFF'));
    // The tool runs from inside the folder, so relative names that start with "--" reach it as
    // they stand.
    const std::string inDir = "cd " + Quoted(dir.path()) + " && " + Quoted(SaveToolProgram()) + " ";
    std::string output;
    // Without "--", "--o.tif" is taken as an option and rejected before any file is read.
    EXPECT_EQ(runCommand(inDir + "--deskew --o.tif --page.pgm", &output), kSaveToolUsageError) << output;
    EXPECT_NE(output.find("unknown option --o.tif"), std::string::npos) << output;
    // After "--" both names are files: the save succeeds and writes "--o.tif".
    EXPECT_EQ(runCommand(inDir + "--deskew -- --o.tif --page.pgm", &output), 0) << output;
    EXPECT_TRUE(std::filesystem::exists(dir.file("--o.tif")));
}

}  // namespace
}  // namespace pagimo
