/*
 * Implements the strip control. The constructor wires the page list and its I/O companion to the
 * strip: any list or page change raises a TChange::Image notice, and companion progress reaches
 * OnProgress. The destructor unhooks both before members are destroyed. Each event method forwards
 * to its handler only when one is set.
 */
#include "app/page_strip.h"

namespace pagimo::app {

// Members are built in declaration order, so m_io receives a constructed list and the acquisition
// a constructed companion. Reordering the fields would hand them unbuilt objects.
TPageStrip::TPageStrip(TControlOwner* owner, std::string name)
    : TControl(owner, std::move(name), "TPageStrip"),
      m_pages(imaging::TPageList::DefaultCacheSize),
      m_io(&m_pages),
      m_acquisition(std::make_unique<twain::TStripAcquisition>(m_io)) {
    Color = Background;
    // The companion's progress is the strip's progress.
    m_io.OnProgress = [this](void*, int percent) { Progress(percent); };
    m_pages.OnChange = [this] { changed(TChange::Image); };
    m_pages.OnPageChanged = [this](int) { changed(TChange::Image); };
}

TPageStrip::~TPageStrip() {
    // The window goes first; nothing may reach it while the list and companion wind down.
    m_pages.OnChange = nullptr;
    m_pages.OnPageChanged = nullptr;
    m_io.OnProgress = nullptr;
}

// All three look settings change before the single Look notice, so the front end redraws once with
// the finished look.
void TPageStrip::SetActivatedLook() {
    SoftShadow = true;
    FlatThumbnails = true;
    ThumbnailBackgroundFill = false;
    changed(TChange::Look);
}

void TPageStrip::KeyDown(int key) {
    if (OnKeyDown) OnKeyDown(*this, key);
}

void TPageStrip::ImageLoaded(int index) {
    if (OnImageLoaded) OnImageLoaded(*this, index);
}

void TPageStrip::ImageDraw(int index) {
    if (OnImageDraw) OnImageDraw(*this, index);
}

void TPageStrip::Progress(int percent) {
    if (OnProgress) OnProgress(*this, percent);
}

void TPageStrip::PagesDropped(const std::vector<int>& pages, int before) {
    if (OnPagesDropped) OnPagesDropped(*this, pages, before);
}

void TPageStrip::FilesDropped(const std::vector<std::string>& files, int before) {
    if (OnFilesDropped) OnFilesDropped(*this, files, before);
}

void TPageStrip::Repaint() { changed(TChange::Image); }

// The index is stored without a range check. PageInSight returns it, and it is -1 until the first
// call.
void TPageStrip::ScrollToPage(int index) {
    m_pageInSight = index;
    changed(TChange::Position);
}

}  // namespace pagimo::app
