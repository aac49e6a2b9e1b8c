// The window's side of the cleaning: each page a scan delivers is queued for the steps the
// scanner could not do; what the workers made of it comes back into the list on this thread.

#include "app/background_encoder.h"
#include "app/main_window.h"

#include "imaging/page_list.h"

namespace pagimo::app {

namespace {

void tellFailures(TMemo& journal, const std::vector<TBackgroundEncoder::TCleanFailure>& failures, bool english) {
    for (const TBackgroundEncoder::TCleanFailure& failure : failures) {
        const std::string page = std::to_string(failure.Page + 1);
        journal.Add((english ? "Page " + page + ": it could not be cleaned: "
                             : "Page " + page + " : elle n'a pu être nettoyée : ") + failure.Reason);
    }
}

}  // namespace

bool TForm1::Cleaning() const { return m_encoder && m_encoder->cleaningPending() > 0; }

void TForm1::CleanScannedPage(int index) {
    if (!m_scanCleaning.Any()) return;
    m_encoder->clean(Ii.Pages(), index, m_scanCleaning);
}

void TForm1::applyCleaned() {
    // A save takes them in itself, once its pages are settled.
    if (m_saving || Closed()) return;
    tellFailures(Memo1, m_encoder->applyCleaned(Ii.Pages()), English());
    encodeSoon();
}

void TForm1::AwaitCleaning() {
    if (m_encoder->cleaningPending() == 0) return;
    const std::string counting = English() ? "Cleaning the pages: page " : "Nettoyage des pages : page ";
    const auto failures = m_encoder->awaitCleaning(Ii.Pages(), pagesProgress(counting));
    tellFailures(Memo1, failures, English());
}

}  // namespace pagimo::app
