/*
 * Converts between the imaging library's page bitmaps and QImage. toScreenImage expands a page row
 * by row into 32-bit RGB through a per-format row function, and toQImage copies its rows byte for
 * byte into a QImage of a matching format. fromQImage flattens any alpha onto white and copies the
 * rows into a pf24RGB page. A page in a format with no direct match is converted to pf24RGB and
 * passed through the same function again.
 */
#include "ui/image_conversion.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace pagimo::ui {

namespace {

// Only formats whose bytes Qt can hold unchanged map to a Qt format; any other gives
// Format_Invalid, which toQImage takes as the signal to convert first.
QImage::Format qtFormatOf(imaging::TPixelFormat format) {
    switch (format) {
        case imaging::pf1g: return QImage::Format_Mono;
        case imaging::pf8g: return QImage::Format_Grayscale8;
        case imaging::pf24RGB: return QImage::Format_BGR888;
        default: return QImage::Format_Invalid;
    }
}

// Rows of the same width in bytes, each side with its own padding.
void copyRows(const std::uint8_t* source, qsizetype sourceStride, std::uint8_t* target, qsizetype targetStride,
              qsizetype rowBytes, int rows) {
    // The two strides may differ because each side pads its rows in its own way; only rowBytes of
    // each row is copied.
    for (int y = 0; y < rows; ++y)
        std::memcpy(target + y * targetStride, source + y * sourceStride, static_cast<std::size_t>(rowBytes));
}

void monoToScreen(const std::uint8_t* row, QRgb* out, int width) {
    for (int x = 0; x < width; ++x) {
        // Picks bit x of the row, most significant bit first: for x = 10 that is byte 1 shifted
        // right by 7 - 2 = 5. Subtracting that bit from zero in unsigned arithmetic gives all ones
        // for 1 and zero for 0.
        const QRgb white = 0u - ((row[x >> 3] >> (7 - (x & 7))) & 1u);  // all ones or none
        // Alpha is forced to opaque, so a set bit gives white and a clear bit black.
        out[x] = 0xff000000u | (white & 0x00ffffffu);
    }
}

void greyToScreen(const std::uint8_t* row, QRgb* out, int width) {
    for (int x = 0; x < width; ++x) out[x] = qRgb(row[x], row[x], row[x]);
}

void bgrToScreen(const std::uint8_t* row, QRgb* out, int width) {
    // The page stores each pixel blue, green, red, so red is the third byte.
    for (int x = 0; x < width; ++x, row += 3) out[x] = qRgb(row[2], row[1], row[0]);
}

}  // namespace

QImage toScreenImage(const imaging::TPageBitmap& page) {
    if (page.IsEmpty()) return {};
    // A row function is chosen before anything is allocated, so an unhandled format can be
    // converted and retried without building an image here.
    void (*convertRow)(const std::uint8_t*, QRgb*, int) = nullptr;
    switch (page.PixelFormat()) {
        case imaging::pf1g: convertRow = monoToScreen; break;
        case imaging::pf8g: convertRow = greyToScreen; break;
        case imaging::pf24RGB: convertRow = bgrToScreen; break;
        default: {
            imaging::TPageBitmap converted(page);
            converted.ConvertTo(imaging::pf24RGB);
            return toScreenImage(converted);
        }
    }
    QImage image(page.Width(), page.Height(), QImage::Format_RGB32);
    // A null image means Qt could not allocate one of this size, so the caller gets a null image
    // and no rows are written.
    if (image.isNull()) return {};
    for (int y = 0; y < page.Height(); ++y)
        convertRow(page.Scanline(y), reinterpret_cast<QRgb*>(image.scanLine(y)), page.Width());
    return image;
}

QImage toQImage(const imaging::TPageBitmap& page) {
    if (page.IsEmpty()) return {};
    QImage::Format format = qtFormatOf(page.PixelFormat());
    if (format == QImage::Format_Invalid) {
        imaging::TPageBitmap converted(page);
        converted.ConvertTo(imaging::pf24RGB);
        return toQImage(converted);
    }
    QImage image(page.Width(), page.Height(), format);
    if (image.isNull()) return {};
    // Index 0 is black and 1 is white, the same meaning of a bit that monoToScreen uses.
    if (format == QImage::Format_Mono) image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // The shorter of the two row lengths is copied, so neither the page's rows nor Qt's
    // 32-bit-aligned rows are read or written beyond their end.
    const qsizetype rowBytes = std::min<qsizetype>(image.bytesPerLine(), page.RowLength());
    copyRows(page.Bits(), page.RowLength(), image.bits(), image.bytesPerLine(), rowBytes, page.Height());
    return image;
}

imaging::TPageBitmap fromQImage(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    // QImage shares its data, so this assignment costs nothing when no alpha has to be dropped.
    QImage opaque = image;
    if (image.hasAlphaChannel()) {
        // Painting over a white RGB32 canvas blends the alpha away, so transparent areas come out
        // white.
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    // Blue-green-red byte order is the order the pf24RGB page uses, so the rows can be copied
    // unchanged.
    const QImage bgr = opaque.convertToFormat(QImage::Format_BGR888);
    imaging::TPageBitmap page(bgr.width(), bgr.height(), imaging::pf24RGB);
    const qsizetype rowBytes = std::min<qsizetype>(bgr.bytesPerLine(), page.RowLength());
    copyRows(bgr.constBits(), bgr.bytesPerLine(), page.Bits(), page.RowLength(), rowBytes, page.Height());
    return page;
}

}  // namespace pagimo::ui
