#pragma once
// What a drag carries into the window: pages of the strip, in a format of our own that names
// the strip they come from (so pages dragged from another Pagimo window are not taken for
// ours), or files from a file manager (a text/uri-list of local file URLs).

#include <QMimeData>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace pagimo::ui {

inline constexpr const char* kPagesMimeType = "application/x-pagimo-pages";

// The drag of `pages` out of the strip `source`.
std::unique_ptr<QMimeData> pageDragData(const std::vector<int>& pages, const QObject* source);
// The pages a drag carries when it comes from `source` in this process; nothing otherwise.
std::optional<std::vector<int>> draggedPages(const QMimeData& data, const QObject* source);
// The local files a drag carries, in its order; remote URLs are left out.
std::vector<std::string> droppedFiles(const QMimeData& data);

// Runs `task` once the drop under way has been answered: the source of a drag from outside
// waits for that answer, and loading files may take a while or show a message box.
void afterDrop(QObject* context, std::function<void()> task);

}  // namespace pagimo::ui
