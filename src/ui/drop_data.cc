/*
 * Encodes a page drag under `kPagesMimeType` as "origin;n,n,..." and decodes it only when the
 * origin matches this process and the same source object. It also lists the local files a drag
 * carries and defers drop work with a queued call.
 */
#include "ui/drop_data.h"

#include <QCoreApplication>
#include <QUrl>

namespace pagimo::ui {

namespace {

// The strip a drag comes from: this process and the strip's address.
QByteArray originOf(const QObject* source) {
    // Both the process id and the object address are needed, since the same address can occur in
    // another process.
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(reinterpret_cast<quintptr>(source));
}

}  // namespace

std::unique_ptr<QMimeData> pageDragData(const std::vector<int>& pages, const QObject* source) {
    // Pages {3, 5} give "<origin>;3,5".
    QByteArray bytes = originOf(source) + ';';
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) bytes += ',';
        bytes += QByteArray::number(pages[i]);
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(kPagesMimeType, bytes);
    return data;
}

std::optional<std::vector<int>> draggedPages(const QMimeData& data, const QObject* source) {
    if (!data.hasFormat(kPagesMimeType)) return std::nullopt;
    const QByteArray bytes = data.data(kPagesMimeType);
    const qsizetype split = bytes.indexOf(';');
    if (split < 0 || bytes.left(split) != originOf(source)) return std::nullopt;
    std::vector<int> pages;
    // A drag of no pages leaves one empty piece after ';'. Its toInt fails, so it decodes as
    // nothing.
    for (const QByteArray& number : bytes.mid(split + 1).split(',')) {
        bool ok = false;
        const int page = number.toInt(&ok);
        // One bad or negative number rejects the whole drag.
        if (!ok || page < 0) return std::nullopt;
        pages.push_back(page);
    }
    return pages;
}

std::vector<std::string> droppedFiles(const QMimeData& data) {
    std::vector<std::string> files;
    if (!data.hasUrls()) return files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return files;
}

void afterDrop(QObject* context, std::function<void()> task) {
    // Queued, the task runs from the event loop after the current drop handler has returned.
    QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
}

}  // namespace pagimo::ui
