#include "ui/image_conversion.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace pagimo::ui {

namespace {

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
    for (int y = 0; y < rows; ++y)
        std::memcpy(target + y * targetStride, source + y * sourceStride, static_cast<std::size_t>(rowBytes));
}

}  // namespace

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
    if (format == QImage::Format_Mono) image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    const qsizetype rowBytes = std::min<qsizetype>(image.bytesPerLine(), page.RowLength());
    copyRows(page.Bits(), page.RowLength(), image.bits(), image.bytesPerLine(), rowBytes, page.Height());
    return image;
}

imaging::TPageBitmap fromQImage(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    QImage opaque = image;
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    const QImage bgr = opaque.convertToFormat(QImage::Format_BGR888);
    imaging::TPageBitmap page(bgr.width(), bgr.height(), imaging::pf24RGB);
    const qsizetype rowBytes = std::min<qsizetype>(bgr.bytesPerLine(), page.RowLength());
    copyRows(bgr.constBits(), bgr.bytesPerLine(), page.Bits(), page.RowLength(), rowBytes, page.Height());
    return page;
}

}  // namespace pagimo::ui
