#pragma once
// Naming of the save command's files: the proposed dialog name and the automatic save's path.

#include "app/compress.h"
#include "platform/date_time.h"

#include <string>

namespace pagimo::app {

// ".tif" or ".pdf".
const char* SaveExtension(TSaveFormat format);
// The dialog's filter for the one type: "TIF|*.tif" or "PDF|*.pdf".
const char* SaveFilter(TSaveFormat format);
// The date and time with the output pattern and the extension: 20240315_143012123.pdf.
std::string OutputFileName(const platform::LocalDateTime& time, TSaveFormat format);

// Creates the folder of the automatic save when it does not exist (one level: its parent must
// exist); raises platform::Error naming the folder and the reason, also for an empty name,
// which names no folder.
void EnsureOutputFolder(const std::string& folder);

}  // namespace pagimo::app
