#pragma once
// The page strip `Ii`: the document's page list with its I/O companion and the TWAIN side of
// that companion (parameter set and acquisition front), plus the look a toolkit needs to draw
// the thumbnails and the strip's events.

#include "app/window_controls.h"
#include "imaging/page_list.h"
#include "imaging/page_strip_io.h"
#include "twain/acquire.h"
#include "twain/twain_params.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pagimo::app {

// Virtual keys the strip's key-down event carries: Delete, and the keys that move the current
// page (page up and down, end, home, the arrows).
inline constexpr int VK_PRIOR = 33;
inline constexpr int VK_NEXT = 34;
inline constexpr int VK_END = 35;
inline constexpr int VK_HOME = 36;
inline constexpr int VK_LEFT = 37;
inline constexpr int VK_UP = 38;
inline constexpr int VK_RIGHT = 39;
inline constexpr int VK_DOWN = 40;
inline constexpr int VK_DELETE = 46;
inline constexpr bool IsPageMoveKey(int key) { return key >= VK_PRIOR && key <= VK_DOWN; }

class TPageStrip final : public TControl {
public:
    TPageStrip(TControlOwner* owner, std::string name);
    ~TPageStrip() override;

    imaging::TPageList& Pages() { return m_pages; }
    const imaging::TPageList& Pages() const { return m_pages; }
    imaging::TPageStripIO& IO() { return m_io; }
    twain::TStripAcquisition& Acquisition() { return *m_acquisition; }
    twain::TTwainParams& TwainParams() { return m_acquisition->TwainParams(); }

    // Look.
    TColor Background{128, 128, 128};
    std::int32_t ThumbWidth = 180;
    std::int32_t ThumbHeight = 220;
    std::int32_t ThumbBorder = 4;
    // The side the store's thumbnails are made at: asking any other size makes them anew.
    std::int32_t ThumbnailSide() const { return std::max(ThumbWidth, ThumbHeight) - 2 * ThumbBorder; }
    TColor SelectionColor = clNavy;
    std::int32_t SelectionWidth = 2;
    bool VerticalScrollBarOnly = true;
    bool MultiSelect = true;
    bool SelectByDragging = false;
    bool ArrowKeysMoveSelection = true;
    std::int32_t CacheSize = static_cast<std::int32_t>(imaging::TPageList::DefaultCacheSize);
    bool ShowOwnTexts = false;  // only the caption the program sets
    // Set when the window is activated.
    bool SoftShadow = false;
    bool FlatThumbnails = false;
    bool ThumbnailBackgroundFill = true;
    void SetActivatedLook();

    // Events, delivered by the toolkit (or by the I/O companion for progress).
    std::function<void(TControl& sender, int key)> OnKeyDown;
    std::function<void(TControl& sender, int index)> OnImageLoaded;
    std::function<void(TControl& sender, int index)> OnImageDraw;
    std::function<void(TControl& sender, int percent)> OnProgress;
    // Pages of this strip dragged to go in front of page `before` (PageCount() for the end), and
    // files dragged in from outside to go there.
    std::function<void(TControl& sender, const std::vector<int>& pages, int before)> OnPagesDropped;
    std::function<void(TControl& sender, const std::vector<std::string>& files, int before)> OnFilesDropped;
    void KeyDown(int key);
    void ImageLoaded(int index);
    void ImageDraw(int index);
    void Progress(int percent);
    void PagesDropped(const std::vector<int>& pages, int before);
    void FilesDropped(const std::vector<std::string>& files, int before);

    // Repaint at once (during long operations); the front end listens for TChange::Image.
    void Repaint();
    // Brings a page into sight without selecting it (the newest page of a scan); the front end
    // listens for TChange::Position.
    void ScrollToPage(int index);
    int PageInSight() const { return m_pageInSight; }

private:
    imaging::TPageList m_pages;
    imaging::TPageStripIO m_io;
    std::unique_ptr<twain::TStripAcquisition> m_acquisition;
    int m_pageInSight = -1;
};

}  // namespace pagimo::app
