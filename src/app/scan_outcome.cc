/*
 * Puts the end of a TWAIN acquisition into French or English words, and sorts early ends into an
 * empty feeder or a fault. ConditionName looks the code up in a fixed table. OutcomeLine builds
 * the journal line from the end kind, that name and pagesKept. EndedByFault leaves out what
 * FeederWasEmpty accepts, so one outcome is never both.
 */
#include "app/scan_outcome.h"

#include "twain/twain_context.h"

#include <array>

namespace pagimo::app {

namespace {

struct TConditionName {
    int Code;
    const char* French;
    const char* English;
};

// Searched in order; a code absent here gets the generic text with its number and TWAIN's message.
constexpr std::array<TConditionName, 8> kConditionNames = {{
    {twain::TWCC_PAPERJAM, "Bourrage papier", "Paper jam"},
    {twain::TWCC_PAPERDOUBLEFEED, "Double alimentation", "Double feed"},
    {twain::TWCC_CHECKDEVICEONLINE, "Erreur d'entrée/sortie du numériseur", "Scanner I/O error"},
    {twain::TWCC_INTERLOCK, "Capot du numériseur ouvert", "Scanner cover open"},
    {twain::TWCC_NOMEDIA, "Pas de papier", "No paper"},
    {twain::TWCC_PAGIMO_DRIVERHUNG, "Le pilote du numériseur ne répond plus",
     "The scanner driver stopped answering"},
    {twain::TWCC_PAGIMO_DRIVERENDED, "Le pilote du numériseur s'est terminé de façon inattendue",
     "The scanner driver ended unexpectedly"},
    {twain::TWCC_PAGIMO_NODATA, "Le numériseur a envoyé une page sans données", "The scanner sent a page with no data"},
}};

// English makes every count but 1 plural, French only counts above 1: 0 gives "0 pages kept" but
// "0 page conservée".
std::string pagesKept(int pages, bool english) {
    const std::string count = std::to_string(pages);
    if (english) return count + (pages == 1 ? " page kept" : " pages kept");
    return count + (pages > 1 ? " pages conservées" : " page conservée");
}

}  // namespace

std::string ConditionName(int conditionCode, bool english) {
    for (const TConditionName& name : kConditionNames) {
        if (name.Code == conditionCode) return english ? name.English : name.French;
    }
    const std::string code = std::to_string(conditionCode);
    const std::string message = twain::ConditionMessage(conditionCode);
    return (english ? "Scanner error " : "Erreur du numériseur ") + code + " : " + message;
}

std::optional<std::string> OutcomeLine(const twain::TAcquireOutcome& outcome, bool english) {
    switch (outcome.End) {
        case twain::TAcquireEnd::Complete:
            return std::nullopt;
        case twain::TAcquireEnd::Stopped:
            return (english ? "Scanning stopped by the user, " : "Numérisation arrêtée par l'utilisateur, ") +
                   pagesKept(outcome.Pages, english);
        case twain::TAcquireEnd::DeviceFault:
        case twain::TAcquireEnd::NotStarted:
            break;
    }
    // A condition code of 0 names no cause and is read as a failed start: NotStarted, code 0 and
    // no pages gives "The scanner could not start, scanning stopped, 0 pages kept".
    const std::string what = outcome.ConditionCode != 0
                                 ? ConditionName(outcome.ConditionCode, english)
                                 : (english ? "The scanner could not start" : "Le numériseur n'a pas pu démarrer");
    return what + (english ? ", scanning stopped, " : ", numérisation arrêtée, ") + pagesKept(outcome.Pages, english);
}

// All three must hold: an outcome with 2 pages received and the no-media code counts as a fault,
// not as an empty feeder.
bool FeederWasEmpty(const twain::TAcquireOutcome& outcome) {
    return outcome.Pages == 0 && outcome.End != twain::TAcquireEnd::Complete &&
           outcome.End != twain::TAcquireEnd::Stopped && outcome.ConditionCode == twain::TWCC_NOMEDIA;
}

// Complete and Stopped are never faults; an empty feeder also ends as DeviceFault or NotStarted,
// so it is taken out here.
bool EndedByFault(const twain::TAcquireOutcome& outcome) {
    const bool early = outcome.End == twain::TAcquireEnd::DeviceFault || outcome.End == twain::TAcquireEnd::NotStarted;
    return early && !FeederWasEmpty(outcome);
}

std::string PagesReceivedText(int pages, bool english) {
    return (english ? "Pages received: " : "Pages reçues : ") + std::to_string(pages);
}

}  // namespace pagimo::app
