// The scan and output options under the mouse: exactly one output format after any click, and
// the resolution that follows the colour box.

#include "ui/ui_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

namespace pagimo::ui::testing {
namespace {

// Starts the window before every test; checked reads the Qt check box itself, so tests can compare
// what the widget shows with the form model's control of the same name.
class Options : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startWindow();
    }
    bool checked(const char* name) { return window().widget<QCheckBox>(name)->isChecked(); }
};

TEST_F(Options, OutputFormatsExcludeEachOther) {
    struct Case {
        std::vector<const char*> clicks;
        bool tiff;
    };
    // Each case starts from TIFF ticked and PDF not, so the expectations follow the number of
    // clicks: an odd count ends on PDF and an even count on TIFF, whichever boxes are clicked,
    // e.g. num_tiff three times ends on PDF.
    const Case cases[] = {
        {{"num_pdf"}, false},
        {{"num_pdf", "num_pdf"}, true},
        {{"num_tiff"}, false},
        {{"num_tiff", "num_pdf"}, true},
        {{"num_pdf", "num_tiff"}, true},
        {{"num_tiff", "num_tiff", "num_tiff"}, false},
    };
    for (const Case& c : cases) {
        // Both model controls are reset per case, so no case inherits the state the previous one
        // ended in.
        form().num_tiff.SetChecked(true);
        form().num_pdf.SetChecked(false);
        std::string path;
        for (const char* name : c.clicks) {
            click(name);
            // The clicked names are gathered so that a failed expectation reports the sequence
            // that led to it.
            path += std::string(name) + " ";
        }
        EXPECT_EQ(checked("num_tiff"), c.tiff) << path;
        EXPECT_EQ(checked("num_pdf"), !c.tiff) << path;
        EXPECT_EQ(form().num_tiff.Checked(), c.tiff) << path;
        EXPECT_EQ(form().num_pdf.Checked(), !c.tiff) << path;
    }
}

TEST_F(Options, ResolutionFollowsColour) {
    auto* ppp = window().widget<QComboBox>("ppp");
    // The user picks 600 first; the colour box overrides it both ways.
    ppp->setCurrentIndex(5);
    // setCurrentIndex alone does not emit activated, which Qt keeps for user choices, so the
    // signal is emitted by hand to reach the model as a pick would; index 5 reads "600".
    emit ppp->activated(5);
    EXPECT_EQ(form().ppp.Text(), "600");
    click("num_couleur");
    EXPECT_TRUE(checked("num_couleur"));
    // Ticking colour forces 150 in both widget and model; unticking forces 300 rather than
    // returning to the earlier 600.
    EXPECT_EQ(ppp->currentText(), "150");
    EXPECT_EQ(form().ppp.Text(), "150");
    click("num_couleur");
    EXPECT_FALSE(checked("num_couleur"));
    EXPECT_EQ(ppp->currentText(), "300");
}

TEST_F(Options, PlainBoxesToggleTheirControl) {
    // Each box is clicked once from whatever state the window starts in, so only the flip is
    // checked, not a fixed value.
    for (const char* name : {"num_recto", "num_vide", "num_autorotate", "num_autoborder", "num_plateau", "num_dialogue"}) {
        const bool before = checked(name);
        click(name);
        EXPECT_EQ(checked(name), !before) << name;
        // The static_cast relies on every listed name being a TOfficeCheckBox in the form.
        EXPECT_EQ(static_cast<app::TOfficeCheckBox*>(form().FindControl(name))->Checked(), !before) << name;
    }
}

TEST_F(Options, SizeListChoiceReachesTheModel) {
    auto* size = window().widget<QComboBox>("num_taille");
    // Both directions are checked: activated carries the widget's choice into the model, and
    // SetItemIndex on the model moves the widget.
    emit size->activated(3);
    EXPECT_EQ(form().num_taille.ItemIndex(), 3);
    form().num_taille.SetItemIndex(1);
    EXPECT_EQ(size->currentIndex(), 1);
}

}  // namespace
}  // namespace pagimo::ui::testing
