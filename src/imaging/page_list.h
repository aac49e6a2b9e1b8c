#pragma once
// The ordered pages of the document with a current page and a selection. Pixels live in a page
// store (a few decoded pages in memory, the rest in temporary files); every operation still
// sees the full image.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pagimo::imaging {

class TPageStore;
class TReadyStream;
struct TPageRecognition;
struct TManifestPage;
class TSessionFolder;
struct TSessionInfo;

class TPageList {
public:
    static constexpr std::size_t DefaultCacheSize = 10;

    explicit TPageList(std::size_t cacheSize = DefaultCacheSize);
    ~TPageList();
    TPageList(const TPageList&) = delete;
    TPageList& operator=(const TPageList&) = delete;

    int PageCount() const;
    int SelectedIndex() const;  // the current page, or -1

    // Makes page i current (and the only selected page); nothing when i is out of range or
    // already current.
    void SelectPage(int i);

    // The selection, in the order the pages were selected; the current page is one of them.
    bool MultiSelect = true;
    const std::vector<int>& SelectedPages() const;
    void AddToSelection(int i);       // Ctrl-click: toggles i, keeps the others
    void SelectRange(int from, int to);  // Shift-click: from..to, to becomes current
    int SelectedPageCount() const;
    int SelectedPage(int i) const;     // index of the i-th selected page

    // Pixels. The shared pointer stays valid after the page leaves the cache or the list.
    std::shared_ptr<const TPageBitmap> PageBitmap(int i) const;
    std::shared_ptr<const TPageBitmap> CurrentBitmap() const;  // null when there is none
    void CopyPageBitmap(int i, TPageBitmap& bitmap) const;     // format unchanged
    // Width, height and pixel format of page i without reading its pixels (0, 0, pfNone for
    // an empty page).
    std::int32_t PageWidth(int i) const;
    std::int32_t PageHeight(int i) const;
    TPixelFormat PageFormat(int i) const;
    void SetPageBitmap(int i, const TPageBitmap& bitmap);      // copies; parameters unchanged
    void SetPageBitmap(int i, TPageBitmap&& bitmap);
    // With the thumbnail ScaledThumbnail made of it already (by the thread that scanned it).
    void SetPageBitmap(int i, TPageBitmap&& bitmap, std::shared_ptr<const TPageBitmap> thumbnail);

    // A small pf24RGB copy for the strip (see TPageStore::thumbnail).
    std::shared_ptr<const TPageBitmap> PageThumbnail(int i, std::int32_t maxSide) const;
    // The store behind the list, for its figures and for the threads that code pages ahead of
    // a save (the store is safe to use from any thread; the list is not).
    const TPageStore& Store() const { return *m_store; }
    TPageStore& Store() { return *m_store; }
    std::uint64_t PageKey(int i) const;  // the page's id in the store
    // Page i coded ahead of a save, as its pixels are now; null when there is none.
    std::shared_ptr<const TReadyStream> ReadyStream(int i) const;
    // What recognition found on page i as its pixels are now; null when it has not run.
    std::shared_ptr<const TPageRecognition> Recognition(int i) const;

    TImageParams& PageParams(int i);
    const TImageParams& PageParams(int i) const;

    const std::string& PageCaption(int i) const;
    void SetPageCaption(int i, std::string text);

    void InsertPage(int i);   // empty page, default parameters; later pages move up by one
    int AppendPage();         // empty page at the end; its index
    void DeletePage(int i);
    void DeleteSelectedPages();  // highest index first, each as DeletePage
    void Clear();
    // Exchanges the pixels of pages a and b; each keeps its parameters and caption.
    void SwapPageImages(int a, int b);
    // Moves `pages` (any order; each once) together, in their order, in front of the page that
    // is now at `before` (PageCount() for the end). They become the selection, the first of
    // them current. Answers the index of the first moved page.
    int MovePages(std::vector<int> pages, int before);

    // Undo and redo, as deep as the list lives. A command that changes pages begins a step
    // first; Undo puts the pages, their parameters and the selection back as they stood when
    // it began, Redo as they stood before Undo. A step in which nothing changed is dropped.
    // The steps hold earlier versions of pages in the store, which keeps them in files, so a
    // step costs a few bytes of memory per page.
    void BeginUndoStep(std::string label);
    bool CanUndo() const;
    bool CanRedo() const;
    std::string UndoLabel() const;  // the label of the step Undo takes back; empty when none
    std::string RedoLabel() const;
    bool Undo();  // false when there is nothing to undo
    bool Redo();
    void ClearUndo();

    // The bin of pages set aside (blank ones): out of the document, so saves leave them out,
    // their pixels kept in the store until the bin lets them go. Binning and putting back are
    // changes like any other, undone by Undo; Clear empties the bin too.
    void BinPage(int i);  // takes page i into the bin, remembering where it stood
    int BinnedCount() const;
    std::shared_ptr<const TPageBitmap> BinnedBitmap(int k) const;
    std::shared_ptr<const TPageBitmap> BinnedThumbnail(int k, std::int32_t maxSide) const;
    const TImageParams& BinnedParams(int k) const;
    const std::string& BinnedCaption(int k) const;
    int BinnedStoodAt(int k) const;  // the page's index in the document when it was binned
    // Puts binned page k back where it stood (the end when the document is shorter now) and
    // makes it current; answers its index.
    int PutBack(int k);
    // The index in the document of the page whose PageKey is key; none for a page in the bin or
    // no longer there.
    std::optional<int> IndexOfKey(std::uint64_t key) const;

    // Keeps columns left..right-1 and rows top..bottom-1 of the current page.
    void CropCurrentPage(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

    // The session: from now on every page is kept in `session`'s folder as it arrives or
    // changes, and the manifest there follows the list (the list must be empty).
    void AttachSession(std::unique_ptr<TSessionFolder> session, const TSessionInfo& info);
    bool Durable() const;
    // Where the session keeps the pages; empty without a session.
    std::string SessionPath() const;
    void SetSessionInfo(const TSessionInfo& info);
    // Hands the list as it stands to the session's manifest (nothing without a session).
    // Called by the list itself on a change when nobody listens to OnNeedsCommit.
    void Commit();
    // Called when the list changes after a commit (its shape, a page's pixels, parameters or
    // caption): the owner commits once the change is complete, parameters included.
    std::function<void()> OnNeedsCommit;
    // Called on every change of the list (shape, pixels, parameters, captions), as soon as it
    // begins.
    std::function<void()> OnEdited;
    // Counts the list's changes (shape, pixels, parameters, captions).
    std::uint64_t Generation() const { return m_generation; }
    // Counts the changes of pages only (not of the selection or the captions): what a save
    // has to catch up with.
    std::uint64_t EditCount() const { return m_edits; }
    // Waits until the session folder holds every commit so far.
    void Flush();
    // Ends the session (see TPageStore::closeSession); the list is empty afterwards.
    void CloseSession(bool removeFolder);
    // The store's first failed write, when there was one.
    std::optional<std::string> StoreFailure() const;
    // A page from a page file of a crashed session (read and found whole), appended with its
    // parameters and caption.
    int AppendStoredPage(const std::string& pageFile, const TImageParams& params, const std::string& caption);
    // The same for a page that was in the bin, put back there as having stood at `stoodAt`.
    void BinStoredPage(const std::string& pageFile, const TImageParams& params, const std::string& caption, int stoodAt);

    // Events for a view: the list's shape or selection changed; one page's pixels changed.
    std::function<void()> OnChange;
    std::function<void(int page)> OnPageChanged;

private:
    struct Page;
    struct State;
    struct UndoStep;
    struct Binned;
    std::shared_ptr<const std::uint64_t> holdPixels(std::uint64_t id);
    std::shared_ptr<Page> newPage(std::uint64_t id);
    Page& editablePage(int i);          // page i, no longer shared with an undo step
    std::uint64_t editablePixels(int i);  // page i's pixels, no longer shared with an undo step
    std::uint64_t id(int i) const;      // checks i
    State state() const;
    void restore(State state);
    bool topStepEmpty() const;
    const UndoStep* undoStep() const;
    void checkIndex(int i) const;  // throws std::out_of_range naming the index
    const Binned& binned(int k) const;  // checks k
    std::shared_ptr<Page> storedPage(const std::string& pageFile, const TImageParams& params, const std::string& caption);
    bool describe(const Page& page, TManifestPage& entry) const;  // false for an empty page
    void removePage(int i);        // DeletePage without the event
    void changed();
    void pageChanged(int i);
    void markDirty();

    std::unique_ptr<TPageStore> m_store;
    std::vector<std::shared_ptr<Page>> m_pages;
    std::vector<Binned> m_bin;  // in the order the pages went in
    std::vector<UndoStep> m_undo;
    std::vector<UndoStep> m_redo;
    std::uint64_t m_edits = 0;  // changes of pages (not of the selection or captions)
    std::vector<int> m_selection;
    int m_current = -1;
    bool m_dirty = false;
    std::uint64_t m_generation = 0;
};

}  // namespace pagimo::imaging
