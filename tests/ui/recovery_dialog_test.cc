// The question about a crashed session's pages, as the window asks it once it shows: each
// button does what it says, in both languages, and a picture of the question is kept for review.

#include "imaging/page_list.h"
#include "imaging/session_folder.h"
#include "ui/page_strip_view.h"
#include "ui/ui_fixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <filesystem>
#include <ostream>

namespace pagimo::ui::testing {
namespace {

namespace fs = std::filesystem;

// A session that died holding three pages marked 0, 1, 2 at 150 dpi; its folder.
std::string crashedSession() {
    // The page list attaches a session folder under SessionsRoot, appends three pages marked 0, 1
    // and 2, and Flush writes them, leaving a folder as a process that died would.
    imaging::TPageList list;
    imaging::TSessionInfo info;
    info.Started = {2026, 12, 1, 9, 5, 0, 0};
    list.AttachSession(imaging::TSessionFolder::Create(imaging::SessionsRoot(), info.Started), info);
    for (int n = 0; n < 3; ++n) {
        const int i = list.AppendPage();
        list.PageParams(i).DpiX = 150;
        list.SetPageBitmap(i, patternPage(40, 60, static_cast<std::uint8_t>(n)));
    }
    list.Flush();
    // Takes the first entry under SessionsRoot, so this session's folder has to be the only one
    // there.
    return fs::directory_iterator(imaging::SessionsRoot())->path().string();
}

// pagesRestored is the page count expected after the answer, folderStays whether the dead
// session's folder is still on disk, and secondPageDamaged cuts page 2's file before the window
// starts.
struct RecoveryCase {
    const char* name;
    bool english;
    const char* button;  // the one clicked
    int pagesRestored;
    bool folderStays;
    bool secondPageDamaged = false;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const RecoveryCase& c, std::ostream* out) { *out << c.name; }

class RecoveryDialog : public UiTest, public ::testing::WithParamInterface<RecoveryCase> {
protected:
    // The next message box: its picture kept, then the button with `text` clicked.
    void answerWith(const QString& text) {
        // The dialog is shown so it can be grabbed once exposed; then the button whose text
        // matches is clicked, none if nothing matches, and Accepted is returned either way.
        m_answers.push_back([this, text](QDialog& dialog) {
            dialog.show();
            if (QTest::qWaitForWindowExposed(&dialog)) m_picture = dialog.grab().toImage();
            for (QAbstractButton* button : static_cast<QMessageBox&>(dialog).buttons())
                if (button->text() == text) button->click();
            dialog.hide();
            return static_cast<int>(QDialog::Accepted);
        });
    }
    QImage m_picture;
};

TEST_P(RecoveryDialog, EachButtonDoesWhatItSays) {
    const RecoveryCase& c = GetParam();
    const std::string dead = crashedSession();
    if (c.secondPageDamaged) {
        // The manifest gives the second page's file, which is cut to half its size.
        const imaging::TManifest manifest = *imaging::TSessionFolder::TryAdopt(dead)->ReadManifest();
        const std::string page = dead + "/" + manifest.Pages[1].File;
        fs::resize_file(page, fs::file_size(page) / 2);
    }
    // Langue=ANG in Kapi.ini makes the window start in English.
    if (c.english) writeHomeFile("Kapi.ini", "Langue=ANG\r\n");
    // The answer is queued before startWindow because the question comes as the window shows.
    answerWith(QString::fromUtf8(c.button));
    startWindow();
    ASSERT_TRUE(waitUntil([&] { return !m_dialogs.empty(); }, 5000)) << "no question";
    ASSERT_EQ(m_dialogs.size(), 1u);
    const QString text = m_dialogs[0].text;
    EXPECT_TRUE(text.contains(c.english ? "2026-12-01 at 09:05" : QString::fromUtf8("01/12/2026 à 09:05"))) << text.toStdString();
    EXPECT_EQ(text.contains("Page 2: "), c.secondPageDamaged) << text.toStdString();
    settle();

    ASSERT_EQ(pages().PageCount(), c.pagesRestored);
    for (int n = 0; n < c.pagesRestored; ++n) {
        // With page 2 damaged only marks 0 and 2 come back, so index 1 holds mark 2.
        EXPECT_EQ(mark(n), c.secondPageDamaged && n == 1 ? 2 : n);
        EXPECT_EQ(pages().PageParams(n).DpiX, 150);
    }
    EXPECT_EQ(window().strip().model()->rowCount(), c.pagesRestored);
    // Restore and Delete remove the folder; Later keeps it, as does a restore that had to skip a
    // damaged page.
    EXPECT_EQ(fs::exists(dead), c.folderStays);
    // The picture stays null if the dialog was never exposed, and then no screenshot is written.
    if (!m_picture.isNull())
        m_picture.save(QString::fromStdString(screenshotFolder() + "/recovery_" + c.name + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Buttons, RecoveryDialog,
                         ::testing::Values(RecoveryCase{"Restore", false, "Restaurer", 3, false},
                                           RecoveryCase{"Delete", false, "Supprimer", 0, false},
                                           RecoveryCase{"Later", false, "Plus tard", 0, true},
                                           RecoveryCase{"RestoreInEnglish", true, "Restore", 3, false},
                                           RecoveryCase{"RestoreWithADamagedPage", false, "Restaurer", 2, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagimo::ui::testing
