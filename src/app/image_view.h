#pragma once
// The large view and the hidden analysis view as data: the image the view holds (its own copy),
// the zoom in percent, the scroll position and the user's rectangular selection.

#include "app/window_controls.h"
#include "imaging/page_bitmap.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pagimo::app {

struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;   // exclusive
    std::int32_t Bottom = 0;  // exclusive
    std::int32_t Width() const { return Right - Left; }
    std::int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

struct TSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool operator==(const TSize&) const = default;
};

enum class TZoomFilter { None, Bell };

class TImageView final : public TControl {
public:
    TImageView(TControlOwner* owner, std::string name) : TControl(owner, std::move(name), "TImageView") {}

    // The view's own copy of an image; empty when it shows none.
    const imaging::TPageBitmap& Image() const { return m_image; }
    bool HasImage() const { return !m_image.IsEmpty(); }
    void ShowImage(const imaging::TPageBitmap& image);  // copies; the selection goes
    void ShowImage(imaging::TPageBitmap&& image);
    void ClearImage();
    // The image changed in place (rotate, crop); the selection goes.
    imaging::TPageBitmap& EditImage() { return m_image; }
    void ImageEdited();

    double Zoom() const { return m_zoom; }
    void SetZoom(double percent);  // 0 or less is ignored
    // The zoom that makes the image width fill clientWidth; nothing without an image.
    void FitToWidth(std::int32_t clientWidth);
    // The zoom that shows the whole image in the client area; above 100 only with enlarge.
    void FitToPage(TSize client, bool enlarge);
    // The zoom that makes the image height fill clientHeight.
    void FitToHeight(std::int32_t clientHeight);
    void ScrollToOrigin();
    std::int32_t ViewX() const { return m_viewX; }
    std::int32_t ViewY() const { return m_viewY; }
    void SetViewOrigin(std::int32_t x, std::int32_t y);

    // The user's selection in image pixels, clipped to the image.
    bool HasSelection() const { return m_selection.has_value(); }
    const std::optional<TRect>& Selection() const { return m_selection; }
    void SetSelection(const TRect& rect);  // an empty rectangle after clipping deselects
    void Deselect();

    // Files dragged in from outside and dropped on the view.
    std::function<void(TControl& sender, const std::vector<std::string>& files)> OnFilesDropped;
    void FilesDropped(const std::vector<std::string>& files);

    TColor Background{188, 188, 188};
    bool MouseSelectsRectangle = true;
    TZoomFilter ZoomFilter = TZoomFilter::Bell;  // applied after the zoom settles

private:
    imaging::TPageBitmap m_image;
    double m_zoom = 100.0;
    std::int32_t m_viewX = 0;
    std::int32_t m_viewY = 0;
    std::optional<TRect> m_selection;
};

}  // namespace pagimo::app
