/*
 * Renders paragraphs of known words into page bitmaps at 300 dpi with Qt and records each word's
 * ink box, so OCR results can be scored against the words actually drawn. One process-wide
 * QGuiApplication is built on first use, by StartDrawing or by any drawing call. draw lays words
 * out left to right, wraps at the right margin and stops when the page is full, and DrawText turns
 * the Qt image into a page bitmap of the asked format. DrawTextPage and DrawProsePage supply fixed
 * and seeded text, and WordErrors with the WordsOf overloads compares word sequences from drawn
 * pages, OCR results and plain text.
 */
#include "drawn/text_page.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace pagimo::ocr::testing {

namespace {

constexpr int kMargin = 150;
// Pixels per metre for kPageDpi: 300 / 0.0254 is about 11811.02, stored on the image as 11811 so
// that Qt scales point sizes to 300 dpi pixels.
constexpr double kDotsPerMetre = kPageDpi / 0.0254;
constexpr int kTitlePoints = 22;
constexpr int kBodyPoints = 12;
constexpr int kA4Width = 2480;  // A4 across at 300 dpi
constexpr int kShortHeight = 1100;
constexpr int kLetterWidth = 2550;
constexpr int kLetterHeight = 3300;

QGuiApplication& application() {
    // argc and argv are static because QGuiApplication keeps referring to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "pagimo_drawn_text";
    static char* argv[] = {name, nullptr};
    // The platform must be chosen before the application is built, and a value already in the
    // environment is kept; later calls repeat this check, but the application itself is built only
    // once.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return app;
}

// Draws word by word, so each word's ink box is known.
QImage draw(const std::vector<TParagraph>& paragraphs, int width, int height, QImage::Format format, QColor paper,
            QColor ink, std::vector<TDrawnWord>& words) {
    application();
    QImage image(width, height, format);
    // The resolution is set before the metrics and the painter are made from the image, so a 12
    // point font comes out at 12 / 72 × 300 = 50 pixels per em.
    image.setDotsPerMeterX(static_cast<int>(kDotsPerMetre));
    image.setDotsPerMeterY(static_cast<int>(kDotsPerMetre));
    image.fill(paper);
    QPainter painter(&image);
    painter.setPen(ink);
    // The baseline moves down before each line is drawn, so the first line sits one and a half
    // line spacings below the top margin: with a spacing of 50 pixels, at 150 + 75 = 225.
    int baseline = kMargin;
    for (const TParagraph& paragraph : paragraphs) {
        QFont font("DejaVu Serif");
        font.setPointSize(paragraph.Points);
        painter.setFont(font);
        const QFontMetrics metrics(font, &image);
        const int space = metrics.horizontalAdvance(' ');
        int x = width;  // a new line before the first word
        for (const std::string& word : WordsOf(paragraph.Text)) {
            const QString text = QString::fromStdString(word);
            const int advance = metrics.horizontalAdvance(text);
            // A word that would end past the right margin starts a new line; a word wider than the
            // whole text width is still drawn there and overruns the margin.
            if (x + advance > width - kMargin) {
                baseline += metrics.lineSpacing() * 3 / 2;
                x = kMargin;
                // Once a line's descenders would cross the bottom margin, the page is returned as
                // it stands, so the remaining words are neither drawn nor listed and Words matches
                // the ink.
                if (baseline + metrics.descent() > height - kMargin) return image;
            }
            painter.drawText(x, baseline, text);
            // The tight rectangle is relative to the baseline origin, hence the translation;
            // QRect's right and bottom are inclusive, so one is added to store edges one past the
            // last ink pixel.
            const QRect box = metrics.tightBoundingRect(text).translated(x, baseline);
            words.push_back({word, {box.left(), box.top(), box.right() + 1, box.bottom() + 1}});
            x += advance + space;
        }
    }
    return image;
}

}  // namespace

void StartDrawing() { application(); }

TTextPage DrawText(const std::vector<TParagraph>& paragraphs, int width, int height, imaging::TPixelFormat format) {
    TTextPage page;
    // Colour pages are dark ink on cream; Qt's RGB888 rows hold red, green, blue, and the loop
    // reverses each triple into the bitmap's blue, green, red order.
    if (format == imaging::pf24RGB) {
        const QImage image =
            draw(paragraphs, width, height, QImage::Format_RGB888, QColor(250, 244, 220), QColor(20, 30, 110), page.Words);
        page.Bitmap.Allocate(image.width(), image.height(), imaging::pf24RGB);
        for (int y = 0; y < image.height(); ++y) {
            const uchar* rgb = image.constScanLine(y);
            std::uint8_t* bgr = page.Bitmap.Scanline(y);
            for (int x = 0; x < image.width(); ++x) {
                bgr[3 * x] = rgb[3 * x + 2];
                bgr[3 * x + 1] = rgb[3 * x + 1];
                bgr[3 * x + 2] = rgb[3 * x];
            }
        }
        return page;
    }
    // Every format other than pf24RGB is first drawn black on white in 8-bit grey.
    const QImage image = draw(paragraphs, width, height, QImage::Format_Grayscale8, Qt::white, Qt::black, page.Words);
    page.Bitmap.Allocate(image.width(), image.height(), imaging::pf8g);
    // Rows are copied one at a time because QImage pads each scan line to four bytes and the
    // bitmap's row length may differ; only width bytes are taken.
    for (int y = 0; y < image.height(); ++y) std::memcpy(page.Bitmap.Scanline(y), image.constScanLine(y), image.width());
    // pf1g is made by thresholding the grey page, so anti-aliased edges become either ink or
    // paper.
    if (format == imaging::pf1g) page.Bitmap.ConvertTo(imaging::pf1g, imaging::bmThreshold);
    return page;
}

TTextPage DrawTextPage(imaging::TPixelFormat format) {
    // Static, so the text is built once and shared by every call.
    static const std::vector<TParagraph> lines = {
        {kTitlePoints, "Rapport annuel de la société"},
        {kBodyPoints, "Le comptable reçoit chaque matin les factures détaillées"},
        {kBodyPoints, "des fournisseurs et vérifie les montants à régler"},
        {kBodyPoints, "avant de transmettre le dossier complet au directeur"},
        {kBodyPoints, "Une élève française écrit où elle préfère étudier"},
        {kBodyPoints, "les châteaux près de la forêt restent ouverts en été"},
        {kBodyPoints, "Tous les documents numérisés sont rangés dans leur classeur"},
    };
    return DrawText(lines, kA4Width, kShortHeight, format);
}

TTextPage DrawProsePage(std::uint32_t seed, imaging::TPixelFormat format) {
    static const char* const kWords[] = {
        "le",       "la",      "les",      "une",       "des",       "pour",     "avec",     "dans",      "sur",
        "facture",  "client",  "dossier",  "contrat",   "société",   "année",    "montant",  "règlement", "père",
        "été",      "déjà",    "où",       "ça",        "élève",     "forêt",    "château",  "reçu",      "très",
        "the",      "and",     "for",      "with",      "invoice",   "customer", "account",  "payment",   "order",
        "delivery", "company", "contract", "statement", "document",  "total",    "number",   "address",   "office",
        "report",   "annual",  "meeting",  "signed",    "received",  "pages",    "scanner",  "archive",   "record"};
    constexpr std::size_t kCount = sizeof kWords / sizeof kWords[0];
    // The seed is scrambled by a multiply before the generator starts; each next() step then keeps
    // bits 16 to 30 of the state, a value from 0 to 32767.
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    };
    std::vector<TParagraph> paragraphs;
    // A two-word title, then 12 body paragraphs; the letter page's height cuts off whatever does
    // not fit.
    paragraphs.push_back({kTitlePoints, std::string(kWords[next() % kCount]) + " " + kWords[next() % kCount]});
    for (int p = 0; p < 12; ++p) {
        std::string text;
        // Each paragraph has 30 plus next() % 40, so 30 to 69, words; the trailing space is
        // harmless because WordsOf splits at white space.
        for (int w = 0, n = 30 + static_cast<int>(next() % 40); w < n; ++w) text += std::string(kWords[next() % kCount]) + " ";
        paragraphs.push_back({kBodyPoints, text});
    }
    return DrawText(paragraphs, kLetterWidth, kLetterHeight, format);
}

// Levenshtein distance over whole words, kept in one row: row[j] is the cost from the first i
// expected words to the first j read words, and diagonal holds the previous row's row[j - 1]. For
// expected {a, b, c} and read {a, c} the last row ends as 3, 2, 1, so one word is missing; an
// empty expected list gives read.size(), and an empty read list gives expected.size().
std::size_t WordErrors(const std::vector<std::string>& expected, const std::vector<std::string>& read) {
    std::vector<std::size_t> row(read.size() + 1);
    for (std::size_t j = 0; j <= read.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= expected.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= read.size(); ++j) {
            const std::size_t substitution = diagonal + (expected[i - 1] == read[j - 1] ? 0 : 1);
            diagonal = row[j];
            // The cheapest of substituting, deleting an expected word, or inserting a read word.
            row[j] = std::min({substitution, row[j] + 1, row[j - 1] + 1});
        }
    }
    return row[read.size()];
}

// The drawn words in drawing order, in the shape WordErrors compares.
std::vector<std::string> WordsOf(const std::vector<TDrawnWord>& words) {
    std::vector<std::string> texts;
    for (const TDrawnWord& word : words) texts.push_back(word.Text);
    return texts;
}

// Flattens the recognised lines into one list, line after line, so where a line breaks does not
// count against the reading.
std::vector<std::string> WordsOf(const imaging::TPageText& text) {
    std::vector<std::string> texts;
    for (const imaging::TTextLine& line : text.Lines)
        for (const imaging::TTextWord& word : line.Words) texts.push_back(word.Text);
    return texts;
}

std::vector<std::string> WordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    // Extraction stops at the end of the input, so runs of spaces, tabs or newlines never give
    // empty words, and a blank string gives none.
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace pagimo::ocr::testing
