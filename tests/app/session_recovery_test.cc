// The pages a crashed session left: offered back at the next interactive start (Restore,
// Delete, Later), a damaged page named, the others restored; the window's own session goes
// once its pages are saved.

#include "app/save_command.h"
#include "imaging/page_file.h"
#include "imaging/page_list.h"
#include "imaging/session_folder.h"
#include "support/tiff_pages.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace pagimo::app::testing {
namespace {

namespace fs = std::filesystem;

// Each page differs in size (40+n by 20+n, 8-bit gray) and in its byte pattern (i*(n+3) cut to 8
// bits), so SameContent tells pages apart; page 0 is 40 wide and page 2 is 42, as the automatic
// run's check expects.
imaging::TPageBitmap numberedPage(int n) {
    imaging::TPageBitmap page(40 + n, 20 + n, imaging::pf8g);
    for (std::size_t i = 0; i < page.ByteSize(); ++i) page.Bits()[i] = static_cast<std::uint8_t>(i * (n + 3));
    return page;
}

std::string sessionsRoot() { return imaging::SessionsRoot(); }

// A session that died with `count` pages, each with its own resolution and caption, the pages
// at `toBin` (indexes in the list as it stands) set aside; its folder.
std::string crashedSession(int count, const std::vector<int>& toBin = {}, imaging::TSessionInfo info = {}) {
    imaging::TPageList list;
    // Set here over any value the caller gave; the recovery question shows this start time.
    info.Started = {2026, 12, 1, 9, 5, 0, 0};
    list.AttachSession(imaging::TSessionFolder::Create(sessionsRoot(), info.Started), info);
    for (int n = 0; n < count; ++n) {
        const int i = list.AppendPage();
        // A resolution of its own per page, 200+n, so a page's parameters show which page it was.
        list.PageParams(i).DpiX = 200 + n;
        list.SetPageBitmap(i, numberedPage(n));
        list.SetPageCaption(i, "p" + std::to_string(n));
    }
    // Indexes count in the list as it shrinks: with {1, 2}, binning index 1 removes page 1, page 2
    // moves to index 1 and page 3 to index 2, so page 3 goes next; hence "pages 1 and 3".
    for (int i : toBin) list.BinPage(i);
    // Writes the session to disk before the list is destroyed, so the folder holds what a crash
    // would leave.
    list.Flush();
    // The first entry under the sessions root, which is this session's folder when the root held
    // no other.
    return fs::directory_iterator(sessionsRoot())->path().string();  // the list goes: a crash's leftovers
}

std::vector<std::string> sessionFolders() {
    std::vector<std::string> folders;
    // With an error code, a missing root gives an empty list instead of throwing.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sessionsRoot(), error)) folders.push_back(entry.path().string());
    return folders;
}

class SessionRecovery : public WindowTest {
protected:
    // An interactive window; the question comes once the window is up.
    TForm1& startWindow() {
        // Runs the posted work, so the recovery question has been asked and answered before the
        // test looks.
        TForm1& form = createWindow(0);
        m_toolkit.RunPosted();
        return form;
    }
};

TEST_F(SessionRecovery, RestorePutsThePagesBackInOrderWithTheirParameters) {
    const std::string dead = crashedSession(3);
    m_toolkit.RecoveryAnswers = {TRecoveryChoice::Restore};
    TForm1& form = startWindow();
    ASSERT_EQ(m_toolkit.RecoveryQuestions.size(), 1u);
    // The question names the crashed session's start time, written day/month/year.
    EXPECT_NE(m_toolkit.RecoveryQuestions[0].Text.find("01/12/2026 à 09:05"), std::string::npos)
        << m_toolkit.RecoveryQuestions[0].Text;
    EXPECT_NE(m_toolkit.RecoveryQuestions[0].Text.find("3 pages"), std::string::npos);
    EXPECT_EQ(m_toolkit.RecoveryQuestions[0].Restore, "Restaurer");

    imaging::TPageList& pages = form.Ii.Pages();
    ASSERT_EQ(pages.PageCount(), 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(pages.PageBitmap(n)->SameContent(numberedPage(n))) << n;
        EXPECT_EQ(pages.PageParams(n).DpiX, 200 + n);
        EXPECT_EQ(pages.PageCaption(n), "p" + std::to_string(n));
    }
    // The old folder is gone, and the one left is the new window's session.
    EXPECT_FALSE(fs::exists(dead)) << "its pages live in the new session now";
    EXPECT_EQ(sessionFolders().size(), 1u);
}

// Each page is the one with its number: pixels, resolution and caption.
void expectPage(const imaging::TPageBitmap& pixels, const imaging::TImageParams& params, const std::string& caption,
                int n) {
    SCOPED_TRACE("page " + std::to_string(n));
    EXPECT_TRUE(pixels.SameContent(numberedPage(n)));
    EXPECT_EQ(params.DpiX, 200 + n);
    EXPECT_EQ(caption, "p" + std::to_string(n));
}

TEST_F(SessionRecovery, BlankPagesSetAsideComeBackInTheBin) {
    const std::string dead = crashedSession(4, {1, 2});  // pages 1 and 3
    m_toolkit.RecoveryAnswers = {TRecoveryChoice::Restore};
    TForm1& form = startWindow();
    ASSERT_EQ(m_toolkit.RecoveryQuestions.size(), 1u);
    const std::string& text = m_toolkit.RecoveryQuestions[0].Text;
    // Scanned pages and pages set aside are counted apart in the question.
    EXPECT_NE(text.find("2 pages numérisées"), std::string::npos) << text;
    EXPECT_NE(text.find("2 pages vides étaient mises de côté"), std::string::npos) << text;

    imaging::TPageList& pages = form.Ii.Pages();
    ASSERT_EQ(pages.PageCount(), 2);
    expectPage(*pages.PageBitmap(0), pages.PageParams(0), pages.PageCaption(0), 0);
    // Index 1 now holds original page 2, since pages 1 and 3 were binned.
    expectPage(*pages.PageBitmap(1), pages.PageParams(1), pages.PageCaption(1), 2);
    ASSERT_EQ(pages.BinnedCount(), 2);
    expectPage(*pages.BinnedBitmap(0), pages.BinnedParams(0), pages.BinnedCaption(0), 1);
    expectPage(*pages.BinnedBitmap(1), pages.BinnedParams(1), pages.BinnedCaption(1), 3);
    // StoodAt keeps the index a page had when it was binned: 1 and 2, not the original 1 and 3.
    EXPECT_EQ(pages.BinnedStoodAt(0), 1);
    EXPECT_EQ(pages.BinnedStoodAt(1), 2);
    EXPECT_FALSE(fs::exists(dead));

    // The new session keeps the bin as well, for the next crash.
    pages.Flush();
    const std::vector<std::string> folders = sessionFolders();
    ASSERT_EQ(folders.size(), 1u);
    std::ifstream file(folders[0] + "/manifest", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const imaging::TManifest manifest = imaging::DecodeManifest(bytes.data(), bytes.size());
    EXPECT_EQ(manifest.Pages.size(), 2u);
    ASSERT_EQ(manifest.Binned.size(), 2u);
    EXPECT_EQ(manifest.Binned[1].StoodAt, 2);
    // The second binned page is original page 3, so 200 + 3.
    EXPECT_EQ(manifest.Binned[1].Page.Params.DpiX, 203);
}

TEST_F(SessionRecovery, ASessionOfBlankPagesOnlyIsOfferedToo) {
    // One page, binned at once, so no page is left in the list.
    crashedSession(1, {0});
    m_toolkit.RecoveryAnswers = {TRecoveryChoice::Restore};
    TForm1& form = startWindow();
    ASSERT_EQ(m_toolkit.RecoveryQuestions.size(), 1u);
    EXPECT_NE(m_toolkit.RecoveryQuestions[0].Text.find("1 page vide était mise de côté"), std::string::npos);
    EXPECT_EQ(form.Ii.Pages().PageCount(), 0);
    EXPECT_EQ(form.Ii.Pages().BinnedCount(), 1);
}

// An unattended run saves what the crashed run would have saved: its document, not its bin.
TEST_F(SessionRecovery, AnAutomaticRunSavesACrashedRunsPagesWithoutItsBin) {
    imaging::TSessionInfo info;
    info.Kind = imaging::TSessionKind::Automatic;
    info.Directory = homeFile("out");
    info.Output = imaging::TSessionOutput::Tiff;
    crashedSession(4, {1, 2}, info);  // pages 0 and 2 stay in the document
    // Written before the window starts; createWindow(1) below starts an unattended run, which asks
    // no question.
    writeSettings("ScanManuel=O\r\n");
    createWindow(1);
    std::vector<std::string> saved;
    for (const auto& entry : fs::directory_iterator(homeFile("out"))) saved.push_back(entry.path().string());
    ASSERT_EQ(saved.size(), 1u);
    std::string report;
    // Widths 40 and 42 are pages 0 and 2; the binned pages 1 and 3 (41 and 43 wide) are not in the
    // document.
    EXPECT_EQ(pagimo::testing::tiffPageWidths(saved[0], report), (std::vector<std::string>{"40", "42"})) << report;
    EXPECT_NE(joinLines(window().Memo1.Lines()).find("2 pages d'une exécution interrompue"), std::string::npos)
        << joinLines(window().Memo1.Lines());
}

TEST_F(SessionRecovery, DeleteRemovesTheFolderAndLaterKeepsItForTheNextStart) {
    const std::string dead = crashedSession(2);
    m_toolkit.RecoveryAnswers = {TRecoveryChoice::Later};
    startWindow();
    EXPECT_EQ(window().Ii.Pages().PageCount(), 0);
    EXPECT_TRUE(fs::exists(dead));

    // The next start replaces the window; the old questions are cleared so the count below covers
    // this start only.
    m_toolkit.RecoveryAnswers = {TRecoveryChoice::Delete};
    m_toolkit.RecoveryQuestions.clear();
    startWindow();  // the next start asks again
    ASSERT_EQ(m_toolkit.RecoveryQuestions.size(), 1u);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_EQ(window().Ii.Pages().PageCount(), 0);
}

TEST_F(SessionRecovery, ADamagedPageIsNamedAndTheOthersAreRestored) {
    const std::string dead = crashedSession(3);
    // The page file names are read before any damage, to pick which file to cut.
    const imaging::TManifest manifest = *imaging::TSessionFolder::TryAdopt(dead)->ReadManifest();
    const std::string damaged = dead + "/" + manifest.Pages[1].File;
    // Page index 1 loses its last 5 bytes.
    fs::resize_file(damaged, fs::file_size(damaged) - 5);
    m_toolkit.RecoveryAnswers = {TRecoveryChoice::Restore};
    TForm1& form = startWindow();

    ASSERT_EQ(m_toolkit.RecoveryQuestions.size(), 1u);
    const std::string& text = m_toolkit.RecoveryQuestions[0].Text;
    // Pages are named from 1, so index 1 is "Page 2".
    EXPECT_NE(text.find("Page 2: "), std::string::npos) << text;
    EXPECT_NE(text.find(manifest.Pages[1].File), std::string::npos) << text;
    ASSERT_EQ(form.Ii.Pages().PageCount(), 2);
    // The second restored page is original index 2, hence 202.
    EXPECT_EQ(form.Ii.Pages().PageParams(1).DpiX, 202);
    // The damaged page stays for the user to decide on; nothing else is left there.
    EXPECT_TRUE(fs::exists(damaged));
    // Files of pages that were restored are no longer in the crashed folder.
    EXPECT_FALSE(fs::exists(dead + "/" + manifest.Pages[0].File));
}

// Damage a crashed session may hold: the pages that read are offered, the rest named.
struct DamageCase {
    const char* name;
    // Gets the crashed folder and the manifest as it was read before any damage.
    std::function<void(const std::string& folder, const imaging::TManifest& manifest)> damage;
    int restored;
    const char* named;      // what the question says of it
    bool withParameters;    // the list was read, so the pages keep their parameters
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedSession : public SessionRecovery, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedSession, OffersWhatReadsAndNamesTheRest) {
    const DamageCase& c = GetParam();
    const std::string dead = crashedSession(3);
    c.damage(dead, *imaging::TSessionFolder::TryAdopt(dead)->ReadManifest());
    m_toolkit.RecoveryAnswers = {TRecoveryChoice::Restore};
    TForm1& form = startWindow();

    ASSERT_EQ(m_toolkit.RecoveryQuestions.size(), 1u);
    const std::string& text = m_toolkit.RecoveryQuestions[0].Text;
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    imaging::TPageList& pages = form.Ii.Pages();
    ASSERT_EQ(pages.PageCount(), c.restored);
    // E.g. PageFileTooLong restores pages 0 and 1 with 200 and 201, so the test holds; when the
    // manifest could not be read, no restored page may keep its stored resolution.
    for (int i = 0; i < pages.PageCount(); ++i) EXPECT_EQ(pages.PageParams(i).DpiX == 200 + i, c.withParameters) << i;
    EXPECT_TRUE(fs::exists(dead)) << "what could not be read stays for the user to decide on";
}

void resizeBy(const std::string& path, int bytes) {
    // Computed as a signed size so that a negative count shrinks the file.
    fs::resize_file(path, static_cast<std::uintmax_t>(static_cast<std::intmax_t>(fs::file_size(path)) + bytes));
}

void rewriteVersion(const std::string& path) {
    // Opened for reading and writing, so the file is not truncated and only the four bytes written
    // change.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(8);
    const char newer[4] = {99, 0, 0, 0};
    file.write(newer, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedSession,
    ::testing::Values(
        DamageCase{"ManifestCutInTheMiddle", [](const std::string& folder, const imaging::TManifest&) {
                       // Cuts the manifest to half its size, rounded as integer division does.
                       resizeBy(folder + "/manifest", -static_cast<int>(fs::file_size(folder + "/manifest") / 2));
                   }, 3, "manifest", false},
        DamageCase{"ManifestOfANewerVersion",
                   [](const std::string& folder, const imaging::TManifest&) { rewriteVersion(folder + "/manifest"); }, 3,
                   "newer version", false},
        DamageCase{"PageFileTooLong", [](const std::string& folder, const imaging::TManifest& manifest) {
                       resizeBy(folder + "/" + manifest.Pages[2].File, 7);
                   }, 2, "Page 3: ", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionRecovery, TheWindowsSessionGoesWhenItsPagesAreSavedAndStaysWhenTheyAreNot) {
    for (const bool save : {true, false}) {
        // With no answer given, the question is answered Later.
        m_toolkit.RecoveryAnswers.clear();  // a question is answered Later
        {
            TForm1& form = startWindow();
            form.Ii.Pages().SetPageBitmap(form.Ii.Pages().AppendPage(), numberedPage(1));
            if (save) {
                m_toolkit.SaveDialogAnswers = {homeFile("out.pdf")};
                // The save runs as a window event, with the save dialog answered by the file name
                // above.
                form.RunEvent([&form] { form.num_enregistre.Click(); });
                ASSERT_TRUE(fs::exists(homeFile("out.pdf")));
            }
            EXPECT_EQ(sessionFolders().size(), 1u);
        }
        // Replacing the window destroys the previous one: a saved window's session goes, leaving 1
        // folder; an unsaved one's stays beside the new window's, leaving 2.
        createWindow(0);  // the first window goes with it
        EXPECT_EQ(sessionFolders().size(), save ? 1u : 2u) << (save ? "saved" : "unsaved");
    }
}

}  // namespace
}  // namespace pagimo::app::testing
