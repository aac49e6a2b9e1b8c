// Page editing and viewing: delete, move, rotate, crop, copy, paste, zoom, fit, load, and the
// strip's click and image-loaded events. Rotate, crop and move work on the current page of
// the strip, which the large view shows. When the view shows another page (the arrow keys
// moved the selection without a click), move and rotate take the current page's image from
// the strip and crop does nothing, so no page is overwritten with another page's image.

#include "app/main_window.h"

#include "platform/error.h"

#include <algorithm>
#include <cmath>

namespace pagimo::app {

namespace {

constexpr double kZoomStepFactor = 1.1;

// Exchanges the images of pages `from` and `to` (each position keeps its parameters) and
// makes `to` current.
void movePage(TForm1& form, int from, int to) {
    imaging::TPageList& pages = form.Ii.Pages();
    form.BeginPageCommand(TPageCommand::Move);
    pages.SwapPageImages(from, to);
    pages.SelectPage(to);
    form.ImageView1.ShowImage(*pages.PageBitmap(to));
}

bool viewShowsCurrentPage(TForm1& form) {
    imaging::TPageList& pages = form.Ii.Pages();
    const int current = pages.SelectedIndex();
    return current >= 0 && current < pages.PageCount() && form.ImageView1.HasImage() &&
           form.ImageView1.Image().SameContent(*pages.PageBitmap(current));
}

// The current page's image in the large view; false when the strip has no current page.
bool currentPageInView(TForm1& form) {
    imaging::TPageList& pages = form.Ii.Pages();
    const int current = pages.SelectedIndex();
    if (current < 0 || current >= pages.PageCount()) return false;
    if (!viewShowsCurrentPage(form)) form.ShowPageInView(current);
    return form.ImageView1.HasImage();
}

void storeViewInCurrentPage(TForm1& form) {
    imaging::TPageList& pages = form.Ii.Pages();
    pages.SetPageBitmap(pages.SelectedIndex(), form.ImageView1.Image());
}

void rotateCurrentPage(TForm1& form, bool clockwise) {
    if (form.Scanning()) return;
    if (!currentPageInView(form)) return;
    form.BeginPageCommand(TPageCommand::Rotate);
    imaging::TPageBitmap& image = form.ImageView1.EditImage();
    if (clockwise)
        image.Rotate90Clockwise();
    else
        image.Rotate90CounterClockwise();
    form.ImageView1.ImageEdited();
    storeViewInCurrentPage(form);
}

}  // namespace

void TForm1::ToolButton15Click(TControl&) {
    if (refusedWhileScanning()) return;
    ImageView1.ClearImage();
    imaging::TPageList& pages = Ii.Pages();
    BeginPageCommand(TPageCommand::Delete);
    pages.DeleteSelectedPages();
    if (pages.PageCount() > 0 && pages.SelectedIndex() >= 0) ShowPageInView(pages.SelectedIndex());
}

void TForm1::num_upClick(TControl&) {
    if (refusedWhileScanning()) return;
    imaging::TPageList& pages = Ii.Pages();
    const int s = pages.SelectedIndex();
    if (pages.PageCount() < 2 || s <= 0) return;
    movePage(*this, s, s - 1);
}

void TForm1::num_downClick(TControl&) {
    if (refusedWhileScanning()) return;
    imaging::TPageList& pages = Ii.Pages();
    const int s = pages.SelectedIndex();
    if (pages.PageCount() < 2 || s < 0 || s >= pages.PageCount() - 1) return;
    movePage(*this, s, s + 1);
}

void TForm1::num_rotateClick(TControl&) { rotateCurrentPage(*this, false); }

void TForm1::RotateClockwise() {
    if (num_rotate.Enabled()) rotateCurrentPage(*this, true);
}

void TForm1::num_cropClick(TControl&) {
    if (refusedWhileScanning()) return;
    // A selection drawn on another page than the current one (the arrow keys moved) cuts
    // nothing: its rectangle means nothing on this page.
    if (!ImageView1.HasSelection() || !viewShowsCurrentPage(*this)) return;
    const TRect selection = *ImageView1.Selection();
    BeginPageCommand(TPageCommand::Crop);
    ImageView1.EditImage().Crop(selection.Left, selection.Top, selection.Right, selection.Bottom);
    ImageView1.ImageEdited();
    storeViewInCurrentPage(*this);
}

void TForm1::num_copyClick(TControl&) {
    if (!ImageView1.HasImage()) return;
    if (!ImageView1.HasSelection()) {
        m_toolkit.SetClipboardBitmap(ImageView1.Image());
        return;
    }
    const TRect selection = *ImageView1.Selection();
    imaging::TPageBitmap part(selection.Width(), selection.Height(), ImageView1.Image().PixelFormat());
    ImageView1.Image().CopyRectangle(part, selection.Left, selection.Top, 0, 0, selection.Width(), selection.Height());
    m_toolkit.SetClipboardBitmap(part);
}

void TForm1::num_pasteClick(TControl&) {
    if (refusedWhileScanning()) return;
    std::optional<imaging::TPageBitmap> clip = m_toolkit.ClipboardBitmap();
    if (clip && !clip->IsEmpty()) {
        if (ImageView1.HasSelection() && ImageView1.HasImage()) {
            const TRect selection = *ImageView1.Selection();
            if (clip->PixelFormat() != ImageView1.Image().PixelFormat()) clip->ConvertTo(ImageView1.Image().PixelFormat());
            clip->CopyRectangle(ImageView1.EditImage(), 0, 0, selection.Left, selection.Top, selection.Width(),
                                selection.Height());
            ImageView1.ImageEdited();
        } else {
            ImageView1.ShowImage(std::move(*clip));
        }
    }
    // An empty view has nothing to give a new page.
    if (!ImageView1.HasImage()) return;
    imaging::TPageList& pages = Ii.Pages();
    BeginPageCommand(TPageCommand::Paste);
    const int pasted = pages.AppendPage();
    pages.SetPageBitmap(pasted, ImageView1.Image());
    // The new page is the one the view shows: it becomes current, in sight in the strip.
    pages.SelectPage(pasted);
    Ii.ScrollToPage(pasted);
}

void TForm1::num_zoominClick(TControl&) { ImageView1.SetZoom(ImageView1.Zoom() + 1.0); }

void TForm1::num_zoomoutClick(TControl&) { ImageView1.SetZoom(ImageView1.Zoom() - 1.0); }

void TForm1::ZoomByStep(int steps) {
    if (!ImageView1.HasImage() || steps == 0) return;
    ImageView1.SetZoom(ImageView1.Zoom() * std::pow(kZoomStepFactor, steps));
}

void TForm1::num_fitwidthClick(TControl&) {
    ImageView1.FitToWidth(m_toolkit.LargeViewClientSize().Width);
    ImageView1.ScrollToOrigin();
}

void TForm1::num_fitpageClick(TControl&) { ImageView1.FitToPage(m_toolkit.LargeViewClientSize(), true); }

void TForm1::num_loadClick(TControl&) {
    if (refusedWhileScanning()) return;
    std::vector<std::string> chosen = m_toolkit.ExecuteOpenImageDialog(OpenImageDialog1);
    if (chosen.empty()) return;
    OpenImageDialog1.FileName = chosen.front();
    OpenImageDialog1.Files = std::move(chosen);
    LoadFilesAt(OpenImageDialog1.Files, kAtCurrentPage);
}

void TForm1::LoadFilesAt(const std::vector<std::string>& files, int position) {
    if (refusedWhileScanning() || files.empty()) return;
    imaging::TPageList& pages = Ii.Pages();
    const int current = pages.SelectedIndex();
    const int first = position >= 0 ? std::min(position, pages.PageCount()) : current >= 0 ? current : pages.PageCount();
    int next = first;
    std::string unreadable;
    BeginPageCommand(TPageCommand::Load);
    for (const std::string& file : files) {
        try {
            next += Ii.IO().LoadFromFile(file, next);
        } catch (const platform::Error& error) {
            // One file that cannot be read keeps none of the others out.
            unreadable += (unreadable.empty() ? "" : "\n") + std::string(error.what());
        }
    }
    if (next > first) Ii.ImageLoaded(first);
    if (!unreadable.empty()) throw platform::Error(unreadable);
}

void TForm1::MovePagesTo(std::vector<int> moved, int before) {
    if (refusedWhileScanning() || moved.empty()) return;
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    // A block dropped onto itself stays where it is; no step to undo.
    const bool block = moved.back() - moved.front() + 1 == static_cast<int>(moved.size());
    if (block && before >= moved.front() && before <= moved.back() + 1) return;
    BeginPageCommand(TPageCommand::Move);
    const int first = Ii.Pages().MovePages(std::move(moved), before);
    ShowPageInView(first);
    Ii.ScrollToPage(first);
}

void TForm1::BeginPageCommand(TPageCommand command) { Ii.Pages().BeginUndoStep(PageCommandLabel(command)); }

void TForm1::num_undoClick(TControl&) {
    if (refusedWhileScanning()) return;
    if (Ii.Pages().Undo()) pagesRestored();
}

void TForm1::num_redoClick(TControl&) {
    if (refusedWhileScanning()) return;
    if (Ii.Pages().Redo()) pagesRestored();
}

// The view shows the current page as it stands after an undo or redo, which may be another
// page than before, or none.
void TForm1::pagesRestored() {
    ImageView1.ClearImage();
    const int current = Ii.Pages().SelectedIndex();
    if (current < 0) return;
    ShowPageInView(current);
    Ii.ScrollToPage(current);
}

void TForm1::updateUndoButtons() {
    const imaging::TPageList& pages = Ii.Pages();
    const bool english = English();
    const auto hint = [english](const std::string& base, const std::string& label, const char* keys) {
        TPageCommand command{};
        if (!PageCommandFromLabel(label, command)) return base + " (" + keys + ")";
        return base + (english ? ": " : " : ") + PageCommandName(command, english) + " (" + keys + ")";
    };
    num_undo.SetEnabled(!Scanning() && pages.CanUndo());
    num_undo.SetHint(hint(english ? "Undo" : "Annuler", pages.UndoLabel(), "Ctrl+Z"));
    num_redo.SetEnabled(!Scanning() && pages.CanRedo());
    num_redo.SetHint(hint(english ? "Redo" : "Rétablir", pages.RedoLabel(),
                          english ? "Ctrl+Shift+Z or Ctrl+Y" : "Ctrl+Maj+Z ou Ctrl+Y"));
}

void TForm1::iiClick(TControl&) {
    imaging::TPageList& pages = Ii.Pages();
    if (pages.PageCount() > 0 && pages.SelectedIndex() >= 0) ShowPageInView(pages.SelectedIndex());
}

void TForm1::IiImageLoaded(TControl&, int idx) { ShowPageInView(idx); }

}  // namespace pagimo::app
