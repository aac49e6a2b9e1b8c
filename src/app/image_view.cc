/*
 * Holds the view's image, zoom, scroll origin and selection, and reports each change through
 * changed() with a TChange kind. Replacing or editing the image always drops the selection.
 * Setters return early when nothing changes, so no notification fires for a no-op.
 */
#include "app/image_view.h"

#include <algorithm>

namespace pagimo::app {

void TImageView::ShowImage(const imaging::TPageBitmap& image) {
    // Assign makes the view's own copy. The rvalue overload below takes ownership without copying.
    m_image.Assign(image);
    ImageEdited();
}

void TImageView::ShowImage(imaging::TPageBitmap&& image) {
    m_image = std::move(image);
    ImageEdited();
}

void TImageView::ClearImage() {
    m_image.Clear();
    ImageEdited();
}

void TImageView::ImageEdited() {
    m_selection.reset();
    changed(TChange::Image);
}

void TImageView::FilesDropped(const std::vector<std::string>& files) {
    if (OnFilesDropped) OnFilesDropped(*this, files);
}

void TImageView::SetZoom(double percent) {
    // An equal zoom returns before changed(), so refitting to the same size notifies nothing.
    if (percent <= 0.0 || percent == m_zoom) return;
    m_zoom = percent;
    changed(TChange::Zoom);
}

void TImageView::FitToWidth(std::int32_t clientWidth) {
    if (!HasImage() || clientWidth <= 0) return;
    // Example: a 1700-pixel-wide image in an 850-pixel client gives a 50 percent zoom.
    SetZoom(100.0 * clientWidth / m_image.Width());
}

void TImageView::FitToHeight(std::int32_t clientHeight) {
    if (!HasImage() || clientHeight <= 0) return;
    SetZoom(100.0 * clientHeight / m_image.Height());
}

void TImageView::FitToPage(TSize client, bool enlarge) {
    if (!HasImage() || client.Width <= 0 || client.Height <= 0) return;
    // The smaller ratio wins. A 1000×2000 image in a 700×600 client gives min(70, 30) = 30
    // percent.
    double zoom = std::min(100.0 * client.Width / m_image.Width(), 100.0 * client.Height / m_image.Height());
    if (!enlarge) zoom = std::min(zoom, 100.0);
    SetZoom(zoom);
}

void TImageView::ScrollToOrigin() { SetViewOrigin(0, 0); }

void TImageView::SetViewOrigin(std::int32_t x, std::int32_t y) {
    if (x == m_viewX && y == m_viewY) return;
    m_viewX = std::max(0, x);
    m_viewY = std::max(0, y);
    // Scrolling is reported with the Zoom change kind, the same one SetZoom uses.
    changed(TChange::Zoom);
}

void TImageView::SetSelection(const TRect& rect) {
    // Normalises reversed corners and clips to the image. Example: {50, 40, 10, 10} on a 30×30
    // image becomes {10, 10, 30, 30}.
    TRect clipped{std::max(0, std::min(rect.Left, rect.Right)), std::max(0, std::min(rect.Top, rect.Bottom)),
                  std::min(m_image.Width(), std::max(rect.Left, rect.Right)),
                  std::min(m_image.Height(), std::max(rect.Top, rect.Bottom))};
    if (!HasImage() || clipped.Width() <= 0 || clipped.Height() <= 0) {
        Deselect();
        return;
    }
    m_selection = clipped;
    changed(TChange::Selection);
}

void TImageView::Deselect() {
    if (!m_selection) return;
    m_selection.reset();
    changed(TChange::Selection);
}

}  // namespace pagimo::app
