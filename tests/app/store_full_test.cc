// A disk that cannot take the pages any more during a scan: the scan stops with a message that
// says why, and every page received stays in the strip.

#include "app/scan_fixture.h"
#include "imaging/page_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/resource.h>

namespace pagimo::app::testing {
namespace {

// Files above a few bytes cannot be written while it lives, as on a full disk.
class TinyFileLimit {
public:
    TinyFileLimit() {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit tiny = m_old;
        tiny.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~TinyFileLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, SIG_DFL);
    }

private:
    rlimit m_old{};
};

constexpr const char* kStoreFailure = "Les pages ne peuvent plus être conservées sur le disque : ";

TEST_F(ScanTest, AFullDiskStopsTheScanAndKeepsThePagesReceived) {
    scannerPages(5, 40, 12, 1);
    TForm1& form = startWindow(0);
    {
        TinyFileLimit full;
        form.num_scan_btn.Click();
        settle();
    }
    const auto& lines = form.Memo1.Lines();
    const auto told = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& line) { return line.rfind(kStoreFailure, 0) == 0; });
    ASSERT_NE(told, lines.end()) << "the journal says why the scan stopped";
    EXPECT_NE(told->find("File too large"), std::string::npos) << *told;
    ASSERT_EQ(m_toolkit.Messages.size(), 1u);
    EXPECT_EQ(m_toolkit.Messages[0], *told);
    EXPECT_FALSE(form.Scanning());
    const imaging::TPageList& pages = form.Ii.Pages();
    ASSERT_GE(pages.PageCount(), 1);
    for (int i = 0; i < pages.PageCount(); ++i) EXPECT_EQ(pages.PageBitmap(i)->Width(), 40) << "page " << i + 1;
}

}  // namespace
}  // namespace pagimo::app::testing
