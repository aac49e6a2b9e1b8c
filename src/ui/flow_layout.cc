/*
 * Lays items out left to right and wraps onto new lines, with a stretch point after which the
 * remaining items stay together at the right. `addSpacing` and `addStretch` set pending values
 * that the next `addItem` records in its entry. `lines` breaks entries into lines by minimum
 * widths, then gives each item its preferred width and shrinks a line that is too wide.
 * `setGeometry` places items and pushes the tail right by the spare room. Heights are cached per
 * width until `invalidate`.
 */
#include "ui/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <numeric>

namespace pagimo::ui {

// The vectors are parallel: index k in gaps and widths belongs to entries[k].
struct FlowLayout::Line {
    std::vector<int> entries;  // indices into m_entries
    std::vector<int> gaps;     // before each entry
    std::vector<int> widths;
    int tailStart = -1;  // first control after the stretch, as an index into `entries`
    int height = 0;
    int spare = 0;  // what the controls leave of the line
};

namespace {

// Shrinks `widths` (preferred widths) by `deficit` in equal shares, none below its minimum.
void shrink(std::vector<int>& widths, const std::vector<int>& minimums, int deficit) {
    // Example: widths 50 and 50, minimums 45 and 0, deficit 20. The share of 10 would take the
    // first below 45, so it stops at 45 and the deficit becomes 15. The second then gives 15,
    // ending at 35.
    std::vector<bool> done(widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i) done[i] = minimums[i] >= widths[i];
    for (;;) {
        const auto open = static_cast<int>(std::count(done.begin(), done.end(), false));
        // If every item is at its minimum while deficit remains, the line stays too wide.
        if (open == 0 || deficit <= 0) return;
        // An item that cannot give its share stops at its minimum; the others share the rest.
        bool stopped = false;
        int k = 0;
        for (std::size_t i = 0; i < widths.size() && !stopped; ++i) {
            if (done[i]) continue;
            // The remainder goes one each to the first open items: a deficit of 7 over 3 items
            // gives 3, 2, 2.
            const int share = deficit / open + (k++ < deficit % open ? 1 : 0);
            if (widths[i] - share < minimums[i]) {
                deficit -= widths[i] - minimums[i];
                widths[i] = minimums[i];
                done[i] = true;
                stopped = true;
            }
        }
        // Shares are recomputed over the fewer open items that are left.
        if (stopped) continue;
        k = 0;
        for (std::size_t i = 0; i < widths.size(); ++i)
            if (!done[i]) widths[i] -= deficit / open + (k++ < deficit % open ? 1 : 0);
        return;
    }
}

}  // namespace

FlowLayout::FlowLayout(QWidget* parent, int lineHeight, int narrowestWidth)
    : QLayout(parent), m_lineHeight(lineHeight), m_narrowestWidth(narrowestWidth) {}

// The layout owns its items and deletes them.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addSpacing(int size) { m_pendingGap += size; }

void FlowLayout::addStretch() { m_pendingRight = true; }

void FlowLayout::addItem(QLayoutItem* item) {
    // m_pendingRight is never cleared, so once addStretch is called every later item is part of
    // the right-hand tail.
    m_entries.push_back(Entry{item, m_pendingGap, m_pendingRight});
    m_pendingGap = 0;
    invalidate();
}

int FlowLayout::count() const { return static_cast<int>(m_entries.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_entries[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = m_entries[static_cast<std::size_t>(index)].item;
    m_entries.erase(m_entries.begin() + index);
    invalidate();
    return item;
}

void FlowLayout::invalidate() {
    // Resets the height cache, since any change to items can change line breaks.
    m_cachedWidth = -1;
    QLayout::invalidate();
}

std::vector<FlowLayout::Line> FlowLayout::lines(int width) const {
    const QMargins margins = contentsMargins();
    const int room = std::max(0, width - margins.left() - margins.right());
    const int spacing = std::max(0, this->spacing());
    std::vector<Line> result;
    Line line;
    int used = 0;  // minimum widths and gaps on the line so far
    const auto close = [&] {
        if (!line.entries.empty()) result.push_back(std::move(line));
        line = Line();
        used = 0;
    };
    bool inTail = false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        // isEmpty items, such as hidden widgets, are skipped entirely and get no gap.
        if (entry.item->isEmpty()) continue;  // a hidden control takes no room
        const int minimum = entry.item->minimumSize().width();
        int gap = spacing + entry.gapBefore;
        if (entry.atRight && !inTail) {
            // The controls at the right end go on to a next line together.
            inTail = true;
            int tail = 0;
            // Sums the minimum widths and gaps of all visible remaining items. If they do not fit
            // after the current line, that line closes and the tail starts fresh. Later tail items
            // can still wrap one by one.
            for (std::size_t j = i; j < m_entries.size(); ++j)
                if (!m_entries[j].item->isEmpty())
                    tail += (tail > 0 ? spacing + m_entries[j].gapBefore : 0) + m_entries[j].item->minimumSize().width();
            if (!line.entries.empty() && used + gap + tail > room) close();
        } else if (!line.entries.empty() && used + gap + minimum > room) {
            close();
        }
        // The first item on a line gets no gap, including any spacing that was added before it.
        if (line.entries.empty()) gap = 0;
        if (entry.atRight && line.tailStart < 0) line.tailStart = static_cast<int>(line.entries.size());
        line.entries.push_back(static_cast<int>(i));
        line.gaps.push_back(gap);
        used += gap + minimum;
    }
    close();

    for (Line& each : result) {
        std::vector<int> minimums;
        each.height = m_lineHeight;
        for (int index : each.entries) {
            const QLayoutItem* item = m_entries[static_cast<std::size_t>(index)].item;
            each.widths.push_back(item->sizeHint().width());
            // Minimums are capped at the room, so a single over-wide item shrinks toward the line
            // width.
            minimums.push_back(std::min(item->minimumSize().width(), room));
            // Each line is at least m_lineHeight tall, or the tallest preferred height on it.
            each.height = std::max(each.height, item->sizeHint().height());
        }
        const int gaps = std::accumulate(each.gaps.begin(), each.gaps.end(), 0);
        const int wanted = std::accumulate(each.widths.begin(), each.widths.end(), gaps);
        if (wanted > room) shrink(each.widths, minimums, wanted - room);
        // Spare is what remains after final widths and gaps, never negative.
        each.spare = std::max(0, room - std::accumulate(each.widths.begin(), each.widths.end(), gaps));
    }
    return result;
}

int FlowLayout::heightOf(int width) const {
    // Only the last width is cached, which suits repeated queries at the same width.
    if (width == m_cachedWidth) return m_cachedHeight;
    const QMargins margins = contentsMargins();
    int height = margins.top() + margins.bottom();
    for (const Line& line : lines(width)) height += line.height;
    m_cachedWidth = width;
    m_cachedHeight = height;
    return height;
}

int FlowLayout::heightForWidth(int width) const { return heightOf(width); }

QSize FlowLayout::minimumSize() const {
    const QMargins margins = contentsMargins();
    int widest = 0;
    for (const Entry& entry : m_entries)
        if (!entry.item->isEmpty()) widest = std::max(widest, entry.item->minimumSize().width());
    // The minimum is never narrower than m_narrowestWidth, nor narrower than the widest single
    // item.
    const int width = std::max(m_narrowestWidth, widest + margins.left() + margins.right());
    return QSize(width, heightOf(width));
}

QSize FlowLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    int width = margins.left() + margins.right();
    bool first = true;
    for (const Entry& entry : m_entries) {
        if (entry.item->isEmpty()) continue;
        // The preferred width is everything on one line with its gaps.
        width += (first ? 0 : std::max(0, spacing()) + entry.gapBefore) + entry.item->sizeHint().width();
        first = false;
    }
    return QSize(width, heightOf(width));
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.top();
    // lines takes the full width and removes the margins itself.
    for (const Line& line : lines(rect.width())) {
        int x = area.left();
        for (std::size_t k = 0; k < line.entries.size(); ++k) {
            // The spare room is inserted before the first tail item. A line without a tail leaves
            // it at the right.
            if (static_cast<int>(k) == line.tailStart) x += line.spare;
            x += line.gaps[k];
            m_entries[static_cast<std::size_t>(line.entries[k])].item->setGeometry(
                QRect(x, y, line.widths[k], line.height));
            x += line.widths[k];
        }
        y += line.height;
    }
}

}  // namespace pagimo::ui
