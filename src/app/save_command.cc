// The save command of "Enregistrer" (tag 0) and "Enregistrer sous" (tag 1): every page's output
// parameters, then all pages into one TIFF or PDF, through the save dialog or, in the automatic
// mode, into the `directory` folder under a time-stamped name, which ends the run.

#include "app/save_command.h"

#include "app/main_window.h"
#include "pdf/pdf_save.h"
#include "platform/error.h"
#include "platform/program_folder.h"
#include "platform/temp_file.h"
#include "tiff/tiff_save.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace pagimo::app {

namespace {

constexpr bool kAllPages = false;  // every page in strip order, not the selection
// Copies of one name beyond this many are a fault, not a busy folder.
constexpr int kMaxCopies = 1000;

void savePages(imaging::TPageStripIO& io, TSaveFormat format, const std::string& fileName,
               platform::CommitMode mode = platform::CommitMode::Replace) {
    if (format == TSaveFormat::Tiff)
        tiff::SavePagesToTiffFile(io, fileName, kAllPages, mode);
    else
        pdf::SavePagesToPdfFile(io, fileName, kAllPages, mode);
}

}  // namespace

const char* SaveExtension(TSaveFormat format) { return format == TSaveFormat::Tiff ? ".tif" : ".pdf"; }

const char* SaveFilter(TSaveFormat format) { return format == TSaveFormat::Tiff ? "TIF|*.tif" : "PDF|*.pdf"; }

std::string OutputFileName(const platform::LocalDateTime& time, TSaveFormat format, int copy) {
    const std::string stem = platform::formatDateTime(platform::kOutputNamePattern, time);
    return (copy > 1 ? stem + "-" + std::to_string(copy) : stem) + SaveExtension(format);
}

void EnsureOutputFolder(const std::string& folder) {
    if (folder.empty()) throw platform::Error("Cannot create the output folder: the setting directory names no folder");
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return;
    if (!std::filesystem::create_directory(folder, error)) {
        // A file of that name, for one: it is not a folder to save into.
        platform::throwFileError("Cannot create the output folder", folder, error ? error.value() : EEXIST);
    }
}

std::string SaveUnderFreeName(imaging::TPageStripIO& io, TSaveFormat format, const std::string& folder,
                              const platform::LocalDateTime& time) {
    for (int copy = 1;; ++copy) {
        const std::string file = platform::joinPath(folder, OutputFileName(time, format, copy));
        try {
            savePages(io, format, file, platform::CommitMode::NoReplace);
            return file;
        } catch (const platform::FileError& taken) {
            if (taken.errorNumber() != EEXIST || copy == kMaxCopies) throw;
        }
    }
}

void TForm1::num_enregistreClick(TControl& Sender) {
    if (refusedWhileScanning()) return;
    if (Ii.Pages().PageCount() == 0) {
        if (HasArguments()) {
            RunEnd = TRunEnd::NothingToSave;
            Close();
        }
        return;
    }
    ImageView1.ClearImage();
    const TSaveFormat format = num_tiff.Checked() ? TSaveFormat::Tiff : TSaveFormat::Pdf;
    compress(Ii.Pages(), format);

    if (!HasArguments() || Sender.Tag != 0) {
        SaveDialog1.DefaultExt = SaveExtension(format);
        SaveDialog1.Filter = SaveFilter(format);
        SaveDialog1.FileName = OutputFileName(platform::localNow(), format);
        const std::optional<std::string> chosen = m_toolkit.ExecuteSaveDialog(SaveDialog1);
        if (!chosen) return;
        SaveDialog1.FileName = *chosen;
        savePages(Ii.IO(), format, *chosen);
        PagesSaved();
        RunEnd = TRunEnd::Saved;
        return;
    }

    const std::string folder = SettingsList.Value("directory");
    EnsureOutputFolder(folder);
    const platform::LocalDateTime now = platform::localNow();
    const std::string file = SaveUnderFreeName(Ii.IO(), format, folder, now);
    if (const std::string named = OutputFileName(now, format); file != platform::joinPath(folder, named)) {
        Memo1.Add(English() ? "\"" + named + "\" exists already; saved as \"" + file + "\""
                            : "\"" + named + "\" existe déjà ; enregistré sous \"" + file + "\"");
    }
    PagesSaved();
    RunEnd = TRunEnd::Saved;
    Close();
}

}  // namespace pagimo::app
