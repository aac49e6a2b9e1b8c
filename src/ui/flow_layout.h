#pragma once
// A row of controls that goes on to a next line where the row is too narrow, so every control
// stays in sight on a small screen or at a large scale factor. Each line is at least
// `lineHeight` high, its controls centred in it. The row is laid out the way a box layout lays
// out one line: controls at their preferred widths, shrunk towards their minimum widths (in
// equal shares) when the line is short, the space left over before the controls added after
// addStretch, which stand at the right end of their line and go to a next line together.

#include <QLayout>

#include <vector>

namespace pagimo::ui {

class FlowLayout final : public QLayout {
public:
    // narrowestWidth: the width the row is meant to wrap down to; its minimum height is the
    // height it takes there.
    FlowLayout(QWidget* parent, int lineHeight, int narrowestWidth);
    ~FlowLayout() override;

    // A gap before the next control, dropped when that control starts a line.
    void addSpacing(int size);
    // The controls added from here on stand at the right end of their line.
    void addStretch();

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    struct Entry {
        QLayoutItem* item = nullptr;
        int gapBefore = 0;
        bool atRight = false;  // after the stretch
    };
    struct Line;

    // The lines the row takes in `width`, each with its controls' widths.
    std::vector<Line> lines(int width) const;
    // Height of the row in `width`: its lines and the top and bottom margins.
    int heightOf(int width) const;

    std::vector<Entry> m_entries;
    int m_lineHeight;
    int m_narrowestWidth;
    int m_pendingGap = 0;
    bool m_pendingRight = false;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};

}  // namespace pagimo::ui
