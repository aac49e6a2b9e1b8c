#pragma once
// The main window `TForm1` as a model: every control with its caption, hint, items, state and
// tag; the journal, the tabs, the progress bar and the timer; the page strip with its I/O
// companion and TWAIN parameter set; the large view and the hidden analysis view. Every event
// handler is a method under the window's own name for it. No toolkit here: a front end binds
// widgets to these controls (observers tell it what changed) and implements TToolkit.
//
// Where the handlers live:
//   main_window.cc       construction, bindings, the small handlers (format exclusivity,
//                        colour/resolution, quit, Delete key, thumbnail caption, progress)
//   form_create.cc       FormCreate, Timer1Timer
//   language_file.cc     language
//   capability_report.cc num_testClick, num_arreterClick, SourcesDropDown
//   scan_command.cc      BitBtn4Click
//   save_command.cc      num_enregistreClick
//   edit_commands.cc     the page editing and viewing commands
//   blank_page_bin.cc    num_corbeilleClick, the bin's button

#include "app/image_view.h"
#include "app/page_command.h"
#include "app/page_strip.h"
#include "app/settings_list.h"
#include "app/toolkit.h"
#include "app/window_controls.h"
#include "clean/clean_page.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pagimo::app {

class TBackgroundEncoder;
class TLiveScan;
class TScanWorker;
struct TScanEnd;

// The three ways a run goes, fixed by start-up.
enum class TRunMode {
    Interactive,          // no command-line argument
    AutomaticUnattended,  // arguments, a source found, not manual: scans by itself
    AutomaticManual,      // arguments, and manual operation or no source found
};

// How a run ended, for the program's exit status.
enum class TRunEnd {
    Open,           // the window has not closed, or the user closed it
    Saved,          // a document was saved
    Failed,         // a failure ended the run; its journal went to the log file
    NothingToSave,  // the run ended with no page to save
    SavedPartly,    // saved, but the scanner stopped the batch early; the log file says why
};

// Tab pages of PageControl1.
inline constexpr int kPagesTab = 0;
inline constexpr int kJournalTab = 1;
inline constexpr int kCapabilitiesTab = 2;

// Items of num_taille.
inline constexpr int kSizeScannerAutomatic = 0;
inline constexpr int kSizeApplicationAutomatic = 1;
inline constexpr int kSizeLegal = 2;
inline constexpr int kSizeLetter = 3;

// Items of ppp.
inline constexpr int kResolution150 = 1;
inline constexpr int kResolution300 = 3;

inline constexpr int kAutoStartInterval = 400;  // milliseconds

inline constexpr const char* kSettingsFileName = "Kapi.ini";
inline constexpr const char* kLanguageFileName = "Class_lang.txt";

// Observer of the window: a control (or the window itself) changed.
using TChangeObserver = std::function<void(const TControl& control, TChange what)>;

class TForm1 final : public TControl, private TControlOwner {
public:
    // argumentCount: the number of command-line arguments (only their number matters).
    TForm1(TToolkit& toolkit, int argumentCount);
    ~TForm1() override;

    TToolkit& Toolkit() { return m_toolkit; }
    int ArgumentCount() const { return m_argumentCount; }
    bool HasArguments() const { return m_argumentCount > 0; }

    // Observers; the answer identifies the observer for RemoveObserver.
    int AddObserver(TChangeObserver observer);
    void RemoveObserver(int id);

    // Controls by name, letters A-Z compared without case; null when there is none.
    TControl* FindControl(const std::string& name);
    const std::vector<TControl*>& Controls() const { return m_controls; }

    // Runs an event handler the way the toolkit's dispatcher does: an exception that escapes it
    // goes to the general error report. Answers false when one did.
    bool RunEvent(const std::function<void()>& handler);
    // Runs `task` as an event on the window's thread once the handler under way has returned;
    // any thread may call it. Dropped when the window is gone by then.
    void PostToWindow(std::function<void()> task);

    // The thread the TWAIN work of the window runs on.
    TScanWorker& ScanWorker();
    // A scan is under way: editing and saving wait, the scan button stops it.
    bool Scanning() const { return m_liveScan != nullptr; }
    // Pages a scan delivered are still being cleaned in the background.
    bool Cleaning() const;
    // Ends the scan under way after its current page (Stop, Esc); the pages scanned stay.
    void StopScan();
    // Starts the scan command's work on the scan thread: `prepare` (the settings), then the
    // acquisition; the rest of the command runs when it ends.
    void StartLiveScan(bool english, std::function<void()> prepare);
    // A stop signal (SIGTERM, SIGINT, SIGHUP) on the window's thread: a scan ends after its
    // page, nothing is saved, the pages stay in the session folder for the next start, and the
    // window closes without a question; the run counts as failed and, unattended, its log says
    // why and where the pages are.
    void StopBySignal(int signal);
    // The stop signal this run ends by: the one handed to StopBySignal, else one a save under
    // way has seen already; 0 for none.
    int StopSignal() const;
    // Whether the scanners have been looked for since start-up (the search runs on the scan
    // thread; until it ends the source list shows that it is searching).
    bool SourcesListed() const { return m_sourcesListed; }
    // The status-line label that counts the pages a scan has received.
    TLabel& PagesReceivedLabel() { return num_statut; }

    // The window itself.
    int Width = 952;
    int Height = 703;
    bool CenteredOnScreen = true;
    TWindowState WindowState() const { return m_windowState; }
    void SetWindowState(TWindowState state);
    bool TaskBarEntry() const { return m_taskBarEntry; }
    void SetTaskBarEntry(bool value);
    void Close();  // closing the main window ends the program
    // The user closes the window (Quitter, the window's frame): with unsaved pages, a person is
    // asked whether to save them first, discard them or stay.
    void QuitAsked();
    // Pages changed since the last save (or since the start).
    bool HasUnsavedPages() const;
    bool Closed() const { return m_closed; }

    // State besides the controls.
    TSettingsList SettingsList;
    bool StopRequested = false;
    TRunEnd RunEnd = TRunEnd::Open;  // set by the scan and save commands
    bool SourceFound() const { return m_sourceFound; }
    TRunMode Mode() const;
    // "ANG" in Langue: English journal and interface.
    bool English() const;
    // The languages text recognition reads: ocrlangue, else French and English.
    std::string OcrLanguages() const;
    // A flag setting: set only when its value is the single capital letter O.
    bool SettingFlag(const std::string& name) const;

    // ---- Controls, in the window's order ----
    // Tool bar, first row (on the band).
    TPanel Panel1{this, "Panel1"};
    TShape Shape1{this, "Shape1"};
    TLabel scan_selection{this, "scan_selection"};
    TComboBox Sources{this, "Sources"};
    TGlowButton num_scan_btn{this, "num_scan_btn"};
    TSpeedButton num_del{this, "num_del"};
    TSpeedButton num_copy{this, "num_copy"};
    TSpeedButton num_paste{this, "num_paste"};
    TSpeedButton num_undo{this, "num_undo"};
    TSpeedButton num_redo{this, "num_redo"};
    TSpeedButton num_zoomin{this, "num_zoomin"};
    TSpeedButton num_zoomout{this, "num_zoomout"};
    TSpeedButton num_fitwidth{this, "num_fitwidth"};
    TSpeedButton num_fitpage{this, "num_fitpage"};
    TSpeedButton num_rotate{this, "num_rotate"};
    TSpeedButton num_crop{this, "num_crop"};
    TGlowButton num_quit{this, "num_quit"};
    TGlowButton num_enregistre{this, "num_enregistre"};
    TGlowButton num_enregistreSous{this, "num_enregistreSous"};
    // Tool bar, second row (scan options).
    TLabel num_labelTaille{this, "num_labelTaille"};
    TComboBox num_taille{this, "num_taille"};
    TOfficeCheckBox num_couleur{this, "num_couleur"};
    TOfficeCheckBox num_recto{this, "num_recto"};
    TOfficeCheckBox num_vide{this, "num_vide"};
    TOfficeCheckBox num_autorotate{this, "num_autorotate"};
    TOfficeCheckBox num_autoborder{this, "num_autoborder"};
    TOfficeCheckBox num_plateau{this, "num_plateau"};
    TOfficeCheckBox num_dialogue{this, "num_dialogue"};
    TComboBox ppp{this, "ppp"};
    TLabel Label4{this, "Label4"};
    TOfficeCheckBox num_tiff{this, "num_tiff"};
    TOfficeCheckBox num_pdf{this, "num_pdf"};
    TOfficeCheckBox num_ocr{this, "num_ocr"};
    TOfficeCheckBox num_couleurauto{this, "num_couleurauto"};
    // Left tab control.
    TPageControl PageControl1{this, "PageControl1"};
    TTabSheet TabSheet2{this, "TabSheet2"};
    TPageStrip Ii{this, "Ii"};
    TPanel Panel3{this, "Panel3"};
    TLabel num_labelDeplace{this, "num_labelDeplace"};
    TSpeedButton num_up{this, "num_up"};
    TSpeedButton num_down{this, "num_down"};
    TSpeedButton num_load{this, "num_load"};
    TCountButton num_corbeille{this, "num_corbeille"};  // the blank pages set aside
    TTabSheet TabSheet3{this, "TabSheet3"};
    TMemo Memo1{this, "Memo1"};
    TTabSheet TabSheet4{this, "TabSheet4"};
    TPanel Panel2{this, "Panel2"};
    TButton num_test{this, "num_test"};
    TButton num_arreter{this, "num_arreter"};
    TMemo cap{this, "cap"};
    // Large view and status bar.
    TImageView ImageView1{this, "ImageView1"};
    TPanel Panel4{this, "Panel4"};
    TLabel versio{this, "versio"};
    TLabel num_statut{this, "num_statut"};
    TProgressBar ProgressBar1{this, "ProgressBar1"};
    // Without a visible place.
    TImageView i2{this, "i2"};
    TSaveDialog SaveDialog1{this, "SaveDialog1"};
    TOpenImageDialog OpenImageDialog1{this, "OpenImageDialog1"};
    TTimer Timer1{this, "Timer1"};

    // ---- Event handlers ----
    void FormCreate(TControl& Sender);
    void FormActivate(TControl& Sender);
    void BitBtn4Click(TControl& Sender);         // scan
    void num_enregistreClick(TControl& Sender);  // save and save as (tag 0 and 1)
    void SpeedButton3Click(TControl& Sender);    // quit
    void ToolButton15Click(TControl& Sender);    // delete the selected pages
    void num_copyClick(TControl& Sender);
    void num_pasteClick(TControl& Sender);
    void num_undoClick(TControl& Sender);
    void num_redoClick(TControl& Sender);
    void num_rotateClick(TControl& Sender);
    void num_cropClick(TControl& Sender);
    void num_zoominClick(TControl& Sender);
    void num_zoomoutClick(TControl& Sender);
    void num_fitwidthClick(TControl& Sender);
    void num_fitpageClick(TControl& Sender);
    void num_upClick(TControl& Sender);
    void num_downClick(TControl& Sender);
    void num_loadClick(TControl& Sender);
    void num_couleurClick(TControl& Sender);
    void num_tiffClick(TControl& Sender);
    void num_pdfClick(TControl& Sender);
    void num_ocrClick(TControl& Sender);
    void num_corbeilleClick(TControl& Sender);  // shows the bin; the pages chosen go back
    void SourcesDropDown(TControl& Sender);
    void num_testClick(TControl& Sender);
    void num_arreterClick(TControl& Sender);
    void iiClick(TControl& Sender);
    void iiKeyDown(TControl& Sender, int key);
    void IiImageLoaded(TControl& Sender, int idx);
    void iiImageDraw(TControl& Sender, int idx);
    void iiProgress(TControl& Sender, int percent);
    // A wait's progress: the status line counts the pages, `counting` in front.
    std::function<void(int done, int total)> pagesProgress(std::string counting);
    void Timer1Timer(TControl& Sender);

    // Applies Class_lang.txt of the program folder: "F" French, any other code English.
    void language(const std::string& code);

    // The question QuitAsked puts, in the window's language.
    static TQuitQuestion QuitQuestion(int pageCount, bool english);

    // Notes that the pages as they stand are saved: the session folder goes at the end.
    void PagesSaved();

    // Shows a page of the strip in the large view: its image, fit to width, scroll to origin.
    void ShowPageInView(int index);

    // Ctrl+Shift+R: the current page turns a quarter clockwise, the other way from num_rotate.
    void RotateClockwise();
    // Ctrl+plus and Ctrl+minus, Ctrl+wheel: the large view's zoom up or down by steps of about
    // a tenth (the zoom buttons keep their step of one point).
    void ZoomByStep(int steps);

    // A command that changes pages begins: Undo takes the pages back to how they stand now.
    void BeginPageCommand(TPageCommand command);

    // Moves `pages` together, in the strip's order, in front of the page now at `before`
    // (PageCount() for the end), as one step to undo; the first of them becomes current and
    // is shown. Dragging pages in the strip ends here.
    void MovePagesTo(std::vector<int> pages, int before);
    // The scan's steps the scanner cannot do (from the scan thread, before its first page), and
    // each page it delivers, queued for them.
    void SetScanCleaning(const clean::TCleanSteps& steps) { m_scanCleaning = steps; }
    void CleanScannedPage(int index);
    // Waits until every page scanned is cleaned and in the list, with progress.
    void AwaitCleaning();

    // Loads every page of `files`, in order, in front of the page at `position`; a negative
    // position is the current page's, or the end when there is none. One step to undo; the
    // first page loaded is shown. Files that cannot be read are named together in one error
    // once the others are in. The load button and the files dropped on the window end here.
    static constexpr int kAtCurrentPage = -1;
    void LoadFilesAt(const std::vector<std::string>& files, int position);

private:
    void ControlChanged(const TControl& control, TChange what) override;
    void setUpControls();
    void bindHandlers();
    void registerControls();
    // Start-up steps.
    void setVersionLabel();
    void fillSources();
    void applyAutomaticSettings();
    void applyWindowVisibility();
    void searchSource();
    void startUpWithSources();
    void sourcesFound(std::vector<std::string> names);
    void armAutomaticStart();
    // Refuses a command that edits or saves the pages while a scan delivers into them.
    bool refusedWhileScanning() const { return Scanning(); }
    void setScanControls(bool scanning);
    // The undo and redo buttons follow the page list: enabled when there is a step, the hint
    // naming it.
    void updateUndoButtons();
    // The bin's button counts its pages; disabled when there are none and during a scan.
    void updateBinButton();
    void pagesRestored();
    void scanFinished(const TScanEnd& end);
    // Names the file just saved and its number of pages in the journal and the status line.
    void reportSaved(const std::string& file);
    // Codes the pages for the next save in the background once the change under way is done.
    void encodeSoon();
    void encodeAhead();
    // With recognition on and a PDF to come: waits until every page's text is read, then names
    // in the journal what could not be (a message too when the languages cannot be read at
    // all). True when some text is missing.
    bool awaitText();
    // Puts the pages the workers cleaned into the list (a blank one into the bin), naming in
    // the journal those that could not be cleaned.
    void applyCleaned();
    // The session folder that keeps the pages until they are saved.
    void startSession();
    void endSession();
    void offerRecovery();
    void saveDeadAutomaticSessions();

    TToolkit& m_toolkit;
    int m_argumentCount;
    std::vector<TControl*> m_controls;
    std::map<int, TChangeObserver> m_observers;
    int m_nextObserverId = 1;
    TWindowState m_windowState = TWindowState::Normal;
    bool m_taskBarEntry = true;
    bool m_closed = false;
    bool m_sourceFound = false;
    bool m_sourcesListed = false;
    bool m_startedUp = false;  // FormCreate got through to the end
    int m_stopSignal = 0;
    bool m_saving = false;  // a save is under way; progress lets posted work run meanwhile
    std::uint64_t m_savedEdits = 0;  // the page list's edit count at the last save
    bool m_pagesDiscarded = false;  // the user chose to quit without saving
    std::string m_scanCaption;  // the scan button's caption while it reads "stop"
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // posted tasks check it
    bool m_encodePosted = false;  // encodeAhead is on its way to the window's thread
    clean::TCleanSteps m_scanCleaning;  // of the scan under way or last made
    std::unique_ptr<TLiveScan> m_liveScan;
    std::unique_ptr<TBackgroundEncoder> m_encoder;  // after the strip: its workers use the page store
    std::unique_ptr<TScanWorker> m_scanWorker;  // last: joined before the rest goes
};

}  // namespace pagimo::app
