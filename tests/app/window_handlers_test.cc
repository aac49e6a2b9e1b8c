// The window's own small handlers, its observers and the error report of event handlers.

#include "app/window_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pagimo::app::testing {
namespace {

// A 1-bit page of the given size, its first byte set to `mark` so pages can be told apart.
imaging::TPageBitmap markedPage(std::int32_t width, std::int32_t height, std::uint8_t mark) {
    // Every byte is set to 0xFF first, so only the first byte of row 0 differs between pages.
    imaging::TPageBitmap page(width, height, imaging::pf1g);
    page.Fill(0xFF);
    page.Scanline(0)[0] = mark;
    return page;
}

class WindowHandlers : public WindowTest {
protected:
    // Each test starts with one installed source and a window created with no command-line
    // arguments.
    void SetUp() override {
        WindowTest::SetUp();
        setSources({"Scanner A"});
        createWindow(0);
    }
    // Appends `count` pages marked 0, 1, 2, … in order, so markOf(i) equals i until pages are
    // deleted or moved.
    void addPages(int count) {
        imaging::TPageList& pages = window().Ii.Pages();
        for (int i = 0; i < count; ++i) pages.SetPageBitmap(pages.AppendPage(), markedPage(16, 8, static_cast<std::uint8_t>(i)));
    }
    // PageBitmap is dereferenced without a check, so the page must exist and hold a bitmap.
    std::uint8_t markOf(int page) { return window().Ii.Pages().PageBitmap(page)->Scanline(0)[0]; }
};

// Clicking the checked format unchecks it and checks the other, so exactly one of PDF and TIFF
// stays checked after each click.
TEST_F(WindowHandlers, OutputFormatsExcludeEachOther) {
    TForm1& form = window();
    form.num_pdf.Click();
    EXPECT_TRUE(form.num_pdf.Checked());
    EXPECT_FALSE(form.num_tiff.Checked());
    form.num_pdf.Click();
    EXPECT_FALSE(form.num_pdf.Checked());
    EXPECT_TRUE(form.num_tiff.Checked());
    form.num_tiff.Click();
    EXPECT_FALSE(form.num_tiff.Checked());
    EXPECT_TRUE(form.num_pdf.Checked());
}

// The two clicks toggle colour one way and back; each click resets the resolution text whatever
// item was chosen before, here to 150 and then 300.
TEST_F(WindowHandlers, ResolutionFollowsColour) {
    TForm1& form = window();
    form.ppp.SetItemIndex(5);
    form.num_couleur.Click();
    EXPECT_EQ(form.ppp.Text(), "150");
    form.ppp.SetItemIndex(0);
    form.num_couleur.Click();
    EXPECT_EQ(form.ppp.Text(), "300");
}

// With marks 0, 1, 2 and page 1 selected, Delete leaves marks 0 and 2; any other key code, such as
// VK_DELETE + 1, leaves the count at 2.
TEST_F(WindowHandlers, DeleteKeyDeletesTheSelectedPages) {
    TForm1& form = window();
    addPages(3);
    form.Ii.Pages().SelectPage(1);
    form.Ii.KeyDown(VK_DELETE);
    ASSERT_EQ(form.Ii.Pages().PageCount(), 2);
    EXPECT_EQ(markOf(0), 0);
    EXPECT_EQ(markOf(1), 2);
    EXPECT_TRUE(form.ImageView1.HasImage());  // the new current page is shown
    form.Ii.KeyDown(VK_DELETE + 1);
    EXPECT_EQ(form.Ii.Pages().PageCount(), 2);
}

// Delete goes through the delete button's OnClick, so a replaced OnClick is called once for Delete
// and not for 'A', even with no pages.
TEST_F(WindowHandlers, DeleteKeyRunsTheDeleteButtonsClick) {
    TForm1& form = window();
    int clicks = 0;
    form.num_del.OnClick = [&](TControl&) { ++clicks; };
    form.Ii.KeyDown(VK_DELETE);  // also with an empty strip
    form.Ii.KeyDown('A');
    EXPECT_EQ(clicks, 1);
}

// Drawing thumbnail i sets its caption to i + 1; an index past the last page is ignored rather
// than failing.
TEST_F(WindowHandlers, ThumbnailCaptionIsThePageNumber) {
    TForm1& form = window();
    addPages(2);
    form.Ii.ImageDraw(0);
    form.Ii.ImageDraw(1);
    form.Ii.ImageDraw(2);  // no such page: nothing
    EXPECT_EQ(form.Ii.Pages().PageCaption(0), "1");
    EXPECT_EQ(form.Ii.Pages().PageCaption(1), "2");
}

// A progress value of 42 must move the bar, repaint the strip once and process toolkit messages
// exactly once.
TEST_F(WindowHandlers, ProgressMovesTheBarAndLetsTheWindowBreathe) {
    TForm1& form = window();
    int repaints = 0;
    form.AddObserver([&](const TControl& control, TChange what) {
        if (&control == &form.Ii && what == TChange::Image) ++repaints;
    });
    const int before = m_toolkit.ProcessMessagesCount;
    form.Ii.IO().OnProgress(nullptr, 42);  // the companion's progress reaches the window
    EXPECT_EQ(form.ProgressBar1.Position(), 42);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(m_toolkit.ProcessMessagesCount, before + 1);
}

// Closing again after the quit button must not close the toolkit window a second time.
TEST_F(WindowHandlers, QuitClosesTheWindowOnce) {
    TForm1& form = window();
    form.num_quit.Click();
    form.Close();
    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(m_toolkit.CloseCount, 1);
}

// RunEvent returns false when the handler throws and adds the exception's message to the toolkit's
// error list; an event that runs cleanly returns true.
TEST_F(WindowHandlers, ErrorsOfHandlersGoToTheGeneralReport) {
    TForm1& form = window();
    form.num_test.OnClick = [](TControl&) { throw std::runtime_error("broken"); };
    EXPECT_FALSE(form.RunEvent([&] { form.num_test.Click(); }));
    EXPECT_EQ(m_toolkit.Errors, (std::vector<std::string>{"broken"}));
    EXPECT_TRUE(form.RunEvent([] {}));
}

// Lookup ignores case but not a trailing space, does not find the window's own name, and every
// listed control is found under its own name.
TEST_F(WindowHandlers, ControlsAreFoundByNameWithoutCase) {
    TForm1& form = window();
    EXPECT_EQ(form.FindControl("NUM_SCAN_BTN"), &form.num_scan_btn);
    EXPECT_EQ(form.FindControl("memo1"), &form.Memo1);
    EXPECT_EQ(form.FindControl("Form1"), nullptr);
    EXPECT_EQ(form.FindControl("num_scan_btn "), nullptr);
    for (TControl* control : form.Controls()) EXPECT_EQ(form.FindControl(control->Name()), control);
}

// Observers get the changed control and the kind of change; after RemoveObserver with the returned
// id, the second recto click is not seen.
TEST_F(WindowHandlers, ObserversFollowChangesUntilRemoved) {
    TForm1& form = window();
    std::vector<std::pair<std::string, TChange>> seen;
    const int id = form.AddObserver([&](const TControl& control, TChange what) { seen.emplace_back(control.Name(), what); });
    form.num_recto.Click();
    form.Memo1.Add("line");
    form.SetCaption("Other");
    form.RemoveObserver(id);
    form.num_recto.Click();
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, TChange>>{
                        {"num_recto", TChange::Checked}, {"Memo1", TChange::Lines}, {"Form1", TChange::Caption}}));
}

// An entry containing \r\n becomes two lines with leading spaces kept; an empty entry still adds
// one empty line.
TEST_F(WindowHandlers, JournalEntryWithLineBreaksShowsSeveralLines) {
    TForm1& form = window();
    form.Memo1.Add("Auto save in\r\n   /data");
    form.Memo1.Add("");
    EXPECT_EQ(form.Memo1.Lines(), (std::vector<std::string>{"Auto save in", "   /data", ""}));
}

TEST_F(WindowHandlers, ActivationGivesTheStripItsLook) {
    TForm1& form = window();
    form.FormActivate(form);
    EXPECT_TRUE(form.Ii.SoftShadow);
    EXPECT_TRUE(form.Ii.FlatThumbnails);
    EXPECT_FALSE(form.Ii.ThumbnailBackgroundFill);
}

// Values set at design time, checked right after creation; the trailing spaces are part of the
// expected hints.
TEST_F(WindowHandlers, DesignedState) {
    TForm1& form = window();
    EXPECT_EQ(form.Caption(), "Kestrova-Numérisation");
    EXPECT_EQ(form.num_tiff.Hint(), "Enregistrer en format TIF ");
    EXPECT_EQ(form.num_pdf.Hint(), "Enregistrer en format PDF ");
    EXPECT_EQ(form.num_enregistre.Tag, 0);
    EXPECT_EQ(form.num_enregistreSous.Tag, 1);
    EXPECT_EQ(form.SaveDialog1.DefaultExt, ".pdf");
    EXPECT_EQ(form.SaveDialog1.Filter, "PDF|*.pdf");
    EXPECT_FALSE(form.i2.Visible());
    EXPECT_EQ(form.num_taille.ItemCount(), 4);
    EXPECT_EQ(form.ppp.Text(), "300");
}

}  // namespace
}  // namespace pagimo::app::testing
