#pragma once
// What the independent readers say of a written document: qpdf's structure check and the
// renderers' messages.

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace pagimo::pdf::testing {

inline void ExpectQpdfFindsNoProblem(const std::string& pdf) {
    std::string output;
    EXPECT_EQ(pagimo::testing::runCommand("qpdf --check '" + pdf + "'", &output), 0) << output;
    EXPECT_NE(output.find("No syntax or stream encoding errors found"), std::string::npos) << output;
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
}

// Debian's mupdf is built without a colour management library and says so on every run;
// that line is about the tool, not the document.
inline std::string WithoutMupdfBuildNotice(std::string output) {
    const std::string notice = "warning: ICC support is not available\n";
    for (auto at = output.find(notice); at != std::string::npos; at = output.find(notice)) output.erase(at, notice.size());
    return output;
}

}  // namespace pagimo::pdf::testing
