#pragma once
// Qt's geometry values in test messages as numbers, not bytes (found by the test framework
// beside the types, in Qt's namespace).

#include <QPoint>
#include <QRect>
#include <QSize>

#include <ostream>

QT_BEGIN_NAMESPACE

inline void PrintTo(const QPoint& point, std::ostream* out) { *out << "(" << point.x() << ", " << point.y() << ")"; }

inline void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << " x " << size.height(); }

inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.width() << " x " << rect.height() << " at (" << rect.x() << ", " << rect.y() << ")";
}

QT_END_NAMESPACE
