/*
 * Builds the dialog's widgets once, then rebuilds only the option column each time showPanel
 * brings a new panel, carrying over the column's scroll position and, by object name, the control
 * that had the keyboard focus. Every user action, whether from an option control, the preview pane
 * or a button, goes through send(). send() clears the last refusal, refreshes the controls' state
 * and hands the request to the setup's callback. setBusy, showProblem and showPanel only change
 * state that showState reads, and each of them runs showState afterwards. In this way the enabled
 * controls, the Preview tooltip and the status line follow m_busy, m_canPreview and m_problem.
 */
#include "sanedsm/dialog/option_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "sanedsm/device_mapping.h"
#include "sanedsm/dialog/language.h"
#include "sanedsm/dialog/option_editor.h"
#include "sanedsm/dialog/option_values.h"
#include "sanedsm/dialog/preview_pane.h"

namespace pagimo::sanedsm::dialog {
namespace {

// The dialog's starting size in pixels; the constructor shrinks it to the primary screen's free
// area when that is smaller.
constexpr int kWidth = 900;
constexpr int kHeight = 620;
// Least width of the option column, which shares its row with the preview pane that takes all the
// stretch.
constexpr int kOptionsWidth = 420;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The whole scan area's width over its height, from SANE's scan area options; 0 when unknown.
double areaShape(const OptionPanel& panel) {
    // findOption gives null for an option the panel lacks; if any of the four is missing, or any
    // is not limited by a range, the shape stays unknown.
    const PanelOption* left = findOption(panel, kAreaOptions[0]);
    const PanelOption* top = findOption(panel, kAreaOptions[1]);
    const PanelOption* right = findOption(panel, kAreaOptions[2]);
    const PanelOption* bottom = findOption(panel, kAreaOptions[3]);
    if (!left || !top || !right || !bottom)
        return 0;
    for (const PanelOption* o : {left, top, right, bottom})
        if (o->descriptor.constraintType != SANE_CONSTRAINT_RANGE)
            return 0;
    // The far edges' maxima less the near edges' minima give the largest area, whatever is set
    // now. With tl-x from 0, br-x up to 216, tl-y from 0 and br-y up to 297, the shape is 216/297,
    // about 0.73.
    const double width = static_cast<double>(right->descriptor.range.max) - left->descriptor.range.min;
    const double height = static_cast<double>(bottom->descriptor.range.max) - top->descriptor.range.min;
    return width > 0 && height > 0 ? width / height : 0;
}

}  // namespace

OptionDialog::OptionDialog(DialogSetup setup, QWidget* parent) : QDialog(parent), m_setup(std::move(setup)) {
    setObjectName("sourceDialog");
    setWindowTitle(text("Réglages du numériseur – %1", "Scanner settings – %1").arg(qt(m_setup.deviceTitle)));
    auto* layout = new QVBoxLayout(this);

    m_problems = new QLabel(this);
    m_problems->setObjectName("problems");
    m_problems->setWordWrap(true);
    m_problems->hide();
    layout->addWidget(m_problems);

    auto* middle = new QHBoxLayout();
    middle->addLayout(buildOptionsColumn());
    // The pane reports a scan area the user draws as fractions of the whole; it goes out as an
    // Area request, the same way an option change does.
    m_preview = new PreviewPane(
        [this](AreaFraction area) {
            DialogRequest request;
            request.kind = DialogRequest::Kind::Area;
            request.area = area;
            send(std::move(request));
        },
        this);
    m_preview->setObjectName("preview");
    middle->addWidget(m_preview, 1);
    layout->addLayout(middle, 1);

    m_status = new QLabel(this);
    m_status->setObjectName("status");
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    layout->addLayout(buildButtons());

    QSize size(kWidth, kHeight);
    if (const QScreen* screen = QApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    // Runs before any panel has come: m_canPreview is still false, so Preview starts disabled, and
    // the column shows the empty placeholder.
    showState();
}

QLayout* OptionDialog::buildOptionsColumn() {
    auto* column = new QVBoxLayout();
    m_advanced = new QCheckBox(text("Options avancées", "Advanced options"), this);
    m_advanced->setObjectName("advanced");
    // Toggling only hides or shows rows already built; nothing is sent to the device.
    connect(m_advanced, &QCheckBox::toggled, this, [this] { showAdvanced(); });
    column->addWidget(m_advanced);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("options");
    m_scroll->setWidgetResizable(true);
    // With a resizable widget and no horizontal bar, the controls shrink to the column's width
    // instead of scrolling sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMinimumWidth(kOptionsWidth);
    // An empty placeholder, so that showState, keepFocus and replaceOptions find a widget in the
    // scroll area before the first panel.
    m_scroll->setWidget(new QWidget(m_scroll));
    column->addWidget(m_scroll, 1);
    return column;
}

QLayout* OptionDialog::buildButtons() {
    const auto button = [this](const QString& caption, const char* name, auto clicked) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(name);
        // Enter in a field ends that field's edit; it must not scan or cancel.
        made->setAutoDefault(false);
        connect(made, &QPushButton::clicked, this, clicked);
        return made;
    };
    auto* row = new QHBoxLayout();
    m_previewButton = button(text("Aperçu", "Preview"), "button:preview",
                             [this] { sendKind(DialogRequest::Kind::Preview); });
    m_scanButton = button(text("Numériser", "Scan"), "button:scan", [this] { sendKind(DialogRequest::Kind::Scan); });
    // Cancel goes through reject(), like Esc and the close box, so the Cancel request is sent from
    // one place.
    m_cancelButton = button(text("Annuler", "Cancel"), "button:cancel", [this] { reject(); });
    row->addWidget(m_previewButton);
    row->addStretch(1);
    row->addWidget(m_scanButton);
    row->addWidget(m_cancelButton);
    return row;
}

QString OptionDialog::text(const char* french, const char* english) const {
    return inLanguage(m_setup.french, french, english);
}

void OptionDialog::showPanel(const OptionPanel& panel) {
    // Set before showState below, which enables Preview only when the panel allows it.
    m_canPreview = panel.canPreview;
    if (panel.problems.empty()) {
        m_problems->hide();
    } else {
        QStringList lines;
        for (const std::string& line : panel.problems)
            lines << qt(line);
        // All problems share one label above the options, joined by semicolons.
        m_problems->setText(text("Options ignorées : %1", "Options left out: %1").arg(lines.join("; ")));
        m_problems->show();
    }
    m_preview->setArea(panel.area);
    m_preview->setAreaShape(areaShape(panel));
    // Every control is replaced; focus and scroll position are carried over by replaceOptions and
    // showState.
    replaceOptions(buildOptions(panel));
    showState();
}

void OptionDialog::showPreview(const PreviewPicture& picture) { m_preview->setPicture(previewImage(picture)); }

void OptionDialog::showProblem(const QString& message) {
    m_problem = message;
    showState();
}

void OptionDialog::setBusy(bool busy) {
    m_busy = busy;
    showState();
}

void OptionDialog::reject() {
    // A second call, while or after the dialog closes, sends nothing more.
    if (!m_cancelSent) {
        m_cancelSent = true;
        sendKind(DialogRequest::Kind::Cancel);
    }
    QDialog::reject();
}

QWidget* OptionDialog::buildOptions(const OptionPanel& panel) {
    // The old column's rows and sections are dropped here; their widgets leave later, in
    // replaceOptions.
    m_rows.clear();
    m_sections.clear();
    auto* options = new QWidget();
    auto* column = new QVBoxLayout(options);
    QFormLayout* form = nullptr;
    bool groupAdvanced = false;
    for (const PanelOption& option : panel.options) {
        const OptionDescriptor& d = option.descriptor;
        // An option before any group opens an untitled section, so each row has a form. For
        // options resolution, group Geometry (advanced), tl-x, this gives an untitled section with
        // one basic row, then a titled section with one advanced row.
        if (d.type == SANE_TYPE_GROUP || form == nullptr) {
            const bool titled = d.type == SANE_TYPE_GROUP;
            QWidget* box = titled ? new QGroupBox(qt(d.title), options) : new QWidget(options);
            box->setObjectName(titled ? "group:" + qt(d.title) : "group:");
            form = new QFormLayout(box);
            column->addWidget(box);
            m_sections.push_back({box});
            // An advanced group makes each of its rows advanced, whatever the option's own flag
            // says.
            groupAdvanced = titled && (d.cap & SANE_CAP_ADVANCED);
            if (titled)
                continue;
        }
        QWidget* field = optionField(option, options);
        // An option without a control adds no row and counts in no section.
        if (field == nullptr)
            continue;
        if (carriesTitle(d)) {
            form->addRow(field);
        } else {
            auto* label = new QLabel(optionTitle(d), options);
            label->setObjectName("label:" + qt(d.name));
            label->setToolTip(qt(d.description));
            // The label is greyed together with its control, by the same editable() test.
            label->setEnabled(editable(option));
            label->setBuddy(field);
            form->addRow(label, field);
        }
        const bool advanced = groupAdvanced || (d.cap & SANE_CAP_ADVANCED);
        m_rows.push_back({form, field, advanced});
        Section& section = m_sections.back();
        // rows and basicRows let showAdvanced hide a section whose every row is hidden.
        ++section.rows;
        if (!advanced)
            ++section.basicRows;
    }
    column->addStretch(1);
    return options;
}

QWidget* OptionDialog::optionField(const PanelOption& option, QWidget* parent) {
    EditorContext context;
    context.french = m_setup.french;
    context.send = [this](DialogRequest request) { send(std::move(request)); };
    context.complain = [this](const QString& problem) { showProblem(problem); };
    QWidget* editor = makeOptionEditor(option, context, parent);
    // Only an option the device may set itself gets the Auto button; the others return the bare
    // control, or null.
    if (editor == nullptr || !(option.descriptor.cap & SANE_CAP_AUTOMATIC))
        return editor;
    // The device may choose the value itself: a button beside the control asks it to.
    auto* field = new QWidget(parent);
    auto* line = new QHBoxLayout(field);
    line->setContentsMargins(0, 0, 0, 0);
    editor->setParent(field);
    // Focus given to the wrapper goes to the control, which keeps the option:name object name that
    // keepFocus records.
    field->setFocusProxy(editor);
    line->addWidget(editor, 1);
    auto* automatic = new QPushButton(text("Auto", "Auto"), field);
    automatic->setAutoDefault(false);
    automatic->setObjectName("auto:" + qt(option.descriptor.name));
    // The test is isSettable, not editable(), so Auto can be pressed even when the option has no
    // value yet.
    automatic->setEnabled(isSettable(option.descriptor));
    // The lambda keeps only the index, not a reference into the panel.
    const SANE_Int index = option.index;
    connect(automatic, &QPushButton::clicked, this, [this, index] {
        DialogRequest request;
        request.kind = DialogRequest::Kind::Automatic;
        request.option = index;
        send(std::move(request));
    });
    line->addWidget(automatic);
    return field;
}

void OptionDialog::replaceOptions(QWidget* options) {
    // Read while the old widget is still in place, since the new one starts at the top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // Must run while the old controls are still in the scroll area; otherwise the focused one is
    // no longer found there.
    keepFocus();
    // The old controls go quietly: losing focus as they leave must not send their values.
    QWidget* old = m_scroll->takeWidget();
    for (QObject* child : old->findChildren<QObject*>())
        child->blockSignals(true);
    // deleteLater keeps the old controls alive until control returns to the event loop.
    old->deleteLater();

    m_scroll->setWidget(options);
    // Hides the new advanced rows before the layout runs, so the height matches what is shown.
    showAdvanced();
    // Laying out at once gives the scroll bar the new column's range before the old position is
    // set back.
    options->layout()->activate();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

void OptionDialog::keepFocus() {
    const QWidget* focus = QApplication::focusWidget();
    // When focus is outside the option column, for instance on Scan, the name kept before stays as
    // it was.
    if (focus && m_scroll->widget()->isAncestorOf(focus))
        m_focused = focus->objectName();
}

void OptionDialog::restoreFocus() {
    // While busy the column is disabled, so the name waits for the showState that follows
    // setBusy(false).
    if (m_focused.isEmpty() || m_busy)
        return;
    // A control that is gone or disabled in the new column gets no focus; the name is dropped all
    // the same.
    if (QWidget* again = m_scroll->widget()->findChild<QWidget*>(m_focused); again && again->isEnabled())
        again->setFocus();
    m_focused.clear();
}

void OptionDialog::showAdvanced() {
    // A section with three rows, all of them advanced, is hidden unless the box is checked; with
    // the box checked, a section with no rows at all stays hidden.
    const bool all = m_advanced->isChecked();
    for (const Row& row : m_rows)
        row.form->setRowVisible(row.field, all || !row.advanced);
    for (const Section& section : m_sections)
        section.box->setVisible(all ? section.rows > 0 : section.basicRows > 0);
}

void OptionDialog::showState() {
    // Shutting the controls takes the keyboard focus away from them: it comes back after.
    if (m_busy)
        keepFocus();
    // Busy shuts the whole column, the Advanced box, the preview and Scan; Cancel stays enabled,
    // so the user can leave while the device works.
    m_scroll->widget()->setEnabled(!m_busy);
    m_advanced->setEnabled(!m_busy);
    m_preview->setEnabled(!m_busy);
    m_scanButton->setEnabled(!m_busy);
    // Preview needs both an idle dialog and a panel that allows a preview.
    m_previewButton->setEnabled(!m_busy && m_canPreview);
    m_previewButton->setToolTip(m_canPreview ? QString()
                                             : text("Le numériseur prend ses feuilles dans le chargeur : un aperçu "
                                                    "en prendrait une. Choisissez la vitre pour un aperçu.",
                                                    "The scanner takes its sheets from the feeder: a preview would "
                                                    "take one. Choose the glass for a preview."));
    // While busy the status asks the user to wait; otherwise it shows the last problem, or nothing
    // once send() has cleared it.
    m_status->setText(m_busy ? text("Un instant...", "Please wait...") : m_problem);
    // Runs last, once the column is enabled again, so that the focused control can take focus.
    restoreFocus();
}

void OptionDialog::send(DialogRequest request) {
    // A new request makes the last refusal old news.
    m_problem.clear();
    // Runs before the callback, so that a problem the callback reports at once is not wiped.
    showState();
    // A setup without a callback leaves requests unsent.
    if (m_setup.requests)
        m_setup.requests(std::move(request));
}

void OptionDialog::sendKind(DialogRequest::Kind kind) {
    // A request holding only its kind: Preview, Scan or Cancel.
    DialogRequest request;
    request.kind = kind;
    send(std::move(request));
}

}  // namespace pagimo::sanedsm::dialog
