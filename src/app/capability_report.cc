// The capability report of the "Capacités" tab and the refresh of the source list.

#include "app/capability_report.h"

#include "app/main_window.h"
#include "app/number_format.h"
#include "app/scan_journal.h"
#include "twain/twain_params.h"

namespace pagimo::app {

namespace {

const char* yesNo(bool value, bool english) {
    if (english) return value ? "Yes" : "No";
    return value ? "Oui" : "Non";
}

const char* onOff(bool value, bool english) {
    if (english) return value ? "Enabled" : "Disabled";
    return value ? "Activé" : "Désactivé";
}

}  // namespace

// Reads the answer from `params` for `row.Capability`, then calls the `row.Report.Value` member
// getter on the same `params` only for rows that have one. The label is joined to the answer with
// no blank in between.
std::string CapabilityReportLine(twain::TTwainParams& params, const twain::TParameterCapability& row, bool english) {
    std::string text = std::string(row.Report.Label) + yesNo(params.SupportsCapability(row.Capability), english);
    if (row.Report.Value != nullptr) text += std::string("  ") + onOff((params.*row.Report.Value)(), english);
    return text;
}

void TForm1::num_testClick(TControl&) {
    // Nothing happens while scanning or before the source list is filled. With no source, only a
    // message is shown and the tab stays as it was.
    if (refusedWhileScanning() || !m_sourcesListed) return;
    StopRequested = false;
    const bool english = English();
    if (Sources.ItemCount() == 0) {
        m_toolkit.ShowMessage(JournalText(TJournalLine::NoScanner, english));
        return;
    }
    PageControl1.SetActivePageIndex(kCapabilitiesTab);
    // Runs pending messages so the tab switch shows before the source is queried.
    m_toolkit.ProcessMessages();
    twain::TTwainParams& params = Ii.TwainParams();
    const std::string source = Sources.Text();
    params.SelectSource(source);
    Memo1.Add((english ? "Properties of " : "Propriétés de ") + source);
    Memo1.Add(JournalText(TJournalLine::Initialisation, english));
    params.ReadSourceCapabilities();
    for (const twain::TParameterCapability* row : twain::CapabilitiesInReportOrder())
        cap.Add(CapabilityReportLine(params, *row, english));
    cap.Add(english ? "Resolutions" : "Résolutions");
    twain::TDoubleList& resolutions = params.XResolution();
    // Adds one line per X resolution, in list order. An empty list leaves only the heading.
    for (std::int32_t i = 0; i < resolutions.Count(); ++i) cap.Add(FormatGeneral(resolutions.Item(i)));
    cap.Add(english ? "Query finished" : "Interrogation Terminé");
}

// `num_testClick` clears this flag again when it starts.
void TForm1::num_arreterClick(TControl&) { StopRequested = true; }

void TForm1::SourcesDropDown(TControl&) {
    if (refusedWhileScanning() || !m_sourcesListed) return;
    // The selection is restored by position, not by name. After a refill, the same index selects
    // whichever source now stands there.
    const std::int32_t remembered = Sources.ItemIndex();
    Sources.ClearItems();
    Ii.TwainParams().ResetParameters();
    fillSources();
    Sources.SetItemIndex(remembered);
}

}  // namespace pagimo::app
