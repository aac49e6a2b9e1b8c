/*
 * Builds the Qt main window for the model form `TForm1`: a tool bar, a fixed-width tab column
 * holding the page strip, the large image view and a status bar. Each widget is registered by its
 * control's name in `m_widgets` and, when it has one, gets a refresh callback keyed by the
 * control's address in `m_refresh`. The form's observer calls `follow`, which sends window, tab
 * and timer changes to their own handlers and every other change to that callback. User actions go
 * back through `runEvent` to the form's dispatcher. The constructor hooks the window record,
 * message-queue pump, toolkit and observer, and the destructor unhooks them; on-screen placement
 * runs once from the form's size and again on first show, when the frame is known.
 */
#include "ui/main_window.h"

#include "app/window_shortcuts.h"
#include "platform/message_queue.h"
#include "platform/window_record.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/image_view_widget.h"
#include "ui/page_strip_view.h"
#include "ui/qt_toolkit.h"
#include "ui/window_placement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pagimo::ui {

namespace {

constexpr int kFontPixels = 11;  // Arial at 8 points
constexpr int kBandMargin = 6;
constexpr int kRowSpacing = 2;
constexpr int kSourcesMinimumWidth = 100;
constexpr int kStripBarHeight = 34;
// The tool bar's rows wrap down to this width, so the window fits a 1280 x 720 screen at twice
// the scale.
constexpr int kNarrowestWindow = 640;
// Shared by the tool bar's background under the band and the status bar.
const QColor kPanelColour(240, 240, 240);

// The tool bar: the coloured band across its top, under the commands, the options row under it.
// Where the window is too narrow for a row, the row goes on to a next line, and the band grows
// with the commands.
class ToolBar final : public QWidget {
public:
    // Holds a reference to the band shape, not a copy, so its colour and height are read again at
    // every paint.
    ToolBar(const app::TShape& band, QWidget* parent) : QWidget(parent), m_band(band) {}
    // Once a row is set, the band's height follows that row's geometry instead of the shape's
    // fixed height, so it grows when the commands wrap to a second line.
    void setBandRow(QWidget* row) { m_bandRow = row; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kPanelColour);
        // `bottom()` is inclusive, hence the +1: a commands row whose widget ends at y = 67 gives
        // a band 68 pixels tall.
        const int height = m_bandRow != nullptr ? m_bandRow->geometry().bottom() + 1 : m_band.Height;
        painter.fillRect(QRect(0, 0, width(), height), qtColor(m_band.Color));
    }

private:
    const app::TShape& m_band;
    QWidget* m_bandRow = nullptr;
};

// Wraps a `FlowLayout` in its own widget and appends it to the holder's layout, so the holder must
// already have a layout when this is called.
FlowLayout* row(QWidget* holder, int lineHeight) {
    auto* widget = new QWidget(holder);
    auto* layout = new FlowLayout(widget, lineHeight, kNarrowestWindow);
    layout->setContentsMargins(kBandMargin, 0, kBandMargin, 0);
    layout->setSpacing(kRowSpacing);
    holder->layout()->addWidget(widget);
    return layout;
}

// The model's font name comes first, with the two families after it used when that one is missing;
// the size is fixed in pixels, whatever the model's size is.
QFont windowFont(const app::TFont& model) {
    QFont font;
    font.setFamilies({QString::fromStdString(model.Name), "Liberation Sans", "DejaVu Sans"});
    font.setPixelSize(kFontPixels);
    return font;
}

}  // namespace

MainWindow::MainWindow(app::TForm1& form, QtToolkit& toolkit)
    : m_form(form), m_toolkit(toolkit), m_run([this](const std::function<void()>& handler) { runEvent(handler); }) {
    setFont(windowFont(form.Font));
    setWindowIcon(applicationIcon());
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolBar());
    auto* middle = new QHBoxLayout();
    middle->setSpacing(0);
    middle->addWidget(buildTabs());
    // No refresh is passed here; the next line registers one that forwards the model's changes on
    // `ImageView1` to the view.
    m_imageView = keep(form.ImageView1, new ImageViewWidget(form.ImageView1, m_run, central), nullptr);
    m_refresh[&form.ImageView1] = [this](app::TChange what) { m_imageView->refresh(what); };
    // Wheel zoom reaches the form as a step count, through the dispatcher like any other action.
    m_imageView->onZoomSteps = [this](int steps) { runEvent([this, steps] { m_form.ZoomByStep(steps); }); };
    // Stretch 1: the image view takes all the width the fixed-width tabs leave.
    middle->addWidget(m_imageView, 1);
    layout->addLayout(middle, 1);
    layout->addWidget(buildStatusBar());
    setCentralWidget(central);

    // First sizing, from the form's design size and with no frame margins; `showEvent` repeats it
    // once the real frame is known.
    placeOnScreen(QSize(form.Width, form.Height), QMargins(), form.CenteredOnScreen);
    // The observer is only added at the end, so the current caption, tab texts and active page are
    // pulled in here by hand.
    followWindow(app::TChange::Caption);
    followTabs(app::TChange::Caption);
    followTabs(app::TChange::ActivePage);
    m_timer.setSingleShot(false);
    // The Qt timer stands in for `Timer1`; each timeout fires it through the dispatcher.
    connect(&m_timer, &QTimer::timeout, this, [this] { runEvent([this] { m_form.Timer1.Fire(); }); });
    followTimer();

    // The record takes the title that `followWindow` set just above, so that call has to come
    // first.
    m_record = std::make_unique<platform::Window>(windowTitle().toStdString());
    bindRecord();
    // While the TWAIN modal loop waits for the source, the window keeps painting; the user's
    // input waits, so no command changes the pages the source is delivering into.
    m_queue = platform::MessageQueue::forCurrentThread();
    // The destructor clears this pump again before the window goes away.
    m_queue->setPump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // The toolkit gets the window and a way to ask for the image view's client size; the
    // destructor detaches both.
    toolkit.attach(this, [this] { return m_imageView->clientSize(); });
    // Wherever the focus is in the window; a control that uses a key itself (the journal's
    // Ctrl+C) keeps it.
    for (const app::TWindowShortcut& shortcut : app::WindowShortcuts()) {
        auto* key = new QShortcut(QKeySequence(QString::fromLatin1(shortcut.Keys)), this);
        key->setContext(Qt::WindowShortcut);
        // `run` is copied into the handler because `shortcut` is only the loop's reference.
        connect(key, &QShortcut::activated, this, [this, run = shortcut.Run] { runEvent([this, run] { run(m_form); }); });
    }
    // Added last, once `m_tabs` and every refresh entry exist, since `followTabs` dereferences
    // `m_tabs`.
    m_observer = form.AddObserver([this](const app::TControl& control, app::TChange what) { follow(control, what); });
}

// Undoes the constructor's hooks, so that neither the pump, the observer, the acquisition
// parameters nor the toolkit reach this window after it is gone.
MainWindow::~MainWindow() {
    m_queue->setPump({});
    m_form.RemoveObserver(m_observer);
    // `ParentWindow` points at `m_record`, which the `unique_ptr` frees after this body.
    m_form.Ii.Acquisition().AcquireParams().ParentWindow = nullptr;
    m_toolkit.attach(nullptr, nullptr);
}

// `refresh` is taken by rvalue reference, so in a call such as `keep(c, makeLabel(c, r, bar),
// std::move(r))` nothing moves until this body runs, after `makeLabel` has filled `r`, whatever
// the order in which the arguments are evaluated.
template <class Widget>
Widget* MainWindow::keep(const app::TControl& control, Widget* widget, Refresh&& refresh) {
    widget->setObjectName(QString::fromStdString(control.Name()));
    // A second control with the same name replaces the first one's entry.
    m_widgets[control.Name()] = widget;
    // An empty refresh leaves any existing entry for the control as it is.
    if (refresh) m_refresh[&control] = std::move(refresh);
    return widget;
}

QWidget* MainWindow::widgetFor(const std::string& controlName) const {
    const auto found = m_widgets.find(controlName);
    return found == m_widgets.end() ? nullptr : found->second;
}

QWidget* MainWindow::buildToolBar() {
    app::TForm1& f = m_form;
    auto* bar = keep(f.Panel1, new ToolBar(f.Shape1, this), nullptr);
    // Created before `row()`, which adds each row to the bar's layout.
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Reused for every control: each `make*` call fills it with that widget's refresh, and `keep`
    // moves it into `m_refresh`.
    Refresh r;

    // The commands row lines up with the band's height.
    FlowLayout* commands = row(bar, f.Shape1.Height);
    bar->setBandRow(commands->parentWidget());
    commands->addWidget(keep(f.scan_selection, makeLabel(f.scan_selection, r, bar), std::move(r)));
    auto* sources = keep(f.Sources, makeList(f.Sources, m_run, r, bar), std::move(r));
    sources->setMinimumWidth(kSourcesMinimumWidth);
    commands->addWidget(sources);
    commands->addWidget(keep(f.num_scan_btn, makeGlowButton(f.num_scan_btn, m_run, r, bar), std::move(r)));
    commands->addSpacing(kBandMargin);
    for (app::TSpeedButton* button : {&f.num_del, &f.num_copy, &f.num_paste, &f.num_undo, &f.num_redo, &f.num_zoomin, &f.num_zoomout,
                                      &f.num_fitwidth, &f.num_fitpage, &f.num_rotate, &f.num_crop}) {
        QToolButton* tool = keep(*button, makePictureButton(*button, m_run, r, bar), std::move(r));
        // Translucent white on the coloured band, with a highlight border when a button has the
        // keyboard focus.
        tool->setStyleSheet("QToolButton { background: rgba(255,255,255,215); border: 1px solid transparent;"
                            " border-radius: 3px; } QToolButton:hover { background: white;"
                            " border-color: rgba(255,255,255,255); } QToolButton:pressed { background: #c8cae6; }"
                            " QToolButton:focus { border: 2px solid palette(highlight); }");
        commands->addWidget(tool);
    }
    commands->addStretch();
    for (app::TGlowButton* button : {&f.num_quit, &f.num_enregistre, &f.num_enregistreSous})
        commands->addWidget(keep(*button, makeGlowButton(*button, m_run, r, bar), std::move(r)));

    FlowLayout* options = row(bar, f.Panel1.Height - f.Shape1.Height);
    options->addWidget(keep(f.num_labelTaille, makeLabel(f.num_labelTaille, r, bar), std::move(r)));
    options->addWidget(keep(f.num_taille, makeList(f.num_taille, m_run, r, bar), std::move(r)));
    for (app::TOfficeCheckBox* box : {&f.num_couleur, &f.num_recto, &f.num_vide, &f.num_autorotate,
                                      &f.num_autoborder, &f.num_plateau, &f.num_dialogue})
        options->addWidget(keep(*box, makeCheckBox(*box, m_run, r, bar), std::move(r)));
    options->addWidget(keep(f.ppp, makeList(f.ppp, m_run, r, bar), std::move(r)));
    options->addWidget(keep(f.Label4, makeLabel(f.Label4, r, bar), std::move(r)));
    for (app::TOfficeCheckBox* box : {&f.num_tiff, &f.num_pdf})
        options->addWidget(keep(*box, makeCheckBox(*box, m_run, r, bar), std::move(r)));
    return bar;
}

QWidget* MainWindow::buildTabs() {
    app::TForm1& f = m_form;
    // The tab order below has to match `PageControl1.Pages`, since `followTabs` and
    // `currentChanged` map tabs to pages by index.
    m_tabs = keep(f.PageControl1, new QTabWidget(this), nullptr);
    m_tabs->setFixedWidth(f.PageControl1.Width);
    m_tabs->setDocumentMode(true);
    Refresh r;

    auto* pagesTab = keep(f.TabSheet2, new QWidget(m_tabs), nullptr);
    auto* pagesLayout = new QVBoxLayout(pagesTab);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    pagesLayout->setSpacing(0);
    m_strip = keep(f.Ii, new PageStripView(f.Ii, m_run, pagesTab), nullptr);
    // Model changes on `Ii` go straight to the strip's own refresh.
    m_refresh[&f.Ii] = [this](app::TChange what) { m_strip->refresh(what); };
    pagesLayout->addWidget(m_strip, 1);
    auto* moveBar = keep(f.Panel3, new QWidget(pagesTab), nullptr);
    moveBar->setFixedHeight(kStripBarHeight);
    auto* moveLayout = new QHBoxLayout(moveBar);
    moveLayout->setContentsMargins(kBandMargin, 2, kBandMargin, 2);
    moveLayout->addWidget(keep(f.num_labelDeplace, makeLabel(f.num_labelDeplace, r, moveBar), std::move(r)));
    for (app::TSpeedButton* button : {&f.num_up, &f.num_down}) moveLayout->addWidget(keep(*button, makePictureButton(*button, m_run, r, moveBar), std::move(r)));
    moveLayout->addStretch(1);
    moveLayout->addWidget(keep(f.num_load, makePictureButton(f.num_load, m_run, r, moveBar), std::move(r)));
    pagesLayout->addWidget(moveBar);
    // Under the pages they act on: both rows of the tool bar are full.
    auto* optionBar = new QWidget(pagesTab);
    optionBar->setFixedHeight(kStripBarHeight);
    auto* optionLayout = new QHBoxLayout(optionBar);
    optionLayout->setContentsMargins(kBandMargin, 2, kBandMargin, 2);
    for (app::TOfficeCheckBox* box : {&f.num_ocr, &f.num_couleurauto})
        optionLayout->addWidget(keep(*box, makeCheckBox(*box, m_run, r, optionBar), std::move(r)));
    optionLayout->addStretch(1);
    pagesLayout->addWidget(optionBar);

    auto* journalTab = keep(f.TabSheet3, new QWidget(m_tabs), nullptr);
    auto* journalLayout = new QVBoxLayout(journalTab);
    journalLayout->setContentsMargins(0, 0, 0, 0);
    journalLayout->addWidget(keep(f.Memo1, makeMemo(f.Memo1, r, journalTab), std::move(r)));

    auto* capabilityTab = keep(f.TabSheet4, new QWidget(m_tabs), nullptr);
    auto* capabilityLayout = new QVBoxLayout(capabilityTab);
    capabilityLayout->setContentsMargins(0, 0, 0, 0);
    auto* testBar = keep(f.Panel2, new QWidget(capabilityTab), nullptr);
    auto* testLayout = new QHBoxLayout(testBar);
    testLayout->setContentsMargins(kBandMargin, 4, kBandMargin, 4);
    testLayout->addWidget(keep(f.num_test, makeButton(f.num_test, m_run, r, testBar), std::move(r)));
    testLayout->addWidget(keep(f.num_arreter, makeButton(f.num_arreter, m_run, r, testBar), std::move(r)));
    capabilityLayout->addWidget(testBar);
    capabilityLayout->addWidget(keep(f.cap, makeMemo(f.cap, r, capabilityTab), std::move(r)), 1);

    // Tabs start without text; the constructor's `followTabs(Caption)` fills it in from the page
    // captions.
    for (QWidget* page : {pagesTab, journalTab, capabilityTab}) m_tabs->addTab(page, QString());
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // The comparison stops a loop: when `followTabs` moves the tab to the model's index,
        // `currentChanged` finds them equal and sets nothing back.
        if (index != m_form.PageControl1.ActivePageIndex()) m_form.PageControl1.SetActivePageIndex(index);
    });
    return m_tabs;
}

QWidget* MainWindow::buildStatusBar() {
    app::TForm1& f = m_form;
    auto* bar = keep(f.Panel4, new QWidget(this), nullptr);
    bar->setFixedHeight(f.Panel4.Height);
    // A plain `QWidget` paints its `Window` colour only with auto-fill on.
    bar->setAutoFillBackground(true);
    QPalette colours = bar->palette();
    colours.setColor(QPalette::Window, kPanelColour);
    bar->setPalette(colours);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(kBandMargin, 3, 3, 3);
    Refresh r;
    layout->addWidget(keep(f.versio, makeLabel(f.versio, r, bar), std::move(r)));
    layout->addStretch(1);
    layout->addWidget(keep(f.num_statut, makeLabel(f.num_statut, r, bar), std::move(r)));
    layout->addWidget(keep(f.ProgressBar1, makeProgressBar(f.ProgressBar1, r, bar), std::move(r)));
    return bar;
}

// Lets the platform record drive the Qt window: the TWAIN layer disables and re-enables its
// parent, and it can activate the window.
void MainWindow::bindRecord() {
    platform::WindowBinding binding;
    binding.enabledChanged = [this](bool enabled) { setEnabled(enabled); };
    binding.activated = [this] { activateWindow(); };
    m_record->setBinding(std::move(binding));
    // From here on, acquisition uses this window's record as its parent.
    m_form.Ii.Acquisition().AcquireParams().ParentWindow = m_record.get();
}

void MainWindow::runEvent(const std::function<void()>& handler) { m_form.RunEvent(handler); }

// Matches controls by address: the form, the page control with its three sheets, and the timer
// have their own handlers; any other control goes to its refresh callback, and controls without
// one are ignored.
void MainWindow::follow(const app::TControl& control, app::TChange what) {
    if (&control == &m_form) {
        followWindow(what);
        return;
    }
    if (&control == &m_form.PageControl1 || &control == &m_form.TabSheet2 || &control == &m_form.TabSheet3 ||
        &control == &m_form.TabSheet4) {
        followTabs(what);
        return;
    }
    if (&control == &m_form.Timer1) {
        followTimer();
        return;
    }
    const auto found = m_refresh.find(&control);
    if (found != m_refresh.end()) found->second(what);
}

void MainWindow::followWindow(app::TChange what) {
    // Only caption changes of the form are shown; other changes are ignored.
    if (what == app::TChange::Caption) setWindowTitle(qtText(m_form.Caption()));
}

void MainWindow::followTabs(app::TChange what) {
    const std::vector<app::TTabSheet*>& pages = m_form.PageControl1.Pages;
    if (what == app::TChange::Caption)
        for (std::size_t i = 0; i < pages.size() && static_cast<int>(i) < m_tabs->count(); ++i)
            m_tabs->setTabText(static_cast<int>(i), qtText(pages[i]->Caption()));
    if (what == app::TChange::ActivePage && m_tabs->currentIndex() != m_form.PageControl1.ActivePageIndex())
        m_tabs->setCurrentIndex(m_form.PageControl1.ActivePageIndex());
}

void MainWindow::followTimer() {
    const app::TTimer& timer = m_form.Timer1;
    if (timer.TimerEnabled()) {
        // `start()` restarts the countdown, so it is called only when needed; otherwise every
        // change notice for `Timer1` would push its next timeout back.
        if (!m_timer.isActive() || m_timer.interval() != timer.Interval) m_timer.start(timer.Interval);
    } else {
        m_timer.stop();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // The record learns first, then the form's activate handler runs through the dispatcher.
        m_record->activate();
        runEvent([this] { m_form.FormActivate(m_form); });
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the window by its frame is the same as "Quitter": with unsaved pages, the user
    // may stay.
    if (!m_form.Closed()) runEvent([this] { m_form.QuitAsked(); });
    // `QuitAsked` may close the form or leave it open; the event is accepted only if the form is
    // closed afterwards.
    if (m_form.Closed())
        event->accept();
    else
        event->ignore();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The record's visibility follows Qt's show and hide events.
    m_record->setVisible(true);
    // Only now is the frame known; a window that opened as large as the screen is made to fit
    // with its frame.
    if (!m_placed && !event->spontaneous()) {
        m_placed = true;
        const QRect frame = frameGeometry();
        const QRect inside = geometry();
        // Each margin is the distance between the frame and the client area on that side; a frame
        // at x = 0 with the client area at x = 8 gives a left margin of 8.
        placeOnScreen(size(), QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                                       frame.right() - inside.right(), frame.bottom() - inside.bottom()),
                      false);
    }
}

void MainWindow::placeOnScreen(QSize wanted, QMargins frame, bool centred) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, only the size is applied.
    if (screen == nullptr) {
        resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect placed = fitOnScreen(wanted, frame, available);
    resize(placed.size());
    // `move()` places a top-level window by its frame, so the frame's left and top margins are
    // taken off the fitted corner.
    if (centred || !available.contains(frameGeometry())) move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

void MainWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    m_record->setVisible(false);
}

}  // namespace pagimo::ui
