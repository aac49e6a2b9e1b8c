// Start-up of the main window: version label, source list, settings file, language, the
// automatic mode's options, and the source search that arms the automatic start.

#include "app/file_version.h"
#include "app/main_window.h"
#include "app/number_format.h"
#include "platform/program_folder.h"

#include <filesystem>

namespace pagimo::app {

void TForm1::setVersionLabel() {
    versio.SetCaption(VersionLabel(""));
}

void TForm1::fillSources() {
    twain::TTwainParams& params = Ii.TwainParams();
    std::vector<std::string> names;
    const std::int32_t count = params.SourceCount();
    for (std::int32_t i = 0; i < count; ++i) names.push_back(params.SourceName(i));
    Sources.SetItems(std::move(names));
}

// Step 8 of start-up: the scan options from the settings, in this order.
void TForm1::applyAutomaticSettings() {
    num_plateau.SetChecked(SettingFlag("plateau"));
    const bool colour = SettingFlag("couleur");
    num_couleur.SetChecked(colour);
    ppp.SetItemIndex(colour ? kResolution150 : kResolution300);
    const std::string resolution = SettingsList.Value(colour ? "ScanPPPCouleur" : "ScanPPPNB");
    if (!resolution.empty()) {
        // An index outside the list leaves no resolution selected; the scan then fails on it.
        ppp.SetItemIndex(StrToInt(resolution));
    }
    if (SettingFlag("ScanAutosize"))
        num_taille.SetItemIndex(kSizeScannerAutomatic);
    else if (SettingFlag("ScanAutosizeAPP"))
        num_taille.SetItemIndex(kSizeApplicationAutomatic);
    else if (SettingFlag("legal"))
        num_taille.SetItemIndex(kSizeLegal);
    else
        num_taille.SetItemIndex(kSizeLetter);
    num_recto.SetChecked(SettingFlag("recto"));
    num_autorotate.SetChecked(SettingFlag("autorotation"));
    num_autoborder.SetChecked(SettingFlag("autoborder"));
    num_dialogue.SetChecked(SettingFlag("scandialogue"));
    num_vide.SetChecked(SettingFlag("ScanVide"));
    // The output format: the settings file's only way to ask for PDF.
    if (SettingFlag("pdf")) {
        num_pdf.SetChecked(true);
        num_tiff.SetChecked(false);
    }
}

void TForm1::applyWindowVisibility() {
    if (SettingFlag("Scancache")) {
        SetVisible(false);
        SetWindowState(TWindowState::Minimized);
        SetTaskBarEntry(false);
        m_toolkit.ApplyWindowState(false, TWindowState::Minimized, false);
    } else {
        SetWindowState(TWindowState::Normal);
        m_toolkit.ApplyWindowState(Visible(), TWindowState::Normal, TaskBarEntry());
    }
}

// N + 1 turns: position N, one past the last item, reads as the empty text, so an empty
// ScanSource is always found there and leaves no source selected.
void TForm1::searchSource() {
    const std::string wanted = UpperCaseAscii(SettingsList.Value("ScanSource"));
    const std::int32_t count = Sources.ItemCount();
    for (std::int32_t i = 0; i <= count; ++i) {
        const std::string item = i < count ? Sources.Items()[static_cast<std::size_t>(i)] : std::string();
        if (UpperCaseAscii(item) == wanted) {
            Sources.SetItemIndex(i);  // i == count clears the selection
            m_sourceFound = true;
            return;
        }
    }
}

void TForm1::FormCreate(TControl&) {
    setVersionLabel();
    SettingsList.Clear();
    fillSources();
    Sources.SetItemIndex(0);
    PageControl1.SetActivePageIndex(kPagesTab);
    Timer1.SetTimerEnabled(false);
    m_sourceFound = false;

    const std::string settingsPath = platform::joinPath(platform::programFolder(), kSettingsFileName);
    std::error_code error;
    if (std::filesystem::is_regular_file(settingsPath, error)) {
        SettingsList.LoadFromFile(settingsPath);
        language(English() ? "A" : "F");
    }
    num_taille.SetItemIndex(kSizeScannerAutomatic);
    if (!HasArguments()) return;

    applyAutomaticSettings();
    applyWindowVisibility();
    m_toolkit.ProcessMessages();
    searchSource();
    if (m_sourceFound && !SettingFlag("ScanManuel")) Timer1.SetTimerEnabled(true);
}

void TForm1::Timer1Timer(TControl&) {
    Timer1.SetTimerEnabled(false);
    num_scan_btn.Click();
}

}  // namespace pagimo::app
