/*
 * Carries pages between the project's bitmaps and RGB32 QImages, so test pages can be turned and
 * painted with QPainter and brought back in any pixel format. It also writes pages as PNM files.
 * Turned and Painted both draw in a QImage and end in ToPage.
 */
#include "clean/drawn_pages.h"

#include "drawn/text_page.h"

#include <QPainter>
#include <QTransform>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace pagimo::clean::testing {

using imaging::TPageBitmap;

// Works on a copy brought to pf24RGB, whose pixels lie blue, green, red, so 1-bit and grey pages
// take the same path.
QImage ToImage(const TPageBitmap& page) {
    TPageBitmap colour(page);
    colour.ConvertTo(imaging::pf24RGB);
    QImage image(colour.Width(), colour.Height(), QImage::Format_RGB32);
    for (int y = 0; y < colour.Height(); ++y) {
        const std::uint8_t* bgr = colour.Scanline(y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < colour.Width(); ++x, bgr += 3) line[x] = qRgb(bgr[2], bgr[1], bgr[0]);
    }
    return image;
}

// Fills a pf24RGB page first, and converts it with bmThreshold only when another format is asked
// for.
TPageBitmap ToPage(const QImage& image, imaging::TPixelFormat format) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    TPageBitmap page(rgb.width(), rgb.height(), imaging::pf24RGB);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* bgr = page.Scanline(y);
        for (int x = 0; x < rgb.width(); ++x, bgr += 3) {
            bgr[0] = static_cast<std::uint8_t>(qBlue(line[x]));
            bgr[1] = static_cast<std::uint8_t>(qGreen(line[x]));
            bgr[2] = static_cast<std::uint8_t>(qRed(line[x]));
        }
    }
    if (format != imaging::pf24RGB) page.ConvertTo(format, imaging::bmThreshold);
    return page;
}

// Draws on a white canvas of the source's size, so the corners the turn uncovers stay white, and
// returns the page in its own format.
TPageBitmap Turned(const TPageBitmap& page, double degrees) {
    const QImage source = ToImage(page);
    QImage turned(source.size(), QImage::Format_RGB32);
    turned.fill(Qt::white);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(source.width() / 2.0, source.height() / 2.0);
    // Qt's y runs down, so its positive turn is clockwise on the page.
    painter.setTransform(QTransform().translate(centre.x(), centre.y()).rotate(-degrees).translate(-centre.x(), -centre.y()));
    painter.drawImage(0, 0, source);
    painter.end();
    return ToPage(turned, page.PixelFormat());
}

// Layers paint in order onto one image, so a later layer covers an earlier one.
TPageBitmap Painted(const TLayers& layers, imaging::TPixelFormat format) {
    ocr::testing::StartDrawing();
    QImage image(kLetterWidth, kLetterHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (const TLayer& layer : layers) layer(image);
    return ToPage(image, format);
}

void WritePnm(const TPageBitmap& page, const std::string& path) {
    const auto width = static_cast<std::size_t>(page.Width());
    std::string header, rows;
    switch (page.PixelFormat()) {
    case imaging::pf1g:
        header = "P4\n";
        // Each row is its (width + 7) / 8 bytes inverted, padding bits included: 319 bytes a row
        // for a width of 2550.
        for (int y = 0; y < page.Height(); ++y)
            for (std::size_t i = 0; i < (width + 7) / 8; ++i)  // PBM's 1 is black, the page's white
                rows += static_cast<char>(~page.Scanline(y)[i]);
        break;
    case imaging::pf8g:
        header = "P5\n";
        for (int y = 0; y < page.Height(); ++y) rows.append(reinterpret_cast<const char*>(page.Scanline(y)), width);
        break;
    case imaging::pf24RGB:
        header = "P6\n";
        // The page keeps blue first and PPM wants red first, so the channels are written from
        // index 2 down.
        for (int y = 0; y < page.Height(); ++y)
            for (std::size_t x = 0; x < width; ++x)
                for (int c = 2; c >= 0; --c) rows += static_cast<char>(page.Scanline(y)[3 * x + c]);
        break;
    default: throw std::invalid_argument("no PNM form for pixel format " + std::to_string(page.PixelFormat()));
    }
    header += std::to_string(page.Width()) + " " + std::to_string(page.Height()) + "\n";
    if (page.PixelFormat() != imaging::pf1g) header += "255\n";
    std::ofstream out(path, std::ios::binary);
    out << header << rows;
    // The whole file is built in memory, and a failed write shows only on this flush.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace pagimo::clean::testing
