// The window's keys, as a person presses them, and the question when the window closes with
// pages not saved.

#include "ui/image_view_widget.h"
#include "ui/page_strip_view.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace pagimo::ui::testing {
namespace {

// Each test starts with three pages, page 2 selected, and the window active, since the keys are
// checked as shortcuts of the active window; the ASSERT stops the test if it never becomes active.
class Shortcuts : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startWindow();
        addPages(3);
        clickPage(1);
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
    // Keys go to whatever has the focus; the shortcuts work wherever it is in the window.
    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Focus first, so the key reaches target; settle lets queued work finish before the
        // checks.
        target->setFocus();
        QTest::keyClick(target, key, modifiers);
        settle();
    }
    // The next message box is answered with the button that reads `caption`.
    void answerWith(const QString& caption) {
        // The handler clicks the matching button without showing the box and returns 0;
        // dynamic_cast throws if the dialog is not a QMessageBox.
        m_answers.push_back([caption](QDialog& dialog) {
            auto& box = dynamic_cast<QMessageBox&>(dialog);
            for (QAbstractButton* button : box.buttons())
                if (button->text() == caption) button->click();
            return 0;
        });
    }
};

// PagesAfter is the count after one press, starting from three pages.
struct KeyCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int PagesAfter;
    bool Turned;  // page 2 is turned a quarter
};

class EditKey : public Shortcuts, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditKey, WorksFromTheStripAndFromTheView) {
    const KeyCase& c = GetParam();
    // Each key is tried from the strip and then from the image view, with an undo between, so the
    // second round also starts from three pages.
    for (QWidget* target : {static_cast<QWidget*>(&window().strip()), static_cast<QWidget*>(&window().imageView())}) {
        const QSize before(pages().PageWidth(1), pages().PageHeight(1));
        press(target, c.Key, c.Modifiers);
        EXPECT_EQ(pages().PageCount(), c.PagesAfter) << c.Name;
        if (c.Turned) {
            // A quarter turn swaps the sides, so page 2's new width equals its old height.
            EXPECT_EQ(pages().PageWidth(1), before.height()) << c.Name;
        }
        EXPECT_TRUE(form().ImageView1.Image().SameContent(*pages().PageBitmap(pages().SelectedIndex())))
            << "the view shows the current page";
        // Ctrl+Z has to restore both the count and the width before the next target.
        press(target, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(pages().PageCount(), 3) << "undone";
        EXPECT_EQ(pages().PageWidth(1), before.width()) << "undone";
    }
}

// CopyPaste presses only Ctrl+V and expects a fourth page.
INSTANTIATE_TEST_SUITE_P(Keys, EditKey,
                         ::testing::Values(KeyCase{"Delete", Qt::Key_Delete, Qt::NoModifier, 2, false},
                                           KeyCase{"Rotate", Qt::Key_R, Qt::ControlModifier, 3, true},
                                           KeyCase{"RotateBack", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, 3,
                                                   true},
                                           KeyCase{"CopyPaste", Qt::Key_V, Qt::ControlModifier, 4, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Shortcuts, RedoTakesBothKeys) {
    QWidget* strip = &window().strip();
    // Each round deletes, undoes, redoes with one chord, then undoes again, so the next round
    // starts with three pages.
    for (auto [key, modifiers] : {std::pair{Qt::Key_Y, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                  std::pair{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}}) {
        press(strip, Qt::Key_Delete);
        press(strip, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(pages().PageCount(), 3);
        press(strip, key, modifiers);
        EXPECT_EQ(pages().PageCount(), 2);
        press(strip, Qt::Key_Z, Qt::ControlModifier);
    }
}

TEST_F(Shortcuts, CtrlWheelAndCtrlPlusZoomByATenth) {
    ImageViewWidget& view = window().imageView();
    // From 100, Ctrl+Plus multiplies by 1.1 to 110, and Ctrl+Minus divides back to 100.
    form().ImageView1.SetZoom(100.0);
    press(&view, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(form().ImageView1.Zoom(), 110.0);
    press(&view, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(form().ImageView1.Zoom(), 100.0);

    // Wheel events go straight to the viewport, at its centre.
    const QPointF middle(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
    const auto wheel = [&](int angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(middle, view.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, angle), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &event);
        settle();
    };
    wheel(2 * QWheelEvent::DefaultDeltasPerStep, Qt::ControlModifier);
    // Two notches of 120 give 100 × 1.1 × 1.1 = 121.
    EXPECT_DOUBLE_EQ(form().ImageView1.Zoom(), 100.0 * 1.1 * 1.1);
    // Half notches add up: the first -60 leaves 121, the second completes a notch and gives 121 /
    // 1.1 = 110.
    wheel(-QWheelEvent::DefaultDeltasPerStep / 2, Qt::ControlModifier);  // half a notch: not yet
    EXPECT_DOUBLE_EQ(form().ImageView1.Zoom(), 121.0);
    wheel(-QWheelEvent::DefaultDeltasPerStep / 2, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(form().ImageView1.Zoom(), 110.0);
    wheel(-QWheelEvent::DefaultDeltasPerStep, Qt::NoModifier);  // scrolls, no zoom
    EXPECT_DOUBLE_EQ(form().ImageView1.Zoom(), 110.0);
}

TEST_F(Shortcuts, TheJournalKeepsCtrlCForItsText) {
    QWidget* journal = window().findChild<QWidget*>("Memo1");
    ASSERT_NE(journal, nullptr);
    // The journal tab is made current so Memo1 is shown and can take the focus.
    form().PageControl1.SetActivePageIndex(app::kJournalTab);
    settle();
    press(journal, Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C inside the journal copies its text, so the clipboard holds no image.
    EXPECT_TRUE(QApplication::clipboard()->image().isNull()) << "no page went to the clipboard";
}

struct CloseCase {
    const char* Name;
    const char* Button;
    bool Closes;
};

class CloseWithUnsavedPages : public Shortcuts, public ::testing::WithParamInterface<CloseCase> {};

// The answer is queued before close, since close raises the question; Cancel keeps the window, and
// leaving without saving closes it.
TEST_P(CloseWithUnsavedPages, AsksAndDoesWhatTheAnswerSays) {
    answerWith(QString::fromUtf8(GetParam().Button));
    window().close();
    settle();
    ASSERT_EQ(m_dialogs.size(), 1u);
    // The question names the number of unsaved pages, three here.
    EXPECT_EQ(m_dialogs[0].text, "Les 3 pages n'ont pas été enregistrées. Les enregistrer avant de quitter ?");
    EXPECT_EQ(form().Closed(), GetParam().Closes);
    EXPECT_EQ(window().isVisible(), !GetParam().Closes);
}

INSTANTIATE_TEST_SUITE_P(Quit, CloseWithUnsavedPages,
                         ::testing::Values(CloseCase{"Cancel", "Annuler", false},
                                           CloseCase{"Discard", "Quitter sans enregistrer", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Shortcuts, CtrlSSavesAndThenTheWindowClosesWithoutAQuestion) {
    const std::string file = homeFile("document.tif");
    // answerFile supplies the path to the save dialog that Ctrl+S opens; after saving, closing
    // asks nothing, so the dialog count stays at one.
    answerFile(file);
    press(&window().strip(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].kind, "save");
    window().close();
    settle();
    EXPECT_EQ(m_dialogs.size(), 1u) << "no question";
    EXPECT_TRUE(form().Closed());
}

}  // namespace
}  // namespace pagimo::ui::testing
