// The capability report and the source-list refresh, against the scripted source manager.

#include "app/capability_report.h"
#include "app/number_format.h"
#include "app/window_fixture.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <ostream>

namespace pagimo::app::testing {
namespace {

using Lines = std::vector<std::string>;
using twain::testing::enumeration;
using twain::testing::fix32Slot;
using twain::testing::oneValue;

// Each test scripts the source manager with two sources; scriptScanner sets capabilities so that
// the report's supported state, enabled state and resolution list can be checked.
class CapabilityReport : public WindowTest {
protected:
    void scriptScanner() {
        setSources({"Scanner A", "Scanner B"});
        twain::scripted::Script& s = dsm();
        twain::testing::addStandardCapabilities(s);
        // Boolean capabilities set to 0 show "Désactivé" in the report and those set to 1 show
        // "Activé", as the expected lines below show.
        s.Capabilities[twain::CAP_AUTOFEED] = {twain::TWON_ONEVALUE, oneValue(twain::TWTY_BOOL, 0)};
        s.Capabilities[twain::CAP_AUTOSCAN] = {twain::TWON_ONEVALUE, oneValue(twain::TWTY_BOOL, 1)};
        s.Capabilities[twain::CAP_DUPLEX] = {twain::TWON_ONEVALUE, oneValue(twain::TWTY_UINT16, 1)};
        s.Capabilities[twain::CAP_DUPLEXENABLED] = {twain::TWON_ONEVALUE, oneValue(twain::TWTY_BOOL, 1)};
        s.Capabilities[twain::ICAP_AUTOMATICBORDERDETECTION] = {twain::TWON_ONEVALUE, oneValue(twain::TWTY_BOOL, 0)};
        s.Capabilities[twain::ICAP_AUTOMATICROTATE] = {twain::TWON_ONEVALUE, oneValue(twain::TWTY_BOOL, 1)};
        // The report lists every value of the resolution enumeration in order; 150.5 checks that
        // fractional FIX32 values keep their decimals.
        s.Capabilities[twain::ICAP_XRESOLUTION] = {
            twain::TWON_ENUMERATION,
            enumeration(twain::TWTY_FIX32, {fix32Slot(75), fix32Slot(150.5), fix32Slot(300), fix32Slot(600)}, 2)};
    }
};

// Capabilities scripted above are reported "Oui", most of them followed by their state; the others
// read "Non". The list ends with the query's closing line.
const Lines kExpectedReport = {
    "Advanced capability transfer mechanism :Non",
    "Auto feed: Oui  Désactivé",
    "Auto Scan: Oui  Activé",
    "Duplex: Oui  Activé",
    "Duplex enabled: Oui",
    "Max batch buffers: Non",
    "Acquire multiple pages: Non",
    "Paper detectable: Non",
    "Automatic border detection: Oui  Désactivé",
    "Undefined image size: Non",
    "Automatic rotate: Oui  Activé",
    "Automatic discard of blank pages: Non",
    "Résolutions",
    "75",
    "150.5",
    "300",
    "600",
    "Interrogation Terminé",
};

// Picking item 1 makes the report open "Scanner B". The report goes to the cap memo, the journal
// to Memo1, and the capabilities tab comes to the front.
TEST_F(CapabilityReport, ListsSupportStateAndResolutions) {
    scriptScanner();
    TForm1& form = createWindow(0);
    form.Sources.SetItemIndex(1);
    // The count is taken before the click so the last check proves the report pumps messages
    // exactly once.
    const int pumped = m_toolkit.ProcessMessagesCount;
    ASSERT_TRUE(form.RunEvent([&] { form.num_test.Click(); }));
    EXPECT_EQ(form.cap.Lines(), kExpectedReport);
    EXPECT_EQ(form.Memo1.Lines(), (Lines{"Propriétés de Scanner B", "Initialisation du numériseur"}));
    EXPECT_EQ(dsm().OpenedSource, "Scanner B");
    EXPECT_EQ(form.PageControl1.ActivePageIndex(), kCapabilitiesTab);
    EXPECT_EQ(m_toolkit.ProcessMessagesCount, pumped + 1);
}

// No source is picked, and a second click appends a whole new report after the first one instead
// of replacing it.
TEST_F(CapabilityReport, SecondReportFollowsTheFirst) {
    scriptScanner();
    TForm1& form = createWindow(0);
    form.num_test.Click();
    form.num_test.Click();
    Lines twice = kExpectedReport;
    twice.insert(twice.end(), kExpectedReport.begin(), kExpectedReport.end());
    EXPECT_EQ(form.cap.Lines(), twice);
}

// The same report with the words for Langue=ANG: only the labels change, the values stay the same.
const Lines kExpectedEnglishReport = {
    "Advanced capability transfer mechanism :No",
    "Auto feed: Yes  Disabled",
    "Auto Scan: Yes  Enabled",
    "Duplex: Yes  Enabled",
    "Duplex enabled: Yes",
    "Max batch buffers: No",
    "Acquire multiple pages: No",
    "Paper detectable: No",
    "Automatic border detection: Yes  Disabled",
    "Undefined image size: No",
    "Automatic rotate: Yes  Enabled",
    "Automatic discard of blank pages: No",
    "Resolutions",
    "75",
    "150.5",
    "300",
    "600",
    "Query finished",
};

// One row per language setting: the report, journal lines, message and captions the window should
// show with that setting.
struct LanguageCase {
    const char* name;
    const char* settings;  // Kapi.ini, or none
    const Lines* report;
    Lines journal;
    const char* noScanner;  // the message without any source
    const char* testButton;
    const char* stopButton;
};

// gtest prints the case by its name only, keeping failure messages short.
void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

class CapabilityReportLanguage : public CapabilityReport, public ::testing::WithParamInterface<LanguageCase> {
protected:
    // The window; with settings, the journal's line about the missing language file dropped.
    TForm1& start() {
        if (GetParam().settings == nullptr) return createWindow(0);
        writeSettings(GetParam().settings);
        TForm1& form = createWindow(0);
        // The journal is emptied before any click, so the journal check later compares only the
        // lines that the report writes.
        form.Memo1.Clear();
        return form;
    }
};

TEST_P(CapabilityReportLanguage, ReportAndButtonsFollowTheSetting) {
    const LanguageCase& c = GetParam();
    scriptScanner();
    TForm1& form = start();
    EXPECT_EQ(form.num_test.Caption(), c.testButton);
    EXPECT_EQ(form.num_arreter.Caption(), c.stopButton);
    form.num_test.Click();
    EXPECT_EQ(form.cap.Lines(), *c.report);
    EXPECT_EQ(form.Memo1.Lines(), c.journal);
}

TEST_P(CapabilityReportLanguage, WithoutSourcesOnlyAMessageBox) {
    setSources({});
    TForm1& form = start();
    // The flag is raised beforehand to show that a click with no source clears it, even though
    // only the message box appears.
    form.StopRequested = true;
    form.num_test.Click();
    EXPECT_EQ(m_toolkit.Messages, (Lines{GetParam().noScanner}));
    EXPECT_TRUE(form.cap.Lines().empty());
    EXPECT_TRUE(form.Memo1.Lines().empty());
    EXPECT_FALSE(form.StopRequested);
    EXPECT_EQ(form.PageControl1.ActivePageIndex(), kPagesTab);
}

// The case with no settings expects the same French text as Langue=FRA, so French is what a
// missing setting gives.
INSTANTIATE_TEST_SUITE_P(
    Languages, CapabilityReportLanguage,
    ::testing::Values(
        LanguageCase{"NoSettings", nullptr, &kExpectedReport,
                     {"Propriétés de Scanner A", "Initialisation du numériseur"}, "Aucun numériseur disponible!",
                     "Démarrer le test", "Arrêter"},
        LanguageCase{"French", "Langue=FRA\n", &kExpectedReport,
                     {"Propriétés de Scanner A", "Initialisation du numériseur"}, "Aucun numériseur disponible!",
                     "Démarrer le test", "Arrêter"},
        LanguageCase{"English", "Langue=ANG\n", &kExpectedEnglishReport,
                     {"Properties of Scanner A", "Initialisation"}, "No scanner found!", "Start the test", "Stop"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

TEST_F(CapabilityReport, StopButtonSetsTheFlag) {
    setSources({"Scanner A"});
    TForm1& form = createWindow(0);
    form.num_arreter.Click();
    EXPECT_TRUE(form.StopRequested);
}

// The refresh on drop-down keeps the item's position number rather than its name.
TEST_F(CapabilityReport, SourceListRefreshKeepsThePositionNumber) {
    setSources({"A", "B", "C"});
    TForm1& form = createWindow(0);
    form.Sources.SetItemIndex(1);
    setSources({"B", "C"});  // A unplugged
    // With A gone, position 1 now names "C", so the selection moves from B to C.
    form.Sources.DropDown();
    EXPECT_EQ(form.Sources.Items(), (Lines{"B", "C"}));
    EXPECT_EQ(form.Sources.Text(), "C");
    form.Sources.SetItemIndex(1);
    setSources({"B"});
    // Position 1 no longer exists in a one-item list, so nothing is selected (-1).
    form.Sources.DropDown();
    EXPECT_EQ(form.Sources.Items(), (Lines{"B"}));
    EXPECT_EQ(form.Sources.ItemIndex(), -1);
}

TEST(FormatGeneral, ShortestDecimalWithFifteenDigits) {
    EXPECT_EQ(FormatGeneral(300), "300");
    EXPECT_EQ(FormatGeneral(-1), "-1");
    EXPECT_EQ(FormatGeneral(100), "100");
    EXPECT_EQ(FormatGeneral(150.5), "150.5");
    EXPECT_EQ(FormatGeneral(-0.0), "0");
    EXPECT_EQ(FormatGeneral(100.0 * 2294999 / 2295000), "99.9999564270152");
    EXPECT_EQ(FormatGeneral(0.1 + 0.2), "0.3");
}

// Only an optional sign followed by decimal digits is taken; blanks, hex, fractions, a lone sign
// and a value too big for a 32-bit int all throw platform::Error.
TEST(StrToInt, DecimalTextOnly) {
    EXPECT_EQ(StrToInt("300"), 300);
    EXPECT_EQ(StrToInt("-1"), -1);
    EXPECT_EQ(StrToInt("+7"), 7);
    for (const char* bad : {"", " 3", "3 ", "3x", "0x10", "+-1", "-", "99999999999", "1.5"})
        EXPECT_THROW(StrToInt(bad), platform::Error) << bad;
}

}  // namespace
}  // namespace pagimo::app::testing
