// The session folder of the window model: every page is kept there until a save, so that a
// crash loses none. At start-up, the pages a crashed session left are offered back to the user,
// or, in the automatic mode, saved as the document that run would have saved.

#include "app/compress.h"
#include "app/main_window.h"
#include "app/save_command.h"
#include "app/scan_journal.h"
#include "imaging/page_file.h"
#include "imaging/page_strip_io.h"
#include "imaging/session_folder.h"
#include "platform/date_time.h"
#include "platform/error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <utility>

namespace pagimo::app {

namespace {

// An automatic run that saved a crashed session's pages leaves this mark when some pages could
// not be read, so that only a person decides about the folder.
constexpr const char* kSavedMark = "saved";

struct TDeadSession {
    std::unique_ptr<imaging::TSessionFolder> folder;
    imaging::TSessionInfo info;
    std::vector<imaging::TManifestPage> pages;  // the pages that read back whole
    std::vector<imaging::TManifestBinnedPage> binned;  // the same of the pages set aside
    std::vector<std::string> problems;           // one line for each that does not
    bool listed = false;                         // the pages come from its manifest
};

std::string dateText(const platform::LocalDateTime& t, bool english) {
    return platform::formatDateTime(english ? "yyyy-mm-dd' at 'hh:nn" : "dd/mm/yyyy' à 'hh:nn", t);
}

// The number in a page file's name, for the order of pages found without a list.
long pageNumber(const std::string& name) {
    const std::size_t dash = name.rfind('-');
    return dash == std::string::npos ? 0 : std::strtol(name.c_str() + dash + 1, nullptr, 10);
}

// The start time the folder's name begins with (yyyymmdd-hhnnss).
platform::LocalDateTime startedFromName(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    platform::LocalDateTime t;
    if (name.size() >= 15 && std::sscanf(name.c_str(), "%4d%2d%2d-%2d%2d%2d", &t.year, &t.month, &t.day, &t.hour,
                                         &t.minute, &t.second) != 6)
        t = {};
    return t;
}

// Without a readable list, the page files found are the pages, in the order they were made.
std::vector<imaging::TManifestPage> pagesFromFiles(const imaging::TSessionFolder& folder) {
    std::vector<std::string> files = folder.PageFiles();
    std::erase(files, kSavedMark);
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return pageNumber(a) < pageNumber(b); });
    std::vector<imaging::TManifestPage> pages;
    for (const std::string& file : files) {
        imaging::TManifestPage page;
        page.File = file;
        pages.push_back(std::move(page));
    }
    return pages;
}

// The list of a dead session, its pages not yet read: from its manifest, or from the page files
// found when it has none it can use.
TDeadSession readList(std::unique_ptr<imaging::TSessionFolder> folder) {
    TDeadSession session;
    try {
        if (std::optional<imaging::TManifest> manifest = folder->ReadManifest()) {
            session.info = manifest->Info;
            session.pages = std::move(manifest->Pages);
            session.binned = std::move(manifest->Binned);
            session.listed = true;
        }
        // Without one it crashed before it first listed its pages.
    } catch (const platform::Error& damaged) {
        session.problems.push_back(damaged.what());
    }
    if (!session.listed) {
        session.pages = pagesFromFiles(*folder);
        session.info.Started = startedFromName(folder->Path());
    }
    session.folder = std::move(folder);
    return session;
}

// Reads the page back in full; false, with the problem named, for a page file cut short or
// damaged.
bool readsBack(TDeadSession& session, imaging::TManifestPage& page, const std::string& which) {
    const std::string path = session.folder->FilePath(page.File);
    try {
        const imaging::TPageBitmap pixels = imaging::ReadPageFile(path);
        if (session.listed &&
            (pixels.Width() != page.Width || pixels.Height() != page.Height || pixels.PixelFormat() != page.Format))
            throw platform::Error("The page file \"" + path + "\" does not match the page list");
        page.Width = pixels.Width();
        page.Height = pixels.Height();
        page.Format = pixels.PixelFormat();
        return true;
    } catch (const std::exception& bad) {
        session.problems.push_back(which + ": " + bad.what());
        return false;
    }
}

// Only the pages that read back whole are offered.
void checkPages(TDeadSession& session) {
    std::vector<imaging::TManifestPage> listed = std::exchange(session.pages, {});
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (readsBack(session, listed[i], "Page " + std::to_string(i + 1))) session.pages.push_back(std::move(listed[i]));
    std::vector<imaging::TManifestBinnedPage> binned = std::exchange(session.binned, {});
    for (std::size_t i = 0; i < binned.size(); ++i)
        if (readsBack(session, binned[i].Page, "Blank page " + std::to_string(i + 1)))
            session.binned.push_back(std::move(binned[i]));
}

// The dead sessions `wanted` takes, their pages checked; the others are not read further.
std::vector<TDeadSession> deadSessions(const std::function<bool(const TDeadSession&)>& wanted) {
    std::vector<TDeadSession> sessions;
    for (auto& folder : imaging::AdoptDeadSessions(imaging::SessionsRoot())) {
        TDeadSession session = readList(std::move(folder));
        if (session.pages.empty() && session.binned.empty() && session.problems.empty()) {
            session.folder->Remove();  // never held a page
            continue;
        }
        if (!wanted(session)) continue;
        checkPages(session);
        sessions.push_back(std::move(session));
    }
    return sessions;
}

std::string problemsText(const std::vector<std::string>& problems, bool english) {
    std::string text = english ? "These pages could not be restored:" : "Ces pages n'ont pas pu être restaurées :";
    for (const std::string& line : problems) text += "\n" + line;
    return text;
}

std::string binnedText(std::size_t count, bool english) {
    const std::string n = std::to_string(count);
    if (english) return "Besides, " + n + (count == 1 ? " blank page was set aside." : " blank pages were set aside.");
    return "De plus, " + n + (count == 1 ? " page vide était mise de côté." : " pages vides étaient mises de côté.");
}

void recover(TForm1& form, TDeadSession& session, TRecoveryChoice choice) {
    switch (choice) {
        case TRecoveryChoice::Restore: {
            imaging::TPageList& pages = form.Ii.Pages();
            for (const imaging::TManifestPage& page : session.pages)
                pages.AppendStoredPage(session.folder->FilePath(page.File), page.Params, page.Caption);
            for (const imaging::TManifestBinnedPage& binned : session.binned)
                pages.BinStoredPage(session.folder->FilePath(binned.Page.File), binned.Page.Params, binned.Page.Caption,
                                    binned.StoodAt);
            pages.Commit();
            pages.Flush();  // the pages are ours on the disk before theirs go
            if (session.problems.empty()) {
                session.folder->Remove();
            } else {
                // What is left there is what could not be read, for the user to decide on.
                for (const imaging::TManifestPage& page : session.pages) session.folder->RemoveFile(page.File);
                for (const imaging::TManifestBinnedPage& binned : session.binned) session.folder->RemoveFile(binned.Page.File);
                session.folder->RemoveFile("manifest");
            }
            if (pages.PageCount() > 0) form.ShowPageInView(pages.PageCount() - 1);
            break;
        }
        case TRecoveryChoice::Delete: session.folder->Remove(); break;
        case TRecoveryChoice::Later: break;
    }
}

}  // namespace

void TForm1::startSession() {
    imaging::TPageList& pages = Ii.Pages();
    imaging::TSessionInfo info;
    info.Started = platform::localNow();
    if (HasArguments()) {
        info.Kind = imaging::TSessionKind::Automatic;
        info.Directory = SettingsList.Value("directory");
        info.Output = num_tiff.Checked() ? imaging::TSessionOutput::Tiff : imaging::TSessionOutput::Pdf;
    }
    try {
        pages.AttachSession(imaging::TSessionFolder::Create(imaging::SessionsRoot(), info.Started), info);
    } catch (const std::exception& error) {
        Memo1.Add((English() ? "The pages will not survive a crash: " : "Les pages ne survivront pas à une panne : ") +
                  std::string(error.what()));
        return;
    }
    // Once the change under way is complete, its parameters included.
    pages.OnNeedsCommit = [this] { PostToWindow([this] { Ii.Pages().Commit(); }); };
}

void TForm1::endSession() {
    imaging::TPageList& pages = Ii.Pages();
    if (!pages.Durable()) return;
    const bool saved = m_pagesDiscarded || !HasUnsavedPages();
    try {
        // A commit posted to a window that is closing may never run: the folder left for the
        // next start lists every page.
        if (!saved) pages.Commit();
        pages.CloseSession(saved);
    } catch (const std::exception& error) {
        std::cerr << "pagimo: " << error.what() << std::endl;
    }
}

void TForm1::PagesSaved() { m_savedEdits = Ii.Pages().EditCount(); }

bool TForm1::HasUnsavedPages() const {
    return Ii.Pages().PageCount() > 0 && Ii.Pages().EditCount() != m_savedEdits;
}

void TForm1::offerRecovery() {
    const bool english = English();
    for (TDeadSession& session : deadSessions([](const TDeadSession&) { return true; })) {
        TRecoveryQuestion question;
        question.Title = "Pagimo";
        question.Text = english ? "Pagimo stopped on " + dateText(session.info.Started, true) + " without saving " +
                                      std::to_string(session.pages.size()) + " scanned pages. What should be done with them?"
                                : "Pagimo s'est arrêté le " + dateText(session.info.Started, false) + " sans enregistrer " +
                                      std::to_string(session.pages.size()) + " pages numérisées. Que faut-il en faire ?";
        if (!session.binned.empty()) question.Text += "\n\n" + binnedText(session.binned.size(), english);
        if (!session.problems.empty()) question.Text += "\n\n" + problemsText(session.problems, english);
        question.Restore = english ? "Restore" : "Restaurer";
        question.Delete = english ? "Delete" : "Supprimer";
        question.Later = english ? "Later" : "Plus tard";
        try {
            recover(*this, session, m_toolkit.AskRecovery(question));
        } catch (const std::exception& error) {
            // One folder that cannot be handled keeps none of the others from being offered.
            m_toolkit.ShowMessage(error.what());
        }
    }
}

void TForm1::saveDeadAutomaticSessions() {
    const bool english = English();
    // An interactive session's pages are a person's to decide on: they are not even read here.
    const auto unsavedAutomatic = [](const TDeadSession& session) {
        return session.info.Kind == imaging::TSessionKind::Automatic &&
               !std::filesystem::exists(session.folder->FilePath(kSavedMark));
    };
    for (TDeadSession& session : deadSessions(unsavedAutomatic)) {
        // The blank pages set aside are left out, as the run would have left them.
        if (session.pages.empty()) continue;
        const TSaveFormat format = session.info.Output == imaging::TSessionOutput::Tiff ? TSaveFormat::Tiff : TSaveFormat::Pdf;
        std::string file;
        try {
            imaging::TPageStripIO io;
            for (const imaging::TManifestPage& page : session.pages)
                io.Pages().AppendStoredPage(session.folder->FilePath(page.File), page.Params, page.Caption);
            compress(io.Pages(), format);
            const std::string folder = OutputFolder(session.info.Directory);
            EnsureOutputFolder(folder);
            file = SaveUnderFreeName(io, format, folder, session.info.Started);
        } catch (const std::exception& error) {
            Memo1.Add((english ? "The pages of an interrupted run could not be saved: " : "Les pages d'une exécution interrompue n'ont pas pu être enregistrées : ") +
                      std::string(error.what()));
            continue;
        }
        const bool one = session.pages.size() == 1;
        const std::string count = std::to_string(session.pages.size());
        Memo1.Add(english ? count + (one ? " page" : " pages") + " of a run interrupted on " +
                                dateText(session.info.Started, true) + " saved in " + file
                          : count + (one ? " page d'une exécution interrompue le " : " pages d'une exécution interrompue le ") +
                                dateText(session.info.Started, false) + (one ? " enregistrée dans " : " enregistrées dans ") + file);
        for (const std::string& problem : session.problems) Memo1.Add(problem);
        if (session.problems.empty()) {
            session.folder->Remove();
        } else {
            std::ofstream(session.folder->FilePath(kSavedMark)) << file << "\n";
        }
        SaveJournalAsLog(*this, std::cerr);
    }
}

}  // namespace pagimo::app
