/*
 * Shows the page list as a vertical strip of thumbnails. A list model with one row per page reads
 * thumbnails and captions from `TPageStrip`, a delegate paints each cell, and the view turns
 * mouse, key and drag-and-drop input into changes to the page list's selection and calls on the
 * strip, run through the injected `runEvent`. The model caches converted thumbnails keyed by the
 * page bitmap's address. The view keeps an anchor for Shift ranges, a pending press to tell a
 * click from a drag, and an insertion mark with auto-scroll while a drag hovers. The owner calls
 * `refresh` on model changes; `m_drawing` makes it a no-op while the strip's `ImageDraw` runs.
 */
#include "ui/page_strip_view.h"

#include "ui/control_widgets.h"
#include "ui/drop_data.h"
#include "ui/focus_mark.h"
#include "ui/image_conversion.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <exception>
#include <map>

namespace pagimo::ui {

namespace {

constexpr int kShadowOffset = 3;
constexpr int kShadowAlpha = 90;
constexpr int kCaptionPadding = 3;
constexpr int kDragPictureHeight = 96;
constexpr int kMarkInset = 6;          // the insertion mark stops short of the strip's sides
constexpr int kMinimumScrollStep = 4;  // pixels per tick at the outer edge of the scroll margin
const QColor kThumbnailFill(255, 255, 255);
const QColor kCaptionBack(255, 255, 255, 210);

// Maps the Qt keys the strip reacts to onto the model's virtual-key codes; any other key gives 0,
// and `keyPressEvent` then sends nothing.
int virtualKeyOf(int qtKey) {
    static const std::map<int, int> keys{
        {Qt::Key_Delete, app::VK_DELETE}, {Qt::Key_PageUp, app::VK_PRIOR}, {Qt::Key_PageDown, app::VK_NEXT},
        {Qt::Key_End, app::VK_END},       {Qt::Key_Home, app::VK_HOME},    {Qt::Key_Left, app::VK_LEFT},
        {Qt::Key_Up, app::VK_UP},         {Qt::Key_Right, app::VK_RIGHT},  {Qt::Key_Down, app::VK_DOWN},
    };
    const auto found = keys.find(qtKey);
    return found == keys.end() ? 0 : found->second;
}

// The thumbnail plus its border on each side; for example, 120 × 160 with a border of 4 gives a
// 128 × 168 cell.
QSize cellSize(const app::TPageStrip& strip) {
    return QSize(strip.ThumbWidth + 2 * strip.ThumbBorder, strip.ThumbHeight + 2 * strip.ThumbBorder);
}

// The thumbnail's box in its cell: centred, the border around it.
QRect thumbnailBox(const app::TPageStrip& strip, const QRect& cell) {
    // Thumbnail-sized and centred, so in a cell from `cellSize` it leaves `ThumbBorder` on every
    // side.
    QRect box(0, 0, strip.ThumbWidth, strip.ThumbHeight);
    box.moveCenter(cell.center());
    return box;
}

bool isSelected(const imaging::TPageList& pages, int page) {
    const std::vector<int>& selected = pages.SelectedPages();
    return std::find(selected.begin(), selected.end(), page) != selected.end();
}

}  // namespace

// ---- Model ----

PageStripModel::PageStripModel(app::TPageStrip& strip, QObject* parent)
    : QAbstractListModel(parent), m_strip(strip), m_rows(strip.Pages().PageCount()), m_cache(kThumbnailCacheSize) {}

// A flat list: a valid parent has no rows. `m_rows` is a cached count, so the view only sees a new
// page count after `refresh` resets the model.
int PageStripModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant PageStripModel::data(const QModelIndex& index, int role) const {
    // Rows past the cached count return nothing, even if the live page list has them.
    if (!index.isValid() || index.row() >= m_rows) return {};
    if (role == Qt::DisplayRole) return caption(index.row());
    if (role == Qt::DecorationRole) return thumbnail(index.row());
    return {};
}

void PageStripModel::refresh() {
    // Skipped while `caption` is inside `ImageDraw`, so notices raised from there cannot reset the
    // model mid-paint.
    if (m_drawing) return;
    const int rows = m_strip.Pages().PageCount();
    // A new count needs a full reset; the same count only marks every row as changed so the cells
    // are painted again. An empty list does nothing.
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    if (m_rows > 0) emit dataChanged(index(0), index(m_rows - 1));
}

QImage PageStripModel::thumbnail(int row) const {
    const imaging::TPageList& pages = m_strip.Pages();
    // Checked against the live count, since `m_rows` may lag behind it.
    if (row < 0 || row >= pages.PageCount()) return {};
        // The store keeps one thumbnail a page until its pixels change, so the address names the
    // pixels it was made from.
    std::shared_ptr<const imaging::TPageBitmap> small;
    try {
        small = pages.PageThumbnail(row, m_strip.ThumbnailSide());
    } catch (const std::exception&) {
        // A page the store cannot read back is drawn empty; the commands that need its pixels
        // report the reason.
        return {};
    }
    if (!small || small->IsEmpty()) return {};
    // The entry holds the bitmap's `shared_ptr`, so the bitmap stays alive while it is cached, and
    // no other bitmap can take its address and match the key.
    if (const Cached* cached = m_cache.object(small.get())) return cached->image;
    auto entry = std::make_unique<Cached>();
    entry->image = toQImage(*small);
    entry->page = std::move(small);
    // Counts conversions, one per cache miss.
    ++m_conversions;
    // Image and key are read before `insert`, which takes ownership of the entry and may delete it
    // at once.
    const QImage image = entry->image;
    const void* key = entry->page.get();
    m_cache.insert(key, entry.release());
    return image;
}

QString PageStripModel::caption(int row) const {
    if (row < 0 || row >= m_strip.Pages().PageCount()) return {};
    // `caption` is const, yet the flag must be set around `ImageDraw` so that refreshes it
    // triggers are ignored by both model and view.
    auto* self = const_cast<PageStripModel*>(this);
    self->m_drawing = true;
    m_strip.ImageDraw(row);
    self->m_drawing = false;
    return QString::fromStdString(m_strip.Pages().PageCaption(row));
}

// ---- Delegate ----

PageStripDelegate::PageStripDelegate(app::TPageStrip& strip, PageStripModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_strip(strip), m_model(model) {}

// Every cell has the same size, which fits the view's uniform item sizes.
QSize PageStripDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return cellSize(m_strip); }

void PageStripDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int page = index.row();
    const int border = m_strip.ThumbBorder;
    const QRect box = thumbnailBox(m_strip, option.rect);
    painter->save();
    if (m_strip.ThumbnailBackgroundFill) painter->fillRect(box, kThumbnailFill);
    // A raised bevel: white on the top and left edges, black on the bottom and right.
    if (!m_strip.FlatThumbnails) {
        painter->setPen(Qt::white);
        painter->drawLine(box.topLeft(), box.topRight());
        painter->drawLine(box.topLeft(), box.bottomLeft());
        painter->setPen(Qt::black);
        painter->drawLine(box.bottomLeft(), box.bottomRight());
        painter->drawLine(box.topRight(), box.bottomRight());
    }

    const QImage image = m_model.thumbnail(page);
    if (!image.isNull()) {
        const QRect inner = box.adjusted(border, border, -border, -border);
        QSize size = image.size();
        // Images are only shrunk, never enlarged: 200 × 100 into a 112 × 152 inner box becomes 112
        // × 56, while a smaller image keeps its size.
        if (size.width() > inner.width() || size.height() > inner.height()) size.scale(inner.size(), Qt::KeepAspectRatio);
        // Centred in the inner box: 112 × 56 in 112 × 152 sits 0 in from the left and 48 down from
        // the top.
        const QRect placed(inner.left() + (inner.width() - size.width()) / 2,
                           inner.top() + (inner.height() - size.height()) / 2, size.width(), size.height());
        if (m_strip.SoftShadow)
            painter->fillRect(placed.translated(kShadowOffset, kShadowOffset), QColor(0, 0, 0, kShadowAlpha));
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(placed, image);
    }

    const QString caption = m_model.caption(page);
    if (!caption.isEmpty()) {
        QFont font = option.font;
        font.setBold(true);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        QRect label(0, 0, metrics.horizontalAdvance(caption) + 2 * kCaptionPadding, metrics.height());
        // Centred under the thumbnail, with its bottom just inside the border.
        label.moveCenter(QPoint(box.center().x(), box.bottom() - border - metrics.height() / 2));
        painter->fillRect(label, kCaptionBack);
        painter->setPen(Qt::black);
        painter->drawText(label, Qt::AlignCenter, caption);
    }

    if (isSelected(m_strip.Pages(), page)) {
        const int width = m_strip.SelectionWidth;
        QPen pen(qtColor(m_strip.SelectionColor), width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // A pen straddles its path, so the rectangle is grown by half the width to keep the frame
        // outside the box; a width of 4 moves each edge out by 2.
        painter->drawRect(QRectF(box).adjusted(-width / 2.0, -width / 2.0, width / 2.0, width / 2.0));
    }
    painter->restore();
}

// ---- View ----

PageStripView::PageStripView(app::TPageStrip& strip, std::function<void(const std::function<void()>&)> runEvent,
                             QWidget* parent)
    : QListView(parent),
      m_strip(strip),
      m_runEvent(std::move(runEvent)),
      m_model(std::make_unique<PageStripModel>(strip)),
      m_delegate(std::make_unique<PageStripDelegate>(strip, *m_model)) {
    setModel(m_model.get());
    setItemDelegate(m_delegate.get());
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setUniformItemSizes(true);  // only the rows on screen are asked for
    setSelectionMode(QAbstractItemView::NoSelection);  // the page list holds the selection
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A wheel or arrow step is a quarter cell, for example 42 pixels for a 168-high cell;
    // `dragOver` also scales its scroll speed from this.
    verticalScrollBar()->setSingleStep(cellSize(strip).height() / 4);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, qtColor(strip.Background));
    colours.setColor(QPalette::Window, qtColor(strip.Background));
    setPalette(colours);
    viewport()->setAutoFillBackground(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Runs the drag as a move only, with the picture centred under the pointer; `QDrag::exec`
    // blocks until the drop or cancel.
    m_dragRunner = [this](std::unique_ptr<QMimeData> data, const QPixmap& picture) {
        auto* drag = new QDrag(this);  // Qt deletes it once the drag has ended
        drag->setMimeData(data.release());
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    };
    m_autoScroll.setInterval(kAutoScrollMilliseconds);
    // Ticks only while a drag is within the scroll margin of the top or bottom edge.
    QObject::connect(&m_autoScroll, &QTimer::timeout, this, [this] { autoScroll(); });
    markFocusOf(*this);
}

void PageStripView::refresh(app::TChange what) {
    if (m_model->drawing()) return;
    // Only image changes reach the model; every other change only repaints.
    if (what == app::TChange::Image) m_model->refresh();
    // The anchor and a pending press are dropped when their page no longer exists, for example an
    // anchor of 5 after the list shrinks to 5 pages.
    if (m_anchor >= m_strip.Pages().PageCount()) m_anchor = -1;
    if (m_press && m_press->page >= m_strip.Pages().PageCount()) m_press.reset();
    const int inSight = m_strip.PageInSight();
    if (what == app::TChange::Position && inSight >= 0 && inSight < m_strip.Pages().PageCount())
        scrollTo(m_model->index(inSight));
    viewport()->update();
}

QRect PageStripView::cellRect(int page) const { return visualRect(m_model->index(page)); }

QRect PageStripView::thumbnailRect(int page) const { return thumbnailBox(m_strip, cellRect(page)); }

// Any button clears the pending press, but only a left press on a page records a new one.
void PageStripView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    m_press.reset();
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    const int page = index.row();
    const imaging::TPageList& pages = m_strip.Pages();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool plain = !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
    // With pages 2, 3 and 4 selected, a plain press on 3 changes nothing: a drag then carries all
    // three, while a release without a drag selects 3 alone.
    const bool inSelection = plain && pages.SelectedPageCount() > 1 && isSelected(pages, page);
    m_press = Press{event->position().toPoint(), page, inSelection};
    if (!inSelection) select(page, modifiers);
}

void PageStripView::select(int page, Qt::KeyboardModifiers modifiers) {
    imaging::TPageList& pages = m_strip.Pages();
    if (modifiers & Qt::ShiftModifier) {
        // Shift extends from the anchor, or from the current page if there is no anchor, or from
        // page 0 if there is no current page either.
        pages.SelectRange(m_anchor >= 0 ? m_anchor : std::max(pages.SelectedIndex(), 0), page);
    } else if (modifiers & Qt::ControlModifier) {
        pages.AddToSelection(page);
        // A page taken out of the selection leaves the anchor at the current page.
        m_anchor = isSelected(pages, page) ? page : pages.SelectedIndex();
    } else {
        pages.SelectRange(page, page);  // one page, even when it already was the current one
        m_anchor = page;
    }
    // The strip hears of every selection change made by the mouse as a click.
    m_runEvent([this] { m_strip.Click(); });
}

// Dragging over the thumbnails selects nothing; a drag from a selected page carries the pages.
void PageStripView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_press || !(event->buttons() & Qt::LeftButton)) return;
    // Moves shorter than the platform's drag distance, measured as a Manhattan length, are still a
    // click.
    if ((event->position().toPoint() - m_press->at).manhattanLength() < QApplication::startDragDistance()) return;
    const int page = m_press->page;
    // Cleared so that the release after a drag selects nothing.
    m_press.reset();
    // A Ctrl-press that took the page out of the selection leaves nothing to drag.
    if (isSelected(m_strip.Pages(), page)) dragPages(page);
}

void PageStripView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_press) return;
    const Press press = *m_press;
    m_press.reset();
    if (press.selectOnRelease) select(press.page, Qt::NoModifier);
}

// A double click behaves like a second press; there is no separate double-click action.
void PageStripView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

std::unique_ptr<QMimeData> PageStripView::pageDragData(const std::vector<int>& pages) const {
    return ui::pageDragData(pages, this);
}

void PageStripView::dragPages(int page) {
    std::vector<int> pages = m_strip.Pages().SelectedPages();
    // The drag carries the selected pages in ascending order, whichever page was pressed.
    std::sort(pages.begin(), pages.end());
    QPixmap picture;
    const QImage thumbnail = m_model->thumbnail(page);
    if (!thumbnail.isNull())
        picture = QPixmap::fromImage(thumbnail.scaledToHeight(kDragPictureHeight, Qt::SmoothTransformation));
    m_dragRunner(pageDragData(pages), picture);
}

// Gives the insertion index 0..count: in the lower half of row 2 it is 3, above the first cell 0,
// and below the last cell or in empty space `count`.
int PageStripView::dropIndexAt(QPoint point) const {
    const int count = m_model->rowCount();
    if (count == 0) return 0;
    // The row only counts: the pointer may be beside the thumbnails.
    const QModelIndex index = indexAt(QPoint(cellRect(0).center().x(), point.y()));
    if (!index.isValid()) return point.y() < cellRect(0).top() ? 0 : count;
    return index.row() + (point.y() > visualRect(index).center().y() ? 1 : 0);
}

// Gives the y of the gap before `before`, or just below the last cell when `before` is `count`.
int PageStripView::markRow(int before) const {
    const int count = m_model->rowCount();
    int row = 0;
    if (before < count && before >= 0) row = cellRect(before).top();
    else if (count > 0) row = cellRect(count - 1).bottom() + 1;
    // At the very top or bottom of the viewport the whole mark stays in sight.
    return std::clamp(row, kMarkWidth / 2, std::max(kMarkWidth / 2, viewport()->height() - 1 - kMarkWidth / 2));
}

// Pages dragged within the strip are moved, files are copied, and anything else is refused.
bool PageStripView::acceptDrag(QDropEvent& event) const {
    if (draggedPages(*event.mimeData(), this)) {
        event.setDropAction(Qt::MoveAction);
    } else if (!droppedFiles(*event.mimeData()).empty()) {
        event.setDropAction(Qt::CopyAction);
    } else {
        event.ignore();
        return false;
    }
    event.accept();
    return true;
}

void PageStripView::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptDrag(*event)) dragOver(event->position().toPoint());
}

void PageStripView::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptDrag(*event)) dragOver(event->position().toPoint());
}

void PageStripView::dragLeaveEvent(QDragLeaveEvent*) { endDragOver(); }

void PageStripView::dropEvent(QDropEvent* event) {
    // Computed before `endDragOver`, from the drop point itself.
    const int before = dropIndexAt(event->position().toPoint());
    endDragOver();
    if (!acceptDrag(*event)) return;
    if (const std::optional<std::vector<int>> pages = draggedPages(*event->mimeData(), this)) {
        m_runEvent([this, &pages, before] { m_strip.PagesDropped(*pages, before); });
        return;
    }
    // The file list is copied into the callback, so nothing is read from the event later.
    afterDrop(this, [this, files = droppedFiles(*event->mimeData()), before] {
        m_runEvent([this, &files, before] { m_strip.FilesDropped(files, before); });
    });
}

void PageStripView::dragOver(QPoint point) {
    m_dragPoint = point;
    const int mark = dropIndexAt(point);
    // Repaints only when the insertion index changes.
    if (mark != m_mark) {
        m_mark = mark;
        viewport()->update();
    }
    // Near the top or the bottom the strip scrolls, the faster the nearer the edge.
    const int fromTop = point.y();
    // Less 1, so the bottom pixel row is at distance 0.
    const int fromBottom = viewport()->height() - 1 - point.y();
    const auto speed = [this](int distance) {
        return std::max(kMinimumScrollStep,
                        verticalScrollBar()->singleStep() * (kAutoScrollMargin - distance) / kAutoScrollMargin);
    };
    // With, say, a step of 42 and a margin of 40, a pointer 30 pixels from the top gives 42 × 10 /
    // 40 = 10, so it scrolls up 10 per tick; at 38 pixels the 2 is raised to the minimum of 4.
    m_scrollStep = fromTop < kAutoScrollMargin ? -speed(fromTop) : fromBottom < kAutoScrollMargin ? speed(fromBottom) : 0;
    if (m_scrollStep == 0) m_autoScroll.stop();
    else if (!m_autoScroll.isActive()) m_autoScroll.start();
}

void PageStripView::autoScroll() {
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + m_scrollStep);
    // The value did not change, so the bar is at its end and the timer stops.
    if (bar->value() == before) {
        m_autoScroll.stop();
        return;
    }
    // The pages move under the pointer, the mark with them.
    dragOver(m_dragPoint);
}

void PageStripView::endDragOver() {
    m_autoScroll.stop();
    m_scrollStep = 0;
    // Repaints only if a mark was showing.
    if (m_mark < 0) return;
    m_mark = -1;
    viewport()->update();
}

void PageStripView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // The mark is painted over the cells after the list has drawn them.
    if (m_mark < 0) return;
    QPainter painter(viewport());
    const int row = markRow(m_mark);
    painter.fillRect(QRect(kMarkInset, row - kMarkWidth / 2, viewport()->width() - 2 * kMarkInset, kMarkWidth),
                     qtColor(m_strip.SelectionColor));
}

void PageStripView::moveSelection(int to, bool extend) {
    imaging::TPageList& pages = m_strip.Pages();
    // Nothing to select in an empty list; the clamp below needs at least one page.
    if (pages.PageCount() == 0) return;
    to = std::clamp(to, 0, pages.PageCount() - 1);
    if (extend) {
        // Extending keeps the anchor where it is; a plain move sets it to the new page.
        pages.SelectRange(m_anchor >= 0 ? m_anchor : std::max(pages.SelectedIndex(), 0), to);
    } else {
        pages.SelectRange(to, to);
        m_anchor = to;
    }
    showCurrent();
}

void PageStripView::showCurrent() {
    const int current = m_strip.Pages().SelectedIndex();
    if (current >= 0) scrollTo(m_model->index(current));
}

void PageStripView::keyPressEvent(QKeyEvent* event) {
    const imaging::TPageList& pages = m_strip.Pages();
    const int current = pages.SelectedIndex();
    // The number of whole cells in sight, at least 1; a 500-pixel viewport with 168-pixel cells
    // gives 2.
    const int perPage = std::max(1, viewport()->height() / cellSize(m_strip).height());
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Up:
        // With no current page, Up, Left, Down and Right all go to page 0; PageUp from page 1 with
        // 2 per page asks for -1, which `moveSelection` clamps to 0.
        case Qt::Key_Left: moveSelection(current < 0 ? 0 : current - 1, extend); break;
        case Qt::Key_Down:
        case Qt::Key_Right: moveSelection(current < 0 ? 0 : current + 1, extend); break;
        case Qt::Key_PageUp: moveSelection(current - perPage, extend); break;
        case Qt::Key_PageDown: moveSelection(current + perPage, extend); break;
        case Qt::Key_Home: moveSelection(0, extend); break;
        case Qt::Key_End: moveSelection(pages.PageCount() - 1, extend); break;
        default: break;
    }
    const int key = virtualKeyOf(event->key());
    // Runs after the selection has moved; Delete moves nothing but still reaches the strip.
    if (key != 0) m_runEvent([this, key] { m_strip.KeyDown(key); });
    // Every key is accepted, handled or not, so none goes on to the parent widgets.
    event->accept();
}

}  // namespace pagimo::ui
