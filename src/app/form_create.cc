// Start-up of the main window: version label, source list, settings file, language, the
// automatic mode's options, and the source search that arms the automatic start. Looking for
// scanners can take seconds (every SANE backend probes its buses), so it runs on the scan
// thread and the window shows at once, its source list saying that it is searching.

#include "app/file_version.h"
#include "app/language_file.h"
#include "app/main_window.h"
#include "app/number_format.h"
#include "app/scan_worker.h"
#include "platform/program_folder.h"

#include <filesystem>

namespace pagimo::app {

void TForm1::setVersionLabel() {
    versio.SetCaption(VersionLabel(""));
}

namespace {

std::vector<std::string> sourceNames(twain::TTwainParams& params) {
    std::vector<std::string> names;
    const std::int32_t count = params.SourceCount();
    for (std::int32_t i = 0; i < count; ++i) names.push_back(params.SourceName(i));
    return names;
}

const char* searchingText(bool english) {
    return english ? "Searching for scanners..." : "Recherche des numériseurs...";
}

}  // namespace

void TForm1::fillSources() { Sources.SetItems(sourceNames(Ii.TwainParams())); }

void TForm1::startUpWithSources() {
    m_sourcesListed = false;
    Sources.SetItems({searchingText(English())});
    Sources.SetItemIndex(0);
    Sources.SetEnabled(false);
    num_scan_btn.SetEnabled(false);
    ScanWorker().Run([this] {
        std::vector<std::string> names;
        try {
            names = sourceNames(Ii.TwainParams());
        } catch (...) {
            // No list is an empty list: the scan command then says there is no scanner.
        }
        PostToWindow([this, names = std::move(names)]() mutable { sourcesFound(std::move(names)); });
    });
}

void TForm1::sourcesFound(std::vector<std::string> names) {
    Sources.SetItems(std::move(names));
    Sources.SetItemIndex(0);
    Sources.SetEnabled(true);
    num_scan_btn.SetEnabled(true);
    m_sourcesListed = true;
    if (m_startedUp) armAutomaticStart();
}

// Needs both the list and a start-up that got through the settings.
void TForm1::armAutomaticStart() {
    if (!HasArguments()) return;
    searchSource();
    if (m_sourceFound && !SettingFlag("ScanManuel")) Timer1.SetTimerEnabled(true);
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
    num_ocr.SetChecked(SettingFlag("ocr"));
    num_couleurauto.SetChecked(SettingFlag("couleurauto"));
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
    m_startedUp = false;
    setVersionLabel();
    SettingsList.Clear();
    PageControl1.SetActivePageIndex(kPagesTab);
    Timer1.SetTimerEnabled(false);
    m_sourceFound = false;

    const std::string settingsPath = platform::joinPath(platform::programFolder(), kSettingsFileName);
    std::error_code error;
    startUpWithSources();
    FollowLanguageSetting(*this);  // French until the settings say otherwise
    if (std::filesystem::is_regular_file(settingsPath, error)) {
        SettingsList.LoadFromFile(settingsPath);
        if (!m_sourcesListed) Sources.SetItems({searchingText(English())});
        FollowLanguageSetting(*this);
        language(English() ? "A" : "F");
    }
    updateUndoButtons();  // in the window's language, nothing to undo yet
    num_taille.SetItemIndex(kSizeScannerAutomatic);
    if (!HasArguments()) {
        startSession();
        PostToWindow([this] { offerRecovery(); });  // once the window shows
        return;
    }

    applyAutomaticSettings();
    startSession();
    saveDeadAutomaticSessions();
    applyWindowVisibility();
    m_toolkit.ProcessMessages();
    m_startedUp = true;
    // Otherwise sourcesFound arms it when the list comes.
    if (m_sourcesListed) armAutomaticStart();
}

void TForm1::Timer1Timer(TControl&) {
    Timer1.SetTimerEnabled(false);
    num_scan_btn.Click();
}

}  // namespace pagimo::app
