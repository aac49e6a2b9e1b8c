/*
 * Carries the window's options into the TWAIN parameter set and works out which cleaning steps the
 * program must do itself. ReadScanOptions copies the widgets into a TScanOptions. ApplyScanOptions
 * runs a short-lived TSettingsSteps that sets the source, size, resolution and switches in that
 * order, and sends one journal line per decision to the caller's callback. For border, blank and
 * rotate it asks whether the scanner has the capability, and the returned TCleanSteps holds only
 * the steps the scanner lacks.
 */
#include "app/scan_settings.h"

#include "app/main_window.h"
#include "app/resolution_check.h"
#include "app/scan_journal.h"
#include "platform/error.h"
#include "twain/twain_types.h"

#include <algorithm>
#include <charconv>

namespace pagimo::app {

namespace {

// TWAIN values the scan sets.
constexpr std::int32_t kSizeUSLetter = 3;  // TWSS_USLETTER
constexpr std::int32_t kSizeUSLegal = 4;   // TWSS_USLEGAL
constexpr std::int32_t kPixelBlackAndWhite = 0;
constexpr std::int32_t kPixelRgb = 2;
constexpr std::int32_t kDiscardBlankPages = -1;  // automatic discard
constexpr const char* kAutoSaveIndent = "\n   ";

// Keeps references to the caller's options, parameters and callback, so it must not outlive the
// ApplyScanOptions call that builds it.
class TSettingsSteps {
public:
    TSettingsSteps(const TScanOptions& options, twain::TTwainParams& params, bool english,
                   const std::function<void(std::string)>& journal)
        : m_options(options), m_params(params), m_english(english), m_journal(journal) {}

    // setSource comes first because it resets the parameter set, which would undo any value set
    // before it.
    clean::TCleanSteps Run() {
        setSource();
        setSize();
        setResolution();
        setSwitches();
        if (m_options.AutoSave) line(TJournalLine::AutoSaveIn, kAutoSaveIndent + m_options.Directory);
        return m_cleaning;
    }

private:
    // The tail is appended to the fixed text with no separator, so callers supply their own space
    // or line break.
    void line(TJournalLine which, const std::string& tail = {}) { m_journal(JournalText(which, m_english) + tail); }
    void setSource();
    void setSize();
    void setResolution();
    void setSwitches();
    void setSwitch(bool on, TJournalLine onLine, TJournalLine offLine) { line(on ? onLine : offLine); }
    // A cleaning switch that is on: the scanner does it when it has the capability, else the
    // program does; the journal says which. Answers whether the program does it.
    bool byProgram(bool on, twain::TW_UINT16 capability, TJournalLine byScanner, TJournalLine byProgram);

    const TScanOptions& m_options;
    twain::TTwainParams& m_params;
    const bool m_english;
    const std::function<void(std::string)>& m_journal;
    clean::TCleanSteps m_cleaning;
};

// An option that is off writes no line and asks the scanner nothing. With Border on and a scanner
// lacking ICAP_AUTOMATICBORDERDETECTION, it journals BorderByProgram and answers true.
bool TSettingsSteps::byProgram(bool on, twain::TW_UINT16 capability, TJournalLine byScanner, TJournalLine byProgram) {
    if (!on) return false;
    const bool scanner = m_params.SupportsCapability(capability);
    line(scanner ? byScanner : byProgram);
    return !scanner;
}

void TSettingsSteps::setSource() {
    m_params.ResetParameters();
    // No match (an empty text among others) keeps the first source, as the reset left it.
    m_params.SelectSource(m_options.Source);
    // The journal names the source actually selected, not the typed text, so a text that matched
    // nothing shows the first source.
    line(TJournalLine::ScanOn, m_params.SourceName(m_params.SelectedSourceIndex()));
    line(TJournalLine::Initialisation);
}

// Both automatic modes set legal as the current size; only the scanner-automatic one also marks
// the image size undefined. SizeItem -1 leaves the size as the reset left it.
void TSettingsSteps::setSize() {
    switch (m_options.SizeItem) {
        case kSizeScannerAutomatic:
            m_params.UndefinedImageSize = true;
            m_params.SupportedSizes().SetCurrent(kSizeUSLegal);
            break;
        case kSizeApplicationAutomatic:
        case kSizeLegal:
            m_params.UndefinedImageSize = false;
            m_params.SupportedSizes().SetCurrent(kSizeUSLegal);
            break;
        case kSizeLetter:
            m_params.UndefinedImageSize = false;
            m_params.SupportedSizes().SetCurrent(kSizeUSLetter);
            break;
        default:
            break;  // no item selected: nothing is set
    }
}

// The typed text is journalled before the check, so a bad value is on record above the error it
// causes. A message from CheckedResolution becomes the exception before either axis is touched; a
// good dpi goes to X and Y alike.
void TSettingsSteps::setResolution() {
    line(TJournalLine::ResolutionOf, m_options.Resolution + " ppp");
    const std::variant<int, std::string> checked =
        CheckedResolution(m_options.Resolution, m_params.XResolution(), m_english);
    if (const std::string* problem = std::get_if<std::string>(&checked)) throw platform::Error(*problem);
    const int dpi = std::get<int>(checked);
    m_params.XResolution().SetCurrent(dpi);
    m_params.YResolution().SetCurrent(dpi);
}

void TSettingsSteps::setSwitches() {
    setSwitch(m_options.Duplex, TJournalLine::DuplexOn, TJournalLine::DuplexOff);
    m_params.SetDuplexEnabled(m_options.Duplex);

    m_params.BufferedTransfer = true;
    m_params.SetXferCount(twain::kAllAvailablePages);
    m_params.SetAutoScan(true);

    setSwitch(m_options.Border, TJournalLine::BorderOn, TJournalLine::BorderOff);
    // The scanner is asked either way; byProgram then gives crop and deskew to the program only
    // when the capability is missing.
    m_params.SetAutomaticBorderDetection(m_options.Border);
    // Scanners pair border detection with deskew; so does the program.
    m_cleaning.Deskew = m_cleaning.CropBorders = byProgram(m_options.Border, twain::ICAP_AUTOMATICBORDERDETECTION,
                                                           TJournalLine::BorderByScanner, TJournalLine::BorderByProgram);

    setSwitch(m_options.Blank, TJournalLine::BlankOn, TJournalLine::BlankOff);
    m_params.SetAutoDiscardBlankPages(m_options.Blank ? kDiscardBlankPages : twain::kLeaveAlone);
    // The threshold is handed on only when the program tests pages itself; otherwise m_cleaning
    // keeps its own default.
    if (byProgram(m_options.Blank, twain::ICAP_AUTODISCARDBLANKPAGES, TJournalLine::BlankByScanner,
                  TJournalLine::BlankByProgram))
        m_cleaning.BlankThreshold = m_options.BlankThreshold;

    setSwitch(m_options.Rotate, TJournalLine::RotateOn, TJournalLine::RotateOff);
    m_params.SetAutomaticRotate(m_options.Rotate);
    m_cleaning.Upright = byProgram(m_options.Rotate, twain::ICAP_AUTOMATICROTATE, TJournalLine::RotateByScanner,
                                   TJournalLine::RotateByProgram);

    // Glass turns off both the feeder and auto feed; with Glass off both are on, and the journal
    // says Feeder.
    setSwitch(m_options.Glass, TJournalLine::Glass, TJournalLine::Feeder);
    m_params.SetFeederEnabled(!m_options.Glass);
    m_params.SetAutoFeed(!m_options.Glass);

    setSwitch(m_options.Dialog, TJournalLine::Dialog, TJournalLine::NoDialog);
    m_params.ShowDialog = m_options.Dialog;
    // The source's own dialog then speaks the window's language.
    m_params.IdentityLanguage = m_english ? twain::TWLG_ENGLISH : twain::TWLG_FRENCH;
    m_params.SetProgressIndicators(false);

    // ColourAuto reaches the cleaning steps only in a colour scan; a black and white scan leaves
    // it at the TCleanSteps default.
    if (m_options.Colour) {
        m_params.PixelType().SetCurrent(kPixelRgb);
        line(TJournalLine::Colour);
        if (m_options.ColourAuto) line(TJournalLine::ColourWhereNeeded);
        m_cleaning.ColourAuto = m_options.ColourAuto;
    } else {
        line(TJournalLine::BlackAndWhite);
        m_params.PixelType().SetCurrent(kPixelBlackAndWhite);
    }
}

}  // namespace

// AutoSave follows whether the program was started with arguments. A seuilvide value that does not
// parse falls back to the default threshold instead of failing.
TScanOptions ReadScanOptions(const TForm1& form) {
    TScanOptions options;
    options.Source = form.Sources.Text();
    options.SizeItem = form.num_taille.ItemIndex();
    options.Resolution = form.ppp.Text();
    options.Duplex = form.num_recto.Checked();
    options.Border = form.num_autoborder.Checked();
    options.Blank = form.num_vide.Checked();
    options.Rotate = form.num_autorotate.Checked();
    options.Glass = form.num_plateau.Checked();
    options.Dialog = form.num_dialogue.Checked();
    options.Colour = form.num_couleur.Checked();
    options.AutoSave = form.HasArguments();
    options.Directory = form.SettingsList.Value("directory");
    options.BlankThreshold = ParseBlankThreshold(form.SettingsList.Value("seuilvide")).value_or(clean::kDefaultBlankThreshold);
    options.ColourAuto = form.num_couleurauto.Checked();
    return options;
}

// Commas become dots, so "0,05" and "0.05" both give 0.05. from_chars must take the whole text, so
// "5%" and " 5" fail, as do an empty text and a value outside 0 to 100 such as "150"; the negated
// range test also turns away a NaN.
std::optional<double> ParseBlankThreshold(const std::string& text) {
    std::string number = text;
    std::replace(number.begin(), number.end(), ',', '.');
    double value = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    if (number.empty() || error != std::errc() || stop != end || !(value >= 0 && value <= 100)) return std::nullopt;
    return value;
}

// The steps object lives only for this statement, which is what lets it hold references to the
// arguments.
clean::TCleanSteps ApplyScanOptions(const TScanOptions& options, twain::TTwainParams& params, bool english,
                                    const std::function<void(std::string line)>& journal) {
    return TSettingsSteps(options, params, english, journal).Run();
}

}  // namespace pagimo::app
