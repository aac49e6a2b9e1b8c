// The save command of "Enregistrer" (tag 0) and "Enregistrer sous" (tag 1): every page's output
// parameters, then all pages into one TIFF or PDF, through the save dialog or, in the automatic
// mode, into the `directory` folder under a time-stamped name, which ends the run.

#include "app/save_command.h"

#include "app/background_encoder.h"
#include "app/main_window.h"
#include "app/scan_journal.h"
#include "imaging/page_text.h"
#include "ocr/ocr_error.h"
#include "pdf/pdf_save.h"
#include "platform/error.h"
#include "platform/program_folder.h"
#include "platform/temp_file.h"
#include "tiff/tiff_save.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <iostream>  // where the log goes when its file cannot be written
#include <memory>
#include <system_error>

#include <sys/stat.h>

namespace pagimo::app {

namespace {

constexpr bool kAllPages = false;  // every page in strip order, not the selection
// Copies of one name beyond this many are a fault, not a busy folder.
constexpr int kMaxCopies = 1000;
constexpr mode_t kNewFolderPermissions = 0777;  // narrowed by the process umask

void savePages(imaging::TPageStripIO& io, TSaveFormat format, const std::string& fileName,
               platform::CommitMode mode = platform::CommitMode::Replace) {
    if (format == TSaveFormat::Tiff)
        tiff::SavePagesToTiffFile(io, fileName, kAllPages, mode);
    else
        pdf::SavePagesToPdfFile(io, fileName, kAllPages, mode);
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Makes the folder when it is missing, one level; an errno, 0 when the folder is there.
int makeFolder(const std::string& folder) {
    if (folder.empty()) return ENOENT;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return 0;
    if (::mkdir(folder.c_str(), kNewFolderPermissions) == 0) return 0;
    const int reason = errno;
    // Made meanwhile by another run, that is as good.
    return reason == EEXIST && std::filesystem::is_directory(folder, error) ? 0 : reason;
}

struct TFolderReason {
    int Error;
    const char* French;
    const char* English;
};

// The reasons an output folder is commonly unusable, in words a user acts on; the others in the
// system's words.
constexpr std::array<TFolderReason, 8> kFolderReasons = {{
    {ENOENT, "son dossier parent n'existe pas", "its parent folder does not exist"},
    {EEXIST, "un fichier porte déjà ce nom", "a file already has that name"},
    {ENOTDIR, "une partie du chemin est un fichier", "part of the path is a file"},
    {ENAMETOOLONG, "le nom est trop long", "the name is too long"},
    {EACCES, "permission refusée", "permission denied"},
    {EPERM, "permission refusée", "permission denied"},
    {EROFS, "le disque est en lecture seule", "the disk is read-only"},
    {ENOSPC, "le disque est plein", "the disk is full"},
}};

std::string folderReason(int error, bool english) {
    for (const TFolderReason& reason : kFolderReasons) {
        if (reason.Error == error) return english ? reason.English : reason.French;
    }
    return platform::systemReason(error);
}

}  // namespace

const char* SaveExtension(TSaveFormat format) { return format == TSaveFormat::Tiff ? ".tif" : ".pdf"; }

const char* SaveFilter(TSaveFormat format) { return format == TSaveFormat::Tiff ? "TIF|*.tif" : "PDF|*.pdf"; }

std::string OutputFileName(const platform::LocalDateTime& time, TSaveFormat format, int copy) {
    const std::string stem = platform::formatDateTime(platform::kOutputNamePattern, time);
    return (copy > 1 ? stem + "-" + std::to_string(copy) : stem) + SaveExtension(format);
}

std::string OutputFolder(const std::string& directory) {
    std::string folder = directory;
    while (folder.size() > 1 && isSeparator(folder.back())) folder.pop_back();
    return folder;
}

void EnsureOutputFolder(const std::string& folder) {
    if (folder.empty()) throw platform::Error("Cannot create the output folder: the setting directory names no folder");
    if (const int error = makeFolder(folder); error != 0)
        platform::throwFileError("Cannot create the output folder", folder, error);
}

std::optional<std::string> OutputFolderProblem(const std::string& folder, bool english) {
    if (folder.empty())
        return english ? "the setting directory names no output folder"
                       : "le réglage directory ne nomme aucun dossier de sortie";
    int error = makeFolder(folder);
    if (error == 0) error = platform::ProbeFolder(folder);
    if (error == 0) return std::nullopt;
    const std::string reason = folderReason(error, english);
    return english ? "the output folder \"" + folder + "\" cannot be used: " + reason
                   : "le dossier de sortie \"" + folder + "\" est inutilisable : " + reason;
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

std::string SavedLine(const std::string& file, int pages, bool english) {
    const std::string count = std::to_string(pages) + (pages == 1 ? " page" : " pages");
    return (english ? "Document saved: \"" : "Document enregistré : \"") + file + "\" (" + count + ")";
}

void TForm1::reportSaved(const std::string& file) {
    const std::string line = SavedLine(file, Ii.Pages().PageCount(), English());
    Memo1.Add(line);
    num_statut.SetCaption(line);
}

// Why no page's text could be read, in the user's language.
std::string EngineFailureText(const std::exception_ptr& failure, bool english) {
    try {
        std::rethrow_exception(failure);
    } catch (const ocr::TMissingLanguage& missing) {
        return missing.Message(english);
    } catch (const ocr::TBadLanguages& bad) {
        return bad.Message(english);
    } catch (const std::exception& error) {
        return (english ? "Text recognition cannot start: " : "La reconnaissance du texte ne peut démarrer : ") +
               std::string(error.what());
    }
}

std::string RecognitionFailedLine(int page, const std::string& reason, bool english) {
    return (english ? "Page " + std::to_string(page) + ": its text could not be read: "
                    : "Page " + std::to_string(page) + " : son texte n'a pu être lu : ") + reason;
}

bool TForm1::awaitText() {
    const bool english = English();
    const std::string counting = english ? "Reading the text: page " : "Lecture du texte : page ";
    m_encoder->awaitRecognition(Ii.Pages(), OcrLanguages(), pagesProgress(counting));
    if (const std::exception_ptr failure = m_encoder->engineFailure()) {
        // One message for the document, not one a page: it is saved without its text.
        const std::string text = EngineFailureText(failure, english);
        Memo1.Add(text);
        // Unattended, nobody would answer a message box: the run's log says it.
        if (Mode() != TRunMode::AutomaticUnattended) m_toolkit.ShowWarning(text);
        return true;
    }
    const imaging::TPageList& pages = Ii.Pages();
    bool failed = false;
    for (int i = 0; i < pages.PageCount(); ++i) {
        const std::shared_ptr<const imaging::TPageRecognition> result = pages.Recognition(i);
        if (!result || result->Outcome != imaging::TPageRecognition::State::Failed) continue;
        Memo1.Add(RecognitionFailedLine(i + 1, result->Failure, english));
        failed = true;
    }
    return failed;
}

void TForm1::num_enregistreClick(TControl& Sender) {
    if (refusedWhileScanning()) return;
    // A stop signal waits for the save, which sees it between pages and fails.
    m_saving = true;
    const std::unique_ptr<bool, void (*)(bool*)> savingEnds(&m_saving, [](bool* saving) { *saving = false; });
    // The pages as cleaned, blank ones in the bin, are what the document holds.
    AwaitCleaning();
    const int binned = Ii.Pages().BinnedCount();
    if (Ii.Pages().PageCount() == 0) {
        if (HasArguments()) {
            if (binned > 0) {
                // Unattended, a run that saves nothing must say why.
                Memo1.Add(JournalText(TJournalLine::OnlyBlankPages, English()) + std::to_string(binned));
                SaveJournalAsLog(*this, std::cerr);
            }
            RunEnd = TRunEnd::NothingToSave;
            Close();
        }
        return;
    }
    if (binned > 0) Memo1.Add(std::to_string(binned) + JournalText(TJournalLine::BlankPagesLeftOut, English()));
    ImageView1.ClearImage();
    // The pages coded ahead stay; the save codes the rest on every core.
    m_encoder->settle();
    const TSaveFormat format = num_tiff.Checked() ? TSaveFormat::Tiff : TSaveFormat::Pdf;
    const bool textMissing = format == TSaveFormat::Pdf && num_ocr.Checked() && awaitText();
    compress(Ii.Pages(), format);

    if (!HasArguments() || Sender.Tag != 0) {
        SaveDialog1.DefaultExt = SaveExtension(format);
        SaveDialog1.Filter = SaveFilter(format);
        SaveDialog1.FileName = OutputFileName(platform::localNow(), format);
        const std::optional<std::string> chosen = m_toolkit.ExecuteSaveDialog(SaveDialog1);
        if (!chosen) return;
        SaveDialog1.FileName = *chosen;
        savePages(Ii.IO(), format, *chosen);
        reportSaved(*chosen);
        PagesSaved();
        RunEnd = TRunEnd::Saved;
        return;
    }

    const std::string folder = OutputFolder(SettingsList.Value("directory"));
    EnsureOutputFolder(folder);
    const platform::LocalDateTime now = platform::localNow();
    const std::string file = SaveUnderFreeName(Ii.IO(), format, folder, now);
    if (const std::string named = OutputFileName(now, format); file != platform::joinPath(folder, named)) {
        Memo1.Add(English() ? "\"" + named + "\" exists already; saved as \"" + file + "\""
                            : "\"" + named + "\" existe déjà ; enregistré sous \"" + file + "\"");
    }
    reportSaved(file);
    if (textMissing) SaveJournalAsLog(*this, std::cerr);
    PagesSaved();
    RunEnd = TRunEnd::Saved;
    Close();
}

}  // namespace pagimo::app
