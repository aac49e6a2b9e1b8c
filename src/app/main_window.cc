/*
 * Builds and runs the window model. The constructor registers the controls in window order, gives
 * them their captions, hints, items and defaults, binds each click to its handler method, and
 * creates the background encoder. Any thread hands work back through PostToWindow, which drops the
 * task once the form is gone and runs it through RunEvent so exceptions are reported. Page edits
 * and format changes feed encodeSoon, which batches them into a single encodeAhead per handler.
 * Teardown follows a fixed order: stop the scan, join the scan worker, unhook page edits, drop the
 * encoder, clear the observers, end the session.
 */
#include "app/main_window.h"

#include "app/background_encoder.h"
#include "app/live_scan.h"
#include "app/scan_worker.h"
#include "ocr/languages.h"
#include "platform/ordered_work.h"

#include <exception>
#include <string>

namespace pagimo::app {

namespace {

constexpr TColor kBandColor{65, 70, 141};
constexpr int kToolBarHeight = 73;
constexpr int kBandHeight = 44;
constexpr int kTabControlWidth = 209;
constexpr int kStatusBarHeight = 25;
constexpr int kProgressBarWidth = 655;

// Bold text in a given colour; the band's buttons use white and Quitter uses black.
void boldText(TControl& control, TColor color) {
    control.Font.Bold = true;
    control.Font.Color = color;
}

// Sets caption, hint and checked state of an option box in one call, so each option in the rows
// below fits on one line.
void option(TOfficeCheckBox& box, const char* caption, const char* hint, bool checked) {
    box.SetCaption(caption);
    box.SetHint(hint);
    box.SetChecked(checked);
}

// Tool bar, first row: the commands on the coloured band.
void setUpCommandRow(TForm1& form) {
    form.Panel1.Height = kToolBarHeight;
    form.Shape1.Height = kBandHeight;
    form.Shape1.Color = kBandColor;
    form.scan_selection.SetCaption("Sélection du numériseur");
    form.scan_selection.Font.Color = clWhite;
    form.Sources.Font.Bold = true;
    form.num_scan_btn.SetCaption("Numériser");
    boldText(form.num_scan_btn, clWhite);
    form.num_del.SetHint("Détruire cette page");
    form.num_copy.SetHint("Copier");
    form.num_paste.SetHint("Coller");
    form.num_undo.SetHint("Annuler");
    form.num_redo.SetHint("Rétablir");
    form.num_zoomin.SetHint("Zoom +");
    form.num_zoomout.SetHint("Zoom -");
    form.num_fitwidth.SetHint("Fit pleine largeur");
    form.num_fitpage.SetHint("Fit pleine page");
    form.num_rotate.SetHint("Retourner");
    form.num_crop.SetHint("Découper");
    form.num_quit.SetCaption("Quitter");
    boldText(form.num_quit, clBlack);
    form.num_enregistre.SetCaption("Enregistrer");
    boldText(form.num_enregistre, clWhite);
    // Save and save-as share num_enregistreClick, so the tag is what tells them apart: 0 saves, 1
    // saves under a new name.
    form.num_enregistre.Tag = 0;
    form.num_enregistreSous.SetCaption("Enregistrer sous");
    boldText(form.num_enregistreSous, clWhite);
    form.num_enregistreSous.Tag = 1;
}

// Tool bar, second row: the scan and output options.
void setUpOptionRow(TForm1& form) {
    form.num_labelTaille.SetCaption("Taille");
    form.num_taille.SetItems({"Automatique par le numériseur", "Automatisée par l'application", "Légal", "Lettre"});
    form.num_taille.SetItemIndex(kSizeScannerAutomatic);
    option(form.num_couleur, "Couleur", "", false);
    option(form.num_recto, "Recto/Verso", "", true);
    option(form.num_vide, "Ø page vide", "Retirer les pages vides", true);
    option(form.num_autorotate, "Rotation", "Rotation automatique", true);
    option(form.num_autoborder, "Bords", "Détection automatique des bords", true);
    option(form.num_plateau, "Plateau", "Numériser à partir du plateau", false);
    option(form.num_dialogue, "Dialogue", "Utiliser le dialog du numériseur", false);
    form.ppp.SetItems({"100", "150", "200", "300", "400", "600"});
    // Index 3 is "300" in the list above; num_couleurClick later switches between index 1 ("150")
    // and this one.
    form.ppp.SetItemIndex(kResolution300);
    form.Label4.SetCaption("PPP");
    option(form.num_tiff, "Tiff", "Enregistrer en format TIF ", true);
    option(form.num_pdf, "Pdf", "Enregistrer en format PDF ", false);
}

// The tabs, the status bar and the components without a place.
void setUpTabsAndStatus(TForm1& form) {
    form.PageControl1.Width = kTabControlWidth;
    // The order here gives the tab indexes: TabSheet2 is kPagesTab (0), TabSheet3 kJournalTab (1),
    // TabSheet4 kCapabilitiesTab (2).
    form.PageControl1.Pages = {&form.TabSheet2, &form.TabSheet3, &form.TabSheet4};
    form.PageControl1.SetActivePageIndex(kPagesTab);
    form.TabSheet2.SetCaption("Pages");
    form.TabSheet3.SetCaption("Journal");
    form.TabSheet4.SetCaption("Capacités");
    form.num_labelDeplace.SetCaption("Déplacer");
    form.num_load.SetHint("Charger un fichier");
    option(form.num_ocr, "OCR", "Reconnaître le texte des pages (PDF)", false);
    option(form.num_couleurauto, "Couleur auto", "Enregistrer en gris ou en noir et blanc les pages sans couleur", false);
    form.num_corbeille.SetLabel("Pages vides :");
    form.num_corbeille.SetHint("Voir les pages vides mises de côté et en remettre dans le document");
    // Starts disabled; updateBinButton enables it only once the bin holds pages and no scan is
    // under way.
    form.num_corbeille.SetEnabled(false);
    form.num_test.SetCaption("Démarrer le test");
    form.num_arreter.SetCaption("Arrêter");

    form.Panel4.Height = kStatusBarHeight;
    form.ProgressBar1.Width = kProgressBarWidth;
    form.ProgressBar1.Min = 0;
    form.ProgressBar1.Max = 100;
    form.i2.SetVisible(false);
    form.SaveDialog1.DefaultExt = ".pdf";
    form.SaveDialog1.Filter = "PDF|*.pdf";
    // The auto-start timer stays off until it is armed; Close turns it off again so it cannot fire
    // after the window closes.
    form.Timer1.Interval = kAutoStartInterval;
    form.Timer1.SetTimerEnabled(false);
}

}  // namespace

// A negative argument count becomes 0, so HasArguments is false and Mode answers Interactive.
// Controls get set up and bound before the encoder exists, and the page list's OnEdited is hooked
// last.
TForm1::TForm1(TToolkit& toolkit, int argumentCount)
    : TControl(static_cast<TControlOwner*>(this), "Form1", "TForm1"),
      m_toolkit(toolkit),
      m_argumentCount(argumentCount < 0 ? 0 : argumentCount) {
    registerControls();
    setUpControls();
    bindHandlers();
    // One encoder worker per core. OnCleaned posts applyCleaned so the cleaned pages reach the
    // list on the window's thread.
    m_encoder = std::make_unique<TBackgroundEncoder>(platform::CoreCount());
    m_encoder->OnCleaned = [this] { PostToWindow([this] { applyCleaned(); }); };
    // Each edit to the page list schedules background encoding for the next save.
    Ii.Pages().OnEdited = [this] { encodeSoon(); };
}

TForm1::~TForm1() {
    // The scan thread may still be delivering; it finishes its page and ends before the strip goes.
    if (m_liveScan) m_liveScan->Stop();
    // Resetting the worker joins the scan thread, so nothing it posts afterwards can find a
    // half-destroyed strip.
    m_scanWorker.reset();
    // Unhooked before the encoder goes, so a late edit cannot call encodeSoon and reach a reset
    // encoder.
    Ii.Pages().OnEdited = nullptr;
    m_encoder.reset();
    m_observers.clear();
    endSession();  // after the observers: the window that listened is going
}

// Created lazily: the thread starts only on the first call that needs TWAIN work.
TScanWorker& TForm1::ScanWorker() {
    if (!m_scanWorker) m_scanWorker = std::make_unique<TScanWorker>();
    return *m_scanWorker;
}

// The task holds only a weak_ptr to m_alive. Once the form releases m_alive on destruction, the
// task returns without touching `this`. Otherwise it runs under RunEvent, so an exception becomes
// an error report instead of escaping the toolkit's queue.
void TForm1::PostToWindow(std::function<void()> task) {
    m_toolkit.Post([alive = std::weak_ptr<int>(m_alive), this, task = std::move(task)] {
        if (alive.expired()) return;
        RunEvent(task);
    });
}

// Does nothing when no scan is under way.
void TForm1::StopScan() {
    if (m_liveScan) m_liveScan->Stop();
}

// FindControl searches this list in order. The form itself is not in it, so its name is never
// found.
void TForm1::registerControls() {
    m_controls = {&Panel1,       &Shape1,     &scan_selection, &Sources,      &num_scan_btn,  &num_del,
                  &num_copy,     &num_paste,  &num_undo,       &num_redo,     &num_zoomin,     &num_zoomout,  &num_fitwidth,  &num_fitpage,
                  &num_rotate,   &num_crop,   &num_quit,       &num_enregistre, &num_enregistreSous,
                  &num_labelTaille, &num_taille, &num_couleur, &num_recto,    &num_vide,      &num_autorotate,
                  &num_autoborder, &num_plateau, &num_dialogue, &ppp,         &Label4,        &num_tiff,
                  &num_pdf,      &num_ocr,    &num_couleurauto,    &PageControl1, &TabSheet2,    &Ii,           &Panel3,        &num_labelDeplace,
                  &num_up,       &num_down,   &num_load,     &num_corbeille,  &TabSheet3,    &Memo1,         &TabSheet4,
                  &Panel2,       &num_test,   &num_arreter,    &cap,          &ImageView1,    &Panel4,
                  &versio,       &num_statut,  &ProgressBar1, &i2,           &SaveDialog1,  &OpenImageDialog1, &Timer1};
}

void TForm1::setUpControls() {
    SetCaption("Kestrova-Numérisation");
    Font = TFont{};  // Arial 8 points
    setUpCommandRow(*this);
    setUpOptionRow(*this);
    setUpTabsAndStatus(*this);
}

void TForm1::bindHandlers() {
    // Wraps a member-function pointer so the control's OnClick calls that handler on this form
    // with the clicking control as sender.
    const auto bind = [this](TControl& control, void (TForm1::*handler)(TControl&)) {
        control.OnClick = [this, handler](TControl& sender) { (this->*handler)(sender); };
    };
    bind(num_scan_btn, &TForm1::BitBtn4Click);
    bind(num_enregistre, &TForm1::num_enregistreClick);
    bind(num_enregistreSous, &TForm1::num_enregistreClick);
    bind(num_quit, &TForm1::SpeedButton3Click);
    bind(num_del, &TForm1::ToolButton15Click);
    bind(num_copy, &TForm1::num_copyClick);
    bind(num_paste, &TForm1::num_pasteClick);
    bind(num_undo, &TForm1::num_undoClick);
    bind(num_redo, &TForm1::num_redoClick);
    bind(num_rotate, &TForm1::num_rotateClick);
    bind(num_crop, &TForm1::num_cropClick);
    bind(num_zoomin, &TForm1::num_zoominClick);
    bind(num_zoomout, &TForm1::num_zoomoutClick);
    bind(num_fitwidth, &TForm1::num_fitwidthClick);
    bind(num_fitpage, &TForm1::num_fitpageClick);
    bind(num_up, &TForm1::num_upClick);
    bind(num_down, &TForm1::num_downClick);
    bind(num_load, &TForm1::num_loadClick);
    bind(num_couleur, &TForm1::num_couleurClick);
    bind(num_tiff, &TForm1::num_tiffClick);
    bind(num_pdf, &TForm1::num_pdfClick);
    bind(num_ocr, &TForm1::num_ocrClick);
    bind(num_corbeille, &TForm1::num_corbeilleClick);
    bind(num_test, &TForm1::num_testClick);
    bind(num_arreter, &TForm1::num_arreterClick);
    bind(Ii, &TForm1::iiClick);
    Sources.OnDropDown = [this](TControl& sender) { SourcesDropDown(sender); };
    Timer1.OnTimer = [this](TControl& sender) { Timer1Timer(sender); };
    Ii.OnKeyDown = [this](TControl& sender, int key) { iiKeyDown(sender, key); };
    Ii.OnImageLoaded = [this](TControl& sender, int idx) { IiImageLoaded(sender, idx); };
    Ii.OnImageDraw = [this](TControl& sender, int idx) { iiImageDraw(sender, idx); };
    Ii.OnProgress = [this](TControl& sender, int percent) { iiProgress(sender, percent); };
    // Pages dragged within the strip are moved in front of `before`. Files dropped on the strip
    // load at the drop index; files dropped on the large view load at the current page
    // (kAtCurrentPage, -1).
    Ii.OnPagesDropped = [this](TControl&, const std::vector<int>& pages, int before) { MovePagesTo(pages, before); };
    Ii.OnFilesDropped = [this](TControl&, const std::vector<std::string>& files, int before) { LoadFilesAt(files, before); };
    ImageView1.OnFilesDropped = [this](TControl&, const std::vector<std::string>& files) {
        LoadFilesAt(files, kAtCurrentPage);
    };
}

// Ids start at 1 and only increase, so an id that was removed is not handed out again.
int TForm1::AddObserver(TChangeObserver observer) {
    const int id = m_nextObserverId++;
    m_observers.emplace(id, std::move(observer));
    return id;
}

// Erasing an unknown id has no effect.
void TForm1::RemoveObserver(int id) { m_observers.erase(id); }

void TForm1::ControlChanged(const TControl& control, TChange what) {
    // A change to the strip's images refreshes the undo, redo and bin buttons before any observer
    // hears of it. Observers that are empty are skipped.
    if (&control == &Ii && what == TChange::Image) {
        updateUndoButtons();
        updateBinButton();
    }
    // A copy, so an observer may add or remove observers.
    const auto observers = m_observers;
    for (const auto& [id, observer] : observers)
        if (observer) observer(control, what);
}

TControl* TForm1::FindControl(const std::string& name) {
    for (TControl* control : m_controls)
        if (SameTextAscii(control->Name(), name)) return control;
    return nullptr;
}

// Answers true only when the handler returned normally. When a stop signal is set, a
// std::exception's text goes to the journal with no dialog. An exception of any other type is
// always shown through ShowException, stop signal or not.
bool TForm1::RunEvent(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        // A run that a stop signal ends asks nothing more: what failed goes to the journal.
        if (StopSignal() != 0) {
            Memo1.Add(error.what());
            return false;
        }
        m_toolkit.ShowException(error.what());
    } catch (...) {
        m_toolkit.ShowException("Unknown error");
    }
    return false;
}

// Notifies observers only on a real change. SetTaskBarEntry below reports through the same
// TChange::WindowState.
void TForm1::SetWindowState(TWindowState state) {
    if (state == m_windowState) return;
    m_windowState = state;
    changed(TChange::WindowState);
}

void TForm1::SetTaskBarEntry(bool value) {
    if (value == m_taskBarEntry) return;
    m_taskBarEntry = value;
    changed(TChange::WindowState);
}

// Safe to call more than once: the second call returns at once, so CloseWindow is asked only once.
void TForm1::Close() {
    if (m_closed) return;
    m_closed = true;
    Timer1.SetTimerEnabled(false);
    m_toolkit.CloseWindow();
}

TRunMode TForm1::Mode() const {
    // Example: two arguments and a source found give AutomaticUnattended; if ScanManuel is also
    // set (value "O"), the result is AutomaticManual. With no source found, the result is
    // AutomaticManual whatever the flag says.
    if (!HasArguments()) return TRunMode::Interactive;
    return m_sourceFound && !SettingFlag("ScanManuel") ? TRunMode::AutomaticUnattended : TRunMode::AutomaticManual;
}

// An exact, case-sensitive match: "ang" or an empty value both mean French.
bool TForm1::English() const { return SettingsList.Value("Langue") == "ANG"; }

std::string TForm1::OcrLanguages() const {
    const std::string languages = SettingsList.Value("ocrlangue");
    // An empty ocrlangue falls back to ocr::kDefaultLanguages.
    return languages.empty() ? ocr::kDefaultLanguages : languages;
}

bool TForm1::SettingFlag(const std::string& name) const { return SettingsList.Flag(name); }

void TForm1::FormActivate(TControl&) { Ii.SetActivatedLook(); }

void TForm1::SpeedButton3Click(TControl&) { QuitAsked(); }

TQuitQuestion TForm1::QuitQuestion(int pageCount, bool english) {
    const std::string count = std::to_string(pageCount);
    TQuitQuestion question;
    question.Title = "Pagimo";
    // Only a count of exactly 1 takes the singular wording. A count of 3 reads "The 3 pages have
    // not been saved…", and 0 would take the plural form as well.
    if (english)
        question.Text = pageCount == 1 ? "The page has not been saved. Save it before quitting?"
                                       : "The " + count + " pages have not been saved. Save them before quitting?";
    else
        question.Text = pageCount == 1 ? "La page n'a pas été enregistrée. L'enregistrer avant de quitter ?"
                                       : "Les " + count + " pages n'ont pas été enregistrées. Les enregistrer avant de quitter ?";
    question.Save = english ? "Save" : "Enregistrer";
    question.Discard = english ? "Quit without saving" : "Quitter sans enregistrer";
    question.Cancel = english ? "Cancel" : "Annuler";
    return question;
}

void TForm1::QuitAsked() {
    if (m_closed) return;
    // Unattended, nobody is there to answer; pages left unsaved stay for the next start.
    if (HasUnsavedPages() && Mode() != TRunMode::AutomaticUnattended) {
        switch (m_toolkit.AskQuit(QuitQuestion(Ii.Pages().PageCount(), English()))) {
        case TQuitChoice::Cancel:
            return;
        case TQuitChoice::Save:
            // Click runs the save handler synchronously, so HasUnsavedPages right after it tells
            // whether the save went through.
            num_enregistre.Click();
            if (HasUnsavedPages()) return;  // cancelled or failed: the pages stay on screen
            break;
        case TQuitChoice::Discard:
            m_pagesDiscarded = true;
            break;
        }
    }
    Close();
}

void TForm1::num_couleurClick(TControl&) {
    // Checking colour selects index 1 ("150") and unchecking it selects index 3 ("300"), replacing
    // whatever resolution was chosen before.
    ppp.SetItemIndex(num_couleur.Checked() ? kResolution150 : kResolution300);
}

void TForm1::num_tiffClick(TControl&) {
    // Keeps exactly one format checked: the other box is set to the opposite of this one.
    // num_pdfClick mirrors this. The new format then gets encoded ahead.
    num_pdf.SetChecked(!num_tiff.Checked());
    encodeSoon();
}

void TForm1::num_pdfClick(TControl&) {
    num_tiff.SetChecked(!num_pdf.Checked());
    encodeSoon();
}

void TForm1::num_ocrClick(TControl&) {
    // Turning OCR off stops any recognition in progress; encodeSoon then re-encodes without it.
    if (!num_ocr.Checked()) m_encoder->stopRecognizing();
    encodeSoon();
}

void TForm1::encodeSoon() {
    // Coalesces requests: many edits during one handler post a single encodeAhead. The flag clears
    // when the task runs, so later edits can post again.
    if (m_encodePosted) return;
    m_encodePosted = true;
    PostToWindow([this] {
        m_encodePosted = false;
        encodeAhead();
    });
}

void TForm1::encodeAhead() {
    // Pages as they were saved seldom go into a second document.
    if (m_saving || Closed() || !HasUnsavedPages()) return;
    // TIFF when num_tiff is checked, PDF otherwise; the TIFF/PDF handlers keep one of the two
    // checked.
    const TSaveFormat format = num_tiff.Checked() ? TSaveFormat::Tiff : TSaveFormat::Pdf;
    m_encoder->request(Ii.Pages(), format, Ii.IO().BilevelConversionMethod);
    // The text goes only into a PDF; a page is read once, after any turn it was given.
    if (num_ocr.Checked() && format == TSaveFormat::Pdf) m_encoder->recognize(Ii.Pages(), OcrLanguages());
}

void TForm1::iiKeyDown(TControl&, int key) {
    // Delete goes through the delete button's Click, so it follows the same path as clicking the
    // button.
    if (key == VK_DELETE) num_del.Click();
    // The large view shows the page the keys made current, as a click would.
    if (IsPageMoveKey(key)) ShowPageInView(Ii.Pages().SelectedIndex());
}

void TForm1::iiImageDraw(TControl&, int idx) {
    imaging::TPageList& pages = Ii.Pages();
    // Ignores out-of-range indexes. Captions count from 1, so page index 0 is labelled "1".
    if (idx < 0 || idx >= pages.PageCount()) return;
    pages.SetPageCaption(idx, std::to_string(idx + 1));
}

void TForm1::iiProgress(TControl&, int percent) {
    ProgressBar1.SetPosition(percent);
    Ii.Repaint();
    // Hands control to the toolkit's message loop so the bar and the strip repaint during long
    // work. Posted tasks can therefore run inside this call.
    m_toolkit.ProcessMessages();
}

std::function<void(int done, int total)> TForm1::pagesProgress(std::string counting) {
    // The counting prefix is captured by value. With done 3 and total 8 the status reads prefix +
    // "3/8" and the bar shows 3*100/8 = 37. A total of 0 shows 100 instead of dividing by zero.
    return [this, counting = std::move(counting)](int done, int total) {
        num_statut.SetCaption(counting + std::to_string(done) + "/" + std::to_string(total));
        iiProgress(Ii, total == 0 ? 100 : done * 100 / total);
    };
}

void TForm1::ShowPageInView(int index) {
    imaging::TPageList& pages = Ii.Pages();
    // Ignores out-of-range indexes, including -1 when no page is selected. The page is fit to the
    // large view's client width, then scrolled to its origin.
    if (index < 0 || index >= pages.PageCount()) return;
    ImageView1.ShowImage(*pages.PageBitmap(index));
    ImageView1.FitToWidth(m_toolkit.LargeViewClientSize().Width);
    ImageView1.ScrollToOrigin();
}

}  // namespace pagimo::app
