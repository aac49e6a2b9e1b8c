#pragma once
// The bin of blank pages set aside: their thumbnails, a large view of the one under the cursor,
// and a button that puts the selected ones back. The model decides what happens to them; this
// dialog only answers which were chosen.

#include "app/toolkit.h"

#include <QDialog>
#include <QImage>
#include <QLabel>

#include <vector>

class QListWidget;
class QPushButton;

namespace pagimo::ui {

// A page scaled to fit the label whatever its size.
class PagePreview final : public QLabel {
public:
    explicit PagePreview(QWidget* parent);
    void setPage(QImage page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QImage m_page;
};

class BinDialog final : public QDialog {
public:
    BinDialog(const app::TBinQuestion& question, QWidget* parent);
    // The pages selected when the dialog was accepted, in the bin's order.
    std::vector<int> chosen() const;

private:
    void showCurrent();

    const app::TBinQuestion& m_question;
    QListWidget* m_pages = nullptr;
    PagePreview* m_view = nullptr;
    QPushButton* m_putBack = nullptr;
};

}  // namespace pagimo::ui
