#include "app/live_scan.h"

#include "app/main_window.h"
#include "app/scan_outcome.h"
#include "app/scan_worker.h"
#include "imaging/page_list.h"
#include "imaging/thumbnail.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace pagimo::app {

namespace {
constexpr std::chrono::milliseconds kProgressInterval{40};
}  // namespace

TLiveScan::TLiveScan(TForm1& form, bool english, Prepare prepare, Finished finished)
    : m_form(form),
      m_english(english),
      m_prepare(std::move(prepare)),
      m_finished(std::move(finished)),
      m_thumbnailSide(form.Visible() ? form.Ii.ThumbnailSide() : 0) {
    imaging::TPageList& pages = m_form.Ii.Pages();
    // In front of the current page, or at the end when there is none.
    m_insertPosition = pages.SelectedIndex() >= 0 ? pages.SelectedIndex() : pages.PageCount();
    m_form.PagesReceivedLabel().SetCaption(PagesReceivedText(0, m_english));
    m_form.ScanWorker().Run([this] { run(); });
}

TLiveScan::~TLiveScan() = default;

void TLiveScan::Stop() { m_form.Ii.Acquisition().RequestStop(); }

// On the scan thread: nothing here touches what the window's thread owns; journal lines,
// pages, progress and the end travel as posted tasks, in the order they happened.
void TLiveScan::run() {
    TScanEnd end;
    try {
        m_prepare();
    } catch (const std::exception& error) {
        end.Failure = error.what();
    } catch (...) {
        end.Failure = "Unknown error";
    }
    if (end.Failure) {
        m_form.PostToWindow([this, end] { m_finished(end); });
        return;
    }
    acquire();
}

void TLiveScan::acquire() {
    twain::TStripAcquisition& acquisition = m_form.Ii.Acquisition();
    TForm1& form = m_form;
    acquisition.SetPageSink([this, &form](imaging::TPageBitmap&& page, imaging::TImageParams&& params) {
        std::shared_ptr<const imaging::TPageBitmap> thumbnail;
        if (m_thumbnailSide > 0)
            thumbnail = std::make_shared<const imaging::TPageBitmap>(imaging::ScaledThumbnail(page, m_thumbnailSide));
        auto bitmap = std::make_shared<imaging::TPageBitmap>(std::move(page));
        auto pageParams = std::make_shared<imaging::TImageParams>(std::move(params));
        form.PostToWindow([this, bitmap, pageParams, thumbnail] { pageArrived(*bitmap, *pageParams, thumbnail); });
    });
    imaging::TPageStripIO& io = m_form.Ii.IO();
    const imaging::TProgressEvent windowProgress = io.OnProgress;
    // A fast scanner reports a step every few milliseconds; the bar needs no more than it
    // can show, and the window's thread has pages to put in.
    io.OnProgress = [&form, last = -1, lastPost = std::chrono::steady_clock::time_point()](void*, int percent) mutable {
        const auto now = std::chrono::steady_clock::now();
        const bool edge = percent == 0 || percent == 100;
        if (percent == last || (!edge && now - lastPost < kProgressInterval)) return;
        last = percent;
        lastPost = now;
        form.PostToWindow([&form, percent] { form.ProgressBar1.SetPosition(percent); });
    };
    acquisition.Acquire(false);
    io.OnProgress = windowProgress;
    acquisition.SetPageSink({});
    const TScanEnd end{std::nullopt, acquisition.LastOutcome()};
    form.PostToWindow([this, end] {
        // A page file that failed after the last page still counts: the scan's end tells it.
        m_form.Ii.Pages().Flush();
        tellStoreFailure();
        m_finished(end);
    });
}

void TLiveScan::pageArrived(imaging::TPageBitmap& page, imaging::TImageParams& params,
                            std::shared_ptr<const imaging::TPageBitmap> thumbnail) {
    imaging::TPageList& pages = m_form.Ii.Pages();
    const int index = std::min(m_insertPosition, pages.PageCount());
    pages.InsertPage(index);
    pages.PageParams(index) = std::move(params);
    pages.SetPageBitmap(index, std::move(page), std::move(thumbnail));
    m_insertPosition = index + 1;
    ++m_received;
    m_form.CleanScannedPage(index);
    // The newest page is current, so the view and the commands agree on the page they mean.
    pages.SelectPage(index);
    m_form.Ii.ScrollToPage(index);
    m_form.ShowPageInView(index);
    m_form.PagesReceivedLabel().SetCaption(PagesReceivedText(m_received, m_english));
    // The page stays in the list, in memory; the scan must not go on losing the disk.
    if (tellStoreFailure()) m_form.StopScan();
}

bool TLiveScan::tellStoreFailure() {
    const std::optional<std::string> failure = m_form.Ii.Pages().StoreFailure();
    if (!failure || m_storeFailureTold) return false;
    m_storeFailureTold = true;
    const std::string text =
        m_english ? "Pages can no longer be kept on the disk: " + *failure + ". The scan stops; the pages received stay in the list."
                  : "Les pages ne peuvent plus être conservées sur le disque : " + *failure +
                        ". La numérisation s'arrête ; les pages reçues restent dans la liste.";
    m_form.Memo1.Add(text);
    m_form.Toolkit().ShowWarning(text);
    return true;
}

}  // namespace pagimo::app

namespace pagimo::app {

void TForm1::StartLiveScan(bool english, std::function<void()> prepare) {
    BeginPageCommand(TPageCommand::Scan);
    setScanControls(true);
    num_scan_btn.SetCaption(english ? "Stop" : "Arrêter");
    m_liveScan = std::make_unique<TLiveScan>(*this, english, std::move(prepare),
                                             [this](const TScanEnd& end) { scanFinished(end); });
}

void TForm1::setScanControls(bool scanning) {
    // What would change the pages the scan delivers into, or start another TWAIN operation.
    TControl* const editing[] = {&num_del,  &num_paste,      &num_rotate,         &num_crop, &num_up,
                                 &num_down, &num_load,       &num_enregistre,     &num_enregistreSous,
                                 &num_test, &Sources};
    for (TControl* control : editing) control->SetEnabled(!scanning);
    updateUndoButtons();
    updateBinButton();
    if (scanning) num_corbeille.SetEnabled(false);  // the scan is not under way yet
    if (scanning) {
        m_scanCaption = num_scan_btn.Caption();
    } else {
        num_scan_btn.SetCaption(m_scanCaption);
    }
}

}  // namespace pagimo::app
