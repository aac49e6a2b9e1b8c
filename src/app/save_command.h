#pragma once
// Naming of the save command's files: the proposed dialog name and the automatic save's path.

#include "app/compress.h"
#include "platform/date_time.h"

#include <optional>
#include <string>

namespace pagimo::imaging {
class TPageStripIO;
}

namespace pagimo::app {

// ".tif" or ".pdf".
const char* SaveExtension(TSaveFormat format);
// The dialog's filter for the one type: "TIF|*.tif" or "PDF|*.pdf".
const char* SaveFilter(TSaveFormat format);
// The date and time with the output pattern and the extension: 20240315_143012123.pdf; a
// `copy` above 1 is added after a dash: 20240315_143012123-2.pdf.
std::string OutputFileName(const platform::LocalDateTime& time, TSaveFormat format, int copy = 1);

// The folder a `directory` setting names. Kapi.ini comes from Windows: a trailing "\" or "/"
// is a separator there, not part of the name, so "/x/docs\" names /x/docs.
std::string OutputFolder(const std::string& directory);

// Creates the folder of the automatic save when it does not exist (one level: its parent must
// exist); raises platform::Error naming the folder and the reason, also for an empty name,
// which names no folder.
void EnsureOutputFolder(const std::string& folder);

// Why the automatic save could not write into `folder` (made first when missing, as the save
// would), in the user's language and naming the folder; nothing when a file could be made there.
std::optional<std::string> OutputFolderProblem(const std::string& folder, bool english);

// The journal's and the status line's word after a save: the file and the number of pages.
std::string SavedLine(const std::string& file, int pages, bool english);

// Saves every page of `io` into `folder` under OutputFileName(time, format), or, when another
// file has that name, the first free one of its copies 2, 3, ...; never replaces a file. The
// path it took; raises platform::Error as the savers do.
std::string SaveUnderFreeName(imaging::TPageStripIO& io, TSaveFormat format, const std::string& folder,
                              const platform::LocalDateTime& time);

}  // namespace pagimo::app
