#pragma once
// The faults the SANE test device can give, forced from a chosen page on through the fault shim
// the driver host loads: one table for the window's tests and the unattended program's.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace pagimo::testing {

struct DeviceFault {
    const char* Name;
    const char* Status;   // the test device's "read-return-value"
    int AtPage;           // the first page whose reads answer it, from 1
    const char* French;   // what happened, as the journal and the message name it
    const char* English;
    int ExitStatus;       // of the unattended run
    bool Log;             // the unattended run leaves its log file

    int PagesKept() const { return AtPage - 1; }
    // The environment that makes the driver host force the fault; `counts` is a file of the
    // test's own where the shim counts the pages started.
    std::vector<std::pair<std::string, std::string>> Environment(const std::string& shim,
                                                                 const std::string& counts) const {
        return {{"PAGIMO_SANE_LIBRARY", shim},
                {"PAGIMO_SANE_FAULT_PLAN",
                 "start=" + std::to_string(AtPage) + " status=" + Status + " counts=" + counts}};
    }
};

// Test names and messages show the case by its name.
inline void PrintTo(const DeviceFault& fault, std::ostream* out) { *out << fault.Name; }

// "Bourrage papier, numérisation arrêtée, 2 pages conservées" / "Paper jam, scanning stopped, 2 pages kept".
inline std::string FaultLine(const DeviceFault& fault, bool english) {
    const int kept = fault.PagesKept();
    if (english)
        return std::string(fault.English) + ", scanning stopped, " + std::to_string(kept) +
               (kept == 1 ? " page kept" : " pages kept");
    return std::string(fault.French) + ", numérisation arrêtée, " + std::to_string(kept) +
           (kept > 1 ? " pages conservées" : " page conservée");
}

// Exit statuses: 1 nothing saved and a log, 2 the feeder was empty, 3 saved but stopped early.
inline const std::vector<DeviceFault>& DeviceFaults() {
    static const std::vector<DeviceFault> faults = {
        {"JammedAtFirstPage", "SANE_STATUS_JAMMED", 1, "Bourrage papier", "Paper jam", 1, true},
        {"JammedAtThirdPage", "SANE_STATUS_JAMMED", 3, "Bourrage papier", "Paper jam", 3, true},
        {"NoDocsAtFirstPage", "SANE_STATUS_NO_DOCS", 1, "Pas de papier", "No paper", 2, false},
        {"NoDocsAtThirdPage", "SANE_STATUS_NO_DOCS", 3, "Pas de papier", "No paper", 3, true},
        {"CoverOpenAtFirstPage", "SANE_STATUS_COVER_OPEN", 1, "Capot du numériseur ouvert", "Scanner cover open", 1,
         true},
        {"CoverOpenAtThirdPage", "SANE_STATUS_COVER_OPEN", 3, "Capot du numériseur ouvert", "Scanner cover open", 3,
         true},
        {"IoErrorAtFirstPage", "SANE_STATUS_IO_ERROR", 1, "Erreur d'entrée/sortie du numériseur", "Scanner I/O error",
         1, true},
        {"IoErrorAtThirdPage", "SANE_STATUS_IO_ERROR", 3, "Erreur d'entrée/sortie du numériseur", "Scanner I/O error",
         3, true},
        // The device ends the page at once: no row at all, not a white page.
        {"NoDataAtFirstPage", "SANE_STATUS_EOF", 1, "Le numériseur a envoyé une page sans données",
         "The scanner sent a page with no data", 1, true},
        {"NoDataAtThirdPage", "SANE_STATUS_EOF", 3, "Le numériseur a envoyé une page sans données",
         "The scanner sent a page with no data", 3, true},
    };
    return faults;
}

}  // namespace pagimo::testing
