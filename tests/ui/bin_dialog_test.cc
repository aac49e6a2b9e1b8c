// The blank pages' bin on screen: the button under the strip counts them, its dialog shows them
// with a large view of the one chosen, and "Put back" returns the selected ones to the strip. A
// picture of the dialog is kept for review in both languages.

#include "ui/bin_dialog.h"
#include "ui/page_strip_view.h"
#include "ui/ui_fixture.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace pagimo::ui::testing {
namespace {

struct BinCase {
    const char* language;
    const char* countCaption;
    const char* putBack;
};

void PrintTo(const BinCase& c, std::ostream* out) { *out << c.language; }

class BinOnScreen : public UiTest, public ::testing::WithParamInterface<BinCase> {};

TEST_P(BinOnScreen, TheDialogPutsBackTheSelectedPages) {
    const BinCase& c = GetParam();
    startWithThreePages(c.language);
    imaging::TPageBitmap blank(170, 220, imaging::pf24RGB);
    blank.Fill(0xF2);  // a blank sheet, a shade darker than the paper's white
    pages().SetPageBitmap(pages().AppendPage(), std::move(blank));
    const imaging::TPageBitmap second = *pages().PageBitmap(1);
    pages().BinPage(3);
    pages().BinPage(1);
    settle();
    auto* count = window().widget<QPushButton>("num_corbeille");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text().toStdString(), c.countCaption);
    EXPECT_TRUE(count->isEnabled());

    QImage picture;
    bool viewShown = false;
    m_answers.push_back([&](QDialog& shown) {
        auto& dialog = dynamic_cast<BinDialog&>(shown);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* list = dialog.findChild<QListWidget*>("binPages");
        auto* putBack = dialog.findChild<QPushButton*>("putBack");
        auto* view = dialog.findChild<QLabel*>("binView");
        if (list == nullptr || putBack == nullptr || view == nullptr) {
            ADD_FAILURE() << "the dialog lacks its parts";
            return static_cast<int>(QDialog::Rejected);
        }
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(putBack->text().toStdString(), c.putBack);
        list->setCurrentRow(1);  // the page that was second
        settle();
        viewShown = !view->pixmap().isNull();
        picture = dialog.grab().toImage();
        putBack->click();
        dialog.hide();
        return dialog.result();
    });
    click("num_corbeille");
    settle();
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_TRUE(viewShown) << "the large view shows the page chosen";
    ASSERT_EQ(pages().PageCount(), 3);
    EXPECT_TRUE(pages().PageBitmap(1)->SameContent(second)) << "back where it stood";
    EXPECT_EQ(pages().SelectedIndex(), 1);
    EXPECT_EQ(pages().BinnedCount(), 1);
    EXPECT_EQ(window().strip().model()->rowCount(), 3);
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(picture.width(), 800);
    EXPECT_LE(picture.height(), 600);
    const std::string file = screenshotFolder() + "/blank_pages_" + c.language + ".png";
    EXPECT_TRUE(picture.save(QString::fromStdString(file), "PNG")) << file;
}

class BinDoubleClick : public UiTest {};

TEST_F(BinDoubleClick, PutsBackThePageClicked) {
    startWithThreePages("fr");
    const imaging::TPageBitmap first = *pages().PageBitmap(0);
    pages().BinPage(2);
    pages().BinPage(0);
    m_answers.push_back([](QDialog& dialog) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* list = dialog.findChild<QListWidget*>("binPages");
        if (list == nullptr) return static_cast<int>(QDialog::Rejected);
        list->setCurrentRow(0);  // selected, yet the one double-clicked is the one that goes back
        QCoreApplication::processEvents();  // the items laid out
        const QRect cell = list->visualItemRect(list->item(1));
        EXPECT_FALSE(cell.isEmpty());
        // The first click of a double click arrives as a click of its own.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        dialog.hide();
        return dialog.result();
    });
    click("num_corbeille");
    settle();
    ASSERT_EQ(pages().PageCount(), 2);
    EXPECT_TRUE(pages().PageBitmap(0)->SameContent(first));
    EXPECT_EQ(pages().BinnedCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Languages, BinOnScreen,
                         ::testing::Values(BinCase{"fr", "Pages vides : 2", "Remettre"},
                                           BinCase{"en", "Blank pages: 2", "Put back"}),
                         [](const auto& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace pagimo::ui::testing
