/*
 * Draws a fixed page of French text into a Qt image one word at a time, records each word's ink
 * box, and copies the pixels into a TPageBitmap of the requested format. Font and painting calls
 * need a QGuiApplication, so draw() first makes sure one exists, offscreen unless a platform is
 * already set. Colour pages are drawn in RGB888 and copied with the first and third byte of each
 * pixel swapped. Grey and bilevel pages are both drawn in 8-bit grey, and the bilevel page is then
 * thresholded from the grey one.
 */
#include "ocr/text_page.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <sstream>

namespace pagimo::ocr::testing {

namespace {

constexpr int kPageWidth = 2480;  // A4 across at 300 dpi
constexpr int kPageHeight = 1100;
constexpr int kMargin = 150;
// 300 / 0.0254 ≈ 11811.02 dots per metre, truncated to 11811 when stored in the image.
constexpr double kDotsPerMetre = kPageDpi / 0.0254;
constexpr int kTitlePoints = 22;
constexpr int kBodyPoints = 12;

struct TLineOfText {
    int Points;
    const char* Text;
};

const TLineOfText kLines[] = {
    {kTitlePoints, "Rapport annuel de la société"},
    {kBodyPoints, "Le comptable reçoit chaque matin les factures détaillées"},
    {kBodyPoints, "des fournisseurs et vérifie les montants à régler"},
    {kBodyPoints, "avant de transmettre le dossier complet au directeur"},
    {kBodyPoints, "Une élève française écrit où elle préfère étudier"},
    {kBodyPoints, "les châteaux près de la forêt restent ouverts en été"},
    {kBodyPoints, "Tous les documents numérisés sont rangés dans leur classeur"},
};

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "ocr_tests";
    static char* argv[] = {name, nullptr};
    // Must be set before the application is constructed so that no display is needed. A platform
    // chosen by the caller is left alone.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, so the application is created on the first call and then shared for the rest of the
    // process.
    static QGuiApplication app(argc, argv);
    return app;
}

std::vector<std::string> wordsOf(const char* line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    // Splits on whitespace. The words are redrawn with one space's advance between them.
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Draws every line word by word, so each word's ink box is known.
QImage draw(QImage::Format format, QColor paper, QColor ink, std::vector<TDrawnWord>& words) {
    application();
    QImage image(kPageWidth, kPageHeight, format);
    image.setDotsPerMeterX(static_cast<int>(kDotsPerMetre));
    image.setDotsPerMeterY(static_cast<int>(kDotsPerMetre));
    image.fill(paper);
    QPainter painter(&image);
    painter.setPen(ink);
    int baseline = kMargin;
    for (const TLineOfText& line : kLines) {
        QFont font("DejaVu Serif");
        font.setPointSize(line.Points);
        painter.setFont(font);
        const QFontMetrics metrics(font, &image);
        // Each line moves the baseline down one and a half times its own font's line spacing, so
        // the 22-point title line drops further than a body line.
        baseline += metrics.lineSpacing() * 3 / 2;
        int x = kMargin;
        for (const std::string& word : wordsOf(line.Text)) {
            const QString text = QString::fromStdString(word);
            painter.drawText(x, baseline, text);
            // tightBoundingRect is relative to the text's origin on the baseline, so translating
            // by (x, baseline) puts the ink box in page pixels.
            const QRect ink = metrics.tightBoundingRect(text).translated(x, baseline);
            // QRect's right() and bottom() are inclusive, so 1 is added to make the edges
            // exclusive. For example, a rect starting at 10 with width 5 has right() 14 and is
            // stored as 15.
            words.push_back({word, {ink.left(), ink.top(), ink.right() + 1, ink.bottom() + 1}});
            // The next word starts after the advance of this word plus one space in the same font.
            x += metrics.horizontalAdvance(text + ' ');
        }
    }
    return image;
}

}  // namespace

TTextPage DrawTextPage(imaging::TPixelFormat format) {
    TTextPage page;
    if (format == imaging::pf24RGB) {
        const QImage image = draw(QImage::Format_RGB888, QColor(250, 244, 220), QColor(20, 30, 110), page.Words);
        page.Bitmap.Allocate(image.width(), image.height(), imaging::pf24RGB);
        for (int y = 0; y < image.height(); ++y) {
            const uchar* rgb = image.constScanLine(y);
            std::uint8_t* bgr = page.Bitmap.Scanline(y);
            for (int x = 0; x < image.width(); ++x) {
                // Qt's RGB888 stores red first; the bytes are written to the page bitmap in
                // reverse order.
                bgr[3 * x] = rgb[3 * x + 2];
                bgr[3 * x + 1] = rgb[3 * x + 1];
                bgr[3 * x + 2] = rgb[3 * x];
            }
        }
        return page;
    }
    const QImage image = draw(QImage::Format_Grayscale8, Qt::white, Qt::black, page.Words);
    page.Bitmap.Allocate(image.width(), image.height(), imaging::pf8g);
    // Rows are copied one at a time, width bytes each, because QImage scanlines are padded to a
    // multiple of four bytes.
    for (int y = 0; y < image.height(); ++y) std::memcpy(page.Bitmap.Scanline(y), image.constScanLine(y), image.width());
    // The grey drawing is black on white, so thresholding yields black text on a white bilevel
    // page.
    if (format == imaging::pf1g) page.Bitmap.ConvertTo(imaging::pf1g, imaging::bmThreshold);
    return page;
}

}  // namespace pagimo::ocr::testing
