/*
 * Shows the bin of set-aside pages as an icon list of thumbnails beside a PagePreview of the
 * current row. The preview's full-size pixels are fetched on demand through the question's Pixels
 * callback. The selection decides whether the put-back button is enabled, and a double click
 * selects that single page and accepts. After the dialog closes, the caller reads `chosen()` for
 * the selected rows in ascending order. PagePreview keeps the full image and rescales it on every
 * resize.
 */
#include "ui/bin_dialog.h"

#include "ui/image_conversion.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pagimo::ui {

namespace {

constexpr int kThumbnailSide = 110;
// 2 × (110 + 24) + 20 = 288 pixels.
constexpr int kListWidth = 2 * (kThumbnailSide + 24) + 20;  // two columns and a scroll bar
constexpr int kViewMinimumSide = 240;
// Fits an 800 x 600 screen with the frame around it.
constexpr int kDialogWidth = 720;
constexpr int kDialogHeight = 520;

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

PagePreview::PagePreview(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(kViewMinimumSide, kViewMinimumSide);
    // Expanding lets the preview take all the room the fixed-width list leaves.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PagePreview::setPage(QImage page) {
    // The full image is kept so each resize scales from the original, not from an already-scaled
    // pixmap.
    m_page = std::move(page);
    fit();
}

void PagePreview::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void PagePreview::fit() {
    if (m_page.isNull()) {
        clear();
        return;
    }
    // A 4-pixel allowance inside the frame. expandedTo(1, 1) keeps the target size positive when
    // the label is smaller than that.
    const QSize room = contentsRect().size() - QSize(4, 4);
    setPixmap(QPixmap::fromImage(m_page.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// m_question is a reference, so the question must outlive the dialog. showCurrent calls its Pixels
// through it long after construction.
BinDialog::BinDialog(const app::TBinQuestion& question, QWidget* parent) : QDialog(parent), m_question(question) {
    setObjectName("binDialog");
    setWindowTitle(qt(question.Title));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(qt(question.Text), this);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* middle = new QHBoxLayout();
    m_pages = new QListWidget(this);
    m_pages->setObjectName("binPages");
    m_pages->setViewMode(QListView::IconMode);
    m_pages->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    m_pages->setResizeMode(QListView::Adjust);
    m_pages->setMovement(QListView::Static);
    m_pages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pages->setFixedWidth(kListWidth);
    for (const app::TBinnedPage& page : question.Pages) {
        auto* item = new QListWidgetItem(qt(page.Caption), m_pages);
        // A page without a thumbnail shows its caption alone.
        if (page.Thumbnail) item->setIcon(QIcon(QPixmap::fromImage(toQImage(*page.Thumbnail))));
    }
    middle->addWidget(m_pages);
    m_view = new PagePreview(this);
    m_view->setObjectName("binView");
    middle->addWidget(m_view, 1);
    layout->addLayout(middle, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_putBack = buttons->addButton(qt(question.PutBack), QDialogButtonBox::AcceptRole);
    m_putBack->setObjectName("putBack");
    m_putBack->setDefault(true);
    QPushButton* close = buttons->addButton(qt(question.Close), QDialogButtonBox::RejectRole);
    close->setObjectName("close");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The preview follows the current row, not the selection, so it shows the page under the
    // cursor.
    connect(m_pages, &QListWidget::currentRowChanged, this, [this] { showCurrent(); });
    // A double click puts that one page back.
    connect(m_pages, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // Clearing first makes chosen() answer only the double-clicked page.
        m_pages->clearSelection();
        item->setSelected(true);
        accept();
    });
    connect(m_pages, &QListWidget::itemSelectionChanged, this,
            [this] { m_putBack->setEnabled(!m_pages->selectedItems().isEmpty()); });

    resize(kDialogWidth, kDialogHeight);
    if (m_pages->count() > 0) m_pages->setCurrentRow(0);
    // Set directly because an empty list fires no selection signal, which would leave the button
    // in its default enabled state.
    m_putBack->setEnabled(!m_pages->selectedItems().isEmpty());
}

void BinDialog::showCurrent() {
    const int row = m_pages->currentRow();
    // With no current row, or no Pixels callback, the preview is cleared.
    if (row < 0 || !m_question.Pixels) {
        m_view->setPage(QImage());
        return;
    }
    const auto pixels = m_question.Pixels(row);
    // An empty result from Pixels shows as a blank preview.
    m_view->setPage(pixels ? toQImage(*pixels) : QImage());
}

std::vector<int> BinDialog::chosen() const {
    std::vector<int> rows;
    // selectedItems comes in selection order, not row order, hence the sort.
    for (const QListWidgetItem* item : m_pages->selectedItems()) rows.push_back(m_pages->row(item));
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace pagimo::ui
