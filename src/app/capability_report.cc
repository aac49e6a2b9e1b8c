// The capability report of the "Capacités" tab and the refresh of the source list.

#include "app/capability_report.h"

#include "app/main_window.h"
#include "app/number_format.h"
#include "app/scan_journal.h"
#include "twain/twain_params.h"

namespace pagimo::app {

const std::array<TCapabilityLine, 12> kCapabilityLines = {{
    {"Advanced capability transfer mechanism :", twain::ACAP_XFERMECH, TReportedValue::None},
    {"Auto feed: ", twain::CAP_AUTOFEED, TReportedValue::AutoFeed},
    {"Auto Scan: ", twain::CAP_AUTOSCAN, TReportedValue::AutoScan},
    {"Duplex: ", twain::CAP_DUPLEX, TReportedValue::DuplexEnabled},
    {"Duplex enabled: ", twain::CAP_DUPLEXENABLED, TReportedValue::None},
    {"Max batch buffers: ", twain::CAP_MAXBATCHBUFFERS, TReportedValue::None},
    {"Acquire multiple pages: ", twain::CAP_PAGEMULTIPLEACQUIRE, TReportedValue::None},
    {"Paper detectable: ", twain::CAP_PAPERDETECTABLE, TReportedValue::None},
    {"Automatic border detection: ", twain::ICAP_AUTOMATICBORDERDETECTION, TReportedValue::AutomaticBorderDetection},
    {"Undefined image size: ", twain::ICAP_UNDEFINEDIMAGESIZE, TReportedValue::None},
    {"Automatic rotate: ", twain::ICAP_AUTOMATICROTATE, TReportedValue::AutomaticRotate},
    {"Automatic discard of blank pages: ", twain::ICAP_AUTODISCARDBLANKPAGES, TReportedValue::None},
}};

namespace {

const char* yesNo(bool value, bool english) {
    if (english) return value ? "Yes" : "No";
    return value ? "Oui" : "Non";
}

const char* onOff(bool value, bool english) {
    if (english) return value ? "Enabled" : "Disabled";
    return value ? "Activé" : "Désactivé";
}

bool currentValue(twain::TTwainParams& params, TReportedValue value) {
    switch (value) {
        case TReportedValue::AutoFeed: return params.AutoFeed();
        case TReportedValue::AutoScan: return params.AutoScan();
        case TReportedValue::DuplexEnabled: return params.DuplexEnabled();
        case TReportedValue::AutomaticBorderDetection: return params.AutomaticBorderDetection();
        case TReportedValue::AutomaticRotate: return params.AutomaticRotate();
        case TReportedValue::None: break;
    }
    return false;
}

}  // namespace

std::string CapabilityReportLine(twain::TTwainParams& params, const TCapabilityLine& line, bool english) {
    std::string text = std::string(line.Label) + yesNo(params.SupportsCapability(line.Capability), english);
    if (line.Value != TReportedValue::None)
        text += std::string("  ") + onOff(currentValue(params, line.Value), english);
    return text;
}

void TForm1::num_testClick(TControl&) {
    if (refusedWhileScanning() || !m_sourcesListed) return;
    StopRequested = false;
    const bool english = English();
    if (Sources.ItemCount() == 0) {
        m_toolkit.ShowMessage(JournalText(TJournalLine::NoScanner, english));
        return;
    }
    PageControl1.SetActivePageIndex(kCapabilitiesTab);
    m_toolkit.ProcessMessages();
    twain::TTwainParams& params = Ii.TwainParams();
    const std::string source = Sources.Text();
    params.SelectSource(source);
    Memo1.Add((english ? "Properties of " : "Propriétés de ") + source);
    Memo1.Add(JournalText(TJournalLine::Initialisation, english));
    params.ReadSourceCapabilities();
    for (const TCapabilityLine& line : kCapabilityLines) cap.Add(CapabilityReportLine(params, line, english));
    cap.Add(english ? "Resolutions" : "Résolutions");
    twain::TDoubleList& resolutions = params.XResolution();
    for (std::int32_t i = 0; i < resolutions.Count(); ++i) cap.Add(FormatGeneral(resolutions.Item(i)));
    cap.Add(english ? "Query finished" : "Interrogation Terminé");
}

void TForm1::num_arreterClick(TControl&) { StopRequested = true; }

void TForm1::SourcesDropDown(TControl&) {
    if (refusedWhileScanning() || !m_sourcesListed) return;
    const std::int32_t remembered = Sources.ItemIndex();
    Sources.ClearItems();
    Ii.TwainParams().ResetParameters();
    fillSources();
    Sources.SetItemIndex(remembered);
}

}  // namespace pagimo::app
