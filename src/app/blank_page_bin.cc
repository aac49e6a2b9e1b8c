// The bin of blank pages set aside: its button under the strip counts them; clicked, it shows
// them and puts back the ones the user chooses, as one step to undo.

#include "app/main_window.h"

#include <algorithm>
#include <functional>

namespace pagimo::app {

namespace {

TBinQuestion binQuestion(const TPageStrip& strip, bool english) {
    const imaging::TPageList& pages = strip.Pages();
    TBinQuestion question;
    question.Title = english ? "Blank pages" : "Pages vides";
    question.Text = english ? "These pages were found blank and set aside; saves leave them out. "
                              "Select the ones to put back into the document."
                            : "Ces pages ont été trouvées vides et mises à part ; les enregistrements ne les "
                              "contiennent pas. Sélectionnez celles à remettre dans le document.";
    question.PutBack = english ? "Put back" : "Remettre";
    question.Close = english ? "Close" : "Fermer";
    for (int k = 0; k < pages.BinnedCount(); ++k)
        question.Pages.push_back({pages.BinnedThumbnail(k, strip.ThumbnailSide()),
                                  (english ? "Was page " : "Était la page ") + std::to_string(pages.BinnedStoodAt(k) + 1)});
    question.Pixels = [&pages](int k) { return pages.BinnedBitmap(k); };
    return question;
}

}  // namespace

void TForm1::updateBinButton() {
    const int count = Ii.Pages().BinnedCount();
    num_corbeille.SetCount(count);
    num_corbeille.SetEnabled(!Scanning() && count > 0);
}

void TForm1::num_corbeilleClick(TControl&) {
    if (refusedWhileScanning()) return;
    imaging::TPageList& pages = Ii.Pages();
    if (pages.BinnedCount() == 0) return;
    std::vector<int> chosen = m_toolkit.ChooseBinnedPages(binQuestion(Ii, English()));
    std::erase_if(chosen, [&pages](int k) { return k < 0 || k >= pages.BinnedCount(); });
    if (chosen.empty()) return;
    // The last binned first: pages set aside from one place go back in their old order.
    std::sort(chosen.begin(), chosen.end(), std::greater<>());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    BeginPageCommand(TPageCommand::PutBack);
    for (int k : chosen) pages.PutBack(k);
    ShowPageInView(pages.SelectedIndex());
    Ii.ScrollToPage(pages.SelectedIndex());
}

}  // namespace pagimo::app
