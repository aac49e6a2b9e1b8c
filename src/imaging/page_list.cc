/*
 * Keeps the ordered pages of a document, each naming its pixels in a TPageStore through a shared
 * holder whose last release removes them from the store. An undo step copies the list's State,
 * which shares the Page objects rather than copying them; editablePage and editablePixels copy a
 * shared page or pixel version before it changes. m_edits counts changes that undo can see, so a
 * step whose count has not moved is treated as empty and dropped. Every change reaches markDirty,
 * which commits the pages and the bin to the store's manifest at once or asks the owner to do so
 * through OnNeedsCommit. Deleted pages can wait in a bin with the index they stood at, to be put
 * back later.
 */
#include "imaging/page_list.h"

#include "imaging/page_store.h"
#include "imaging/session_folder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace pagimo::imaging {

// A page of the list, shared with the undo steps that hold the list as it stood; copied before
// it changes while a step holds it. Its pixels are shared the same way: every version of them
// stays in the store while a step names it.
struct TPageList::Page {
    // When the last holder of this pointer goes, its deleter removes those pixels from the store.
    std::shared_ptr<const TPageStore::PageId> pixels;
    TImageParams params;
    std::string caption;

    TPageStore::PageId id() const { return *pixels; }
};

// stoodAt is the page's index when it was binned. PutBack clamps it to the current page count.
struct TPageList::Binned {
    std::shared_ptr<Page> page;
    int stoodAt = 0;
};

// Everything an undo or redo restores. The vectors hold shared pointers, so a snapshot costs no
// pixel copies.
struct TPageList::State {
    std::vector<std::shared_ptr<Page>> pages;
    std::vector<Binned> bin;
    std::vector<int> selection;
    int current = -1;
};

// A step is empty while the list's m_edits still equals `edits`.
struct TPageList::UndoStep {
    std::string label;
    State before;
    std::uint64_t edits = 0;  // the list's edits when the step began
};

TPageList::TPageList(std::size_t cacheSize) : m_store(std::make_unique<TPageStore>(cacheSize)) {}

TPageList::~TPageList() = default;

std::shared_ptr<const TPageStore::PageId> TPageList::holdPixels(TPageStore::PageId id)
{
    // The store outlives every holder (it is the list's first member); a session's end empties
    // it before the holders go.
    TPageStore* store = m_store.get();
    // The deleter checks contains first because closing a session may already have emptied the
    // store.
    return {new TPageStore::PageId(id), [store](const TPageStore::PageId* held) {
                if (store->contains(*held)) store->remove(*held);
                delete held;
            }};
}

std::shared_ptr<TPageList::Page> TPageList::newPage(TPageStore::PageId id)
{
    auto page = std::make_shared<Page>();
    page->pixels = holdPixels(id);
    return page;
}

// A use count above one means an undo step, the bin or another holder shares this Page. The slot
// then gets a copy, which still shares the pixels holder, and the shared original stays as it was.
TPageList::Page& TPageList::editablePage(int i)
{
    checkIndex(i);
    auto& page = m_pages[static_cast<std::size_t>(i)];
    if (page.use_count() > 1) page = std::make_shared<Page>(*page);
    return *page;
}

// After editablePage, a shared holder means an older Page still names these pixels, so a new empty
// store entry takes the change. For example, editing a page captured by an undo step leaves the
// step's pixels untouched.
TPageStore::PageId TPageList::editablePixels(int i)
{
    Page& page = editablePage(i);
    if (page.pixels.use_count() > 1) page.pixels = holdPixels(m_store->add(TPageBitmap()));
    return page.id();
}

TPageStore::PageId TPageList::id(int i) const
{
    checkIndex(i);
    return m_pages[static_cast<std::size_t>(i)]->id();
}

// The store id serves as a stable key for the page; IndexOfKey maps it back to a position.
std::uint64_t TPageList::PageKey(int i) const { return id(i); }

std::shared_ptr<const TPageRecognition> TPageList::Recognition(int i) const { return m_store->recognition(id(i)); }

std::shared_ptr<const TReadyStream> TPageList::ReadyStream(int i) const
{
    return m_store->ready(PageKey(i));
}

int TPageList::PageCount() const { return static_cast<int>(m_pages.size()); }

int TPageList::SelectedIndex() const { return m_current; }

void TPageList::checkIndex(int i) const
{
    if (i < 0 || i >= PageCount())
        throw std::out_of_range("page index " + std::to_string(i) + " out of range (" + std::to_string(PageCount()) +
                                " pages)");
}

// Unlike pageChanged, this does not count an edit. Callers that change the list bump m_edits
// themselves, so selection changes alone leave an undo step empty.
void TPageList::changed()
{
    markDirty();
    if (OnChange) OnChange();
}

void TPageList::pageChanged(int i)
{
    ++m_edits;
    markDirty();
    if (OnPageChanged) OnPageChanged(i);
}

// m_generation moves on every change, even without a durable store. Without OnNeedsCommit the
// manifest is written at once. Otherwise m_dirty lets one callback cover all changes until Commit
// clears it.
void TPageList::markDirty()
{
    ++m_generation;
    if (OnEdited) OnEdited();
    if (!m_store->durable()) return;
    if (!OnNeedsCommit) {
        Commit();
        return;
    }
    if (m_dirty) return;
    m_dirty = true;
    OnNeedsCommit();
}

void TPageList::AttachSession(std::unique_ptr<TSessionFolder> session, const TSessionInfo& info)
{
    m_store->attachSession(std::move(session), info);
}

bool TPageList::Durable() const { return m_store->durable(); }

std::string TPageList::SessionPath() const { return m_store->sessionPath(); }

void TPageList::SetSessionInfo(const TSessionInfo& info) { m_store->setSessionInfo(info); }

// Copies the list's own fields on top of what the store gives.
bool TPageList::describe(const Page& page, TManifestPage& entry) const
{
    if (!m_store->describe(page.id(), entry)) return false;  // an empty page has nothing to keep
    entry.Params = page.params;
    entry.Caption = page.caption;
    return true;
}

// m_dirty is cleared first, so a change made during the commit asks again. Pages the store cannot
// describe are left out of both lists, keeping the manifest's order otherwise.
void TPageList::Commit()
{
    m_dirty = false;
    if (!m_store->durable()) return;
    std::vector<TManifestPage> listed;
    listed.reserve(m_pages.size());
    for (const auto& page : m_pages) {
        TManifestPage entry;
        if (describe(*page, entry)) listed.push_back(std::move(entry));
    }
    std::vector<TManifestBinnedPage> binned;
    for (const Binned& held : m_bin) {
        TManifestBinnedPage entry;
        entry.StoodAt = held.stoodAt;
        if (describe(*held.page, entry.Page)) binned.push_back(std::move(entry));
    }
    m_store->commit(std::move(listed), std::move(binned));
}

void TPageList::Flush() { m_store->flush(); }

// The store is closed before the holders go, so their deleters find nothing left to remove.
void TPageList::CloseSession(bool removeFolder)
{
    m_store->closeSession(removeFolder);
    m_undo.clear();
    m_redo.clear();
    m_pages.clear();
    m_bin.clear();
    m_selection.clear();
    m_current = -1;
    m_dirty = false;
    if (OnChange) OnChange();
}

std::optional<std::string> TPageList::StoreFailure() const { return m_store->failure(); }

std::shared_ptr<TPageList::Page> TPageList::storedPage(const std::string& pageFile, const TImageParams& params,
                                                       const std::string& caption)
{
    auto page = newPage(m_store->adopt(pageFile));
    page->params = params;
    page->caption = caption;
    return page;
}

int TPageList::AppendStoredPage(const std::string& pageFile, const TImageParams& params, const std::string& caption)
{
    m_pages.push_back(storedPage(pageFile, params, caption));
    ++m_edits;
    changed();
    return PageCount() - 1;
}

void TPageList::BinStoredPage(const std::string& pageFile, const TImageParams& params, const std::string& caption,
                              int stoodAt)
{
    // Negative positions are kept as 0.
    m_bin.push_back(Binned{storedPage(pageFile, params, caption), std::max(stoodAt, 0)});
    ++m_edits;
    changed();
}

void TPageList::SelectPage(int i)
{
    // Re-selecting the current page changes nothing, and the rest of the selection stays as it is.
    if (i < 0 || i >= PageCount() || i == m_current) return;
    m_current = i;
    m_selection.assign(1, i);
    changed();
}

const std::vector<int>& TPageList::SelectedPages() const { return m_selection; }

void TPageList::AddToSelection(int i)
{
    if (i < 0 || i >= PageCount()) return;
    // Without multi-select, or with nothing current yet, a click acts as a plain selection.
    if (!MultiSelect || m_current < 0) {
        SelectPage(i);
        return;
    }
    const auto found = std::find(m_selection.begin(), m_selection.end(), i);
    if (found == m_selection.end()) {
        m_selection.push_back(i);
        m_current = i;
    } else {
        if (m_selection.size() == 1) return;  // the current page stays selected
        m_selection.erase(found);
        // The last-added page that is still selected becomes current.
        if (i == m_current) m_current = m_selection.back();
    }
    changed();
}

void TPageList::SelectRange(int from, int to)
{
    if (from < 0 || from >= PageCount() || to < 0 || to >= PageCount()) return;
    if (!MultiSelect) {
        SelectPage(to);
        return;
    }
    m_selection.clear();
    const int step = from <= to ? 1 : -1;
    // Walks either way and includes both ends. From 5 to 2 gives 5, 4, 3, 2, and page 2 becomes
    // current.
    for (int i = from; i != to + step; i += step) m_selection.push_back(i);
    m_current = to;
    changed();
}

int TPageList::SelectedPageCount() const
{
    if (MultiSelect) return static_cast<int>(m_selection.size());
    return m_current >= 0 ? 1 : 0;
}

int TPageList::SelectedPage(int i) const
{
    if (i < 0 || i >= SelectedPageCount())
        throw std::out_of_range("selected page " + std::to_string(i) + " out of range (" +
                                std::to_string(SelectedPageCount()) + " selected)");
    // With multi-select off, only index 0 is valid and it gives the current page.
    return MultiSelect ? m_selection[static_cast<std::size_t>(i)] : m_current;
}

std::shared_ptr<const TPageBitmap> TPageList::PageBitmap(int i) const
{
    return m_store->get(id(i));
}

std::shared_ptr<const TPageBitmap> TPageList::CurrentBitmap() const
{
    if (m_current < 0) return nullptr;
    return PageBitmap(m_current);
}

std::int32_t TPageList::PageWidth(int i) const
{
    return m_store->shape(id(i)).width;
}

std::int32_t TPageList::PageHeight(int i) const
{
    return m_store->shape(id(i)).height;
}

TPixelFormat TPageList::PageFormat(int i) const
{
    return m_store->shape(id(i)).format;
}

void TPageList::CopyPageBitmap(int i, TPageBitmap& bitmap) const { bitmap.Assign(*PageBitmap(i)); }

void TPageList::SetPageBitmap(int i, const TPageBitmap& bitmap) { SetPageBitmap(i, TPageBitmap(bitmap)); }

void TPageList::SetPageBitmap(int i, TPageBitmap&& bitmap)
{
    SetPageBitmap(i, std::move(bitmap), nullptr);
}

void TPageList::SetPageBitmap(int i, TPageBitmap&& bitmap, std::shared_ptr<const TPageBitmap> thumbnail)
{
    // editablePixels makes sure a pixel version held by an undo step is never overwritten.
    m_store->set(editablePixels(i), std::move(bitmap), std::move(thumbnail));
    pageChanged(i);
}

std::shared_ptr<const TPageBitmap> TPageList::PageThumbnail(int i, std::int32_t maxSide) const
{
    return m_store->thumbnail(id(i), maxSide);
}

TImageParams& TPageList::PageParams(int i)
{
    Page& page = editablePage(i);
    ++m_edits;
    // Without OnNeedsCommit, markDirty would commit at once, before the caller changes the params
    // through the returned reference.
    if (OnNeedsCommit) markDirty();  // the caller changes them next
    return page.params;
}

const TImageParams& TPageList::PageParams(int i) const
{
    checkIndex(i);
    return m_pages[static_cast<std::size_t>(i)]->params;
}

const std::string& TPageList::PageCaption(int i) const
{
    checkIndex(i);
    return m_pages[static_cast<std::size_t>(i)]->caption;
}

void TPageList::SetPageCaption(int i, std::string text)
{
    editablePage(i).caption = std::move(text);
    markDirty();
    if (OnPageChanged) OnPageChanged(i);
}

void TPageList::InsertPage(int i)
{
    if (i < 0 || i > PageCount())
        throw std::out_of_range("cannot insert a page at " + std::to_string(i) + " (" + std::to_string(PageCount()) +
                                " pages)");
    // The new page starts as an empty store entry. Selected indices at or after the insertion
    // point shift up by one.
    m_pages.insert(m_pages.begin() + i, newPage(m_store->add(TPageBitmap())));
    ++m_edits;
    for (int& selected : m_selection)
        if (selected >= i) ++selected;
    if (m_current >= i) ++m_current;
    changed();
}

int TPageList::AppendPage()
{
    const int index = PageCount();
    InsertPage(index);
    return index;
}

// The selection and current index are fixed up without notifying anyone, so callers removing
// several pages notify once.
void TPageList::removePage(int i)
{
    checkIndex(i);
    m_pages.erase(m_pages.begin() + i);
    ++m_edits;
    m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), i), m_selection.end());
    for (int& selected : m_selection)
        if (selected > i) --selected;
    if (m_current > i) {
        --m_current;
    } else if (m_current == i) {
        // The page that followed, or the new last page when the current one was last.
        m_current = std::min(i, PageCount() - 1);
        if (m_current >= 0 && std::find(m_selection.begin(), m_selection.end(), m_current) == m_selection.end())
            m_selection.push_back(m_current);
    }
}

void TPageList::DeletePage(int i)
{
    removePage(i);
    changed();
}

void TPageList::DeleteSelectedPages()
{
    std::vector<int> doomed = m_selection;
    if (!MultiSelect) doomed.assign(m_current >= 0 ? 1 : 0, m_current);
    if (doomed.empty()) return;
    // Descending order means each removal shifts only indices already handled. Duplicates are
    // dropped so no page is removed twice.
    std::sort(doomed.begin(), doomed.end(), std::greater<>());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (int i : doomed) removePage(i);
    changed();
}

void TPageList::Clear()
{
    m_pages.clear();
    m_bin.clear();
    ++m_edits;
    m_selection.clear();
    m_current = -1;
    changed();
}

void TPageList::CropCurrentPage(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    if (m_current < 0) return;
    TPageBitmap bitmap;
    // The crop works on a copy, and the result goes through SetPageBitmap so undo steps keep the
    // uncropped version.
    CopyPageBitmap(m_current, bitmap);
    bitmap.Crop(left, top, right, bottom);
    SetPageBitmap(m_current, std::move(bitmap));
}

void TPageList::SwapPageImages(int a, int b)
{
    checkIndex(a);
    checkIndex(b);
    if (a == b) return;
    // Both pages are made editable before the swap. The references stay valid because they point
    // at the Page objects, not at vector slots.
    Page& first = editablePage(a);
    Page& second = editablePage(b);
    std::swap(first.pixels, second.pixels);
    pageChanged(a);
    pageChanged(b);
}

int TPageList::MovePages(std::vector<int> pages, int before)
{
    if (before < 0 || before > PageCount())
        throw std::out_of_range("cannot move pages before " + std::to_string(before) + " (" +
                                std::to_string(PageCount()) + " pages)");
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    for (int i : pages) checkIndex(i);
    if (pages.empty()) return before;

    std::vector<std::shared_ptr<Page>> moving;
    std::vector<std::shared_ptr<Page>> staying;
    int target = before;
    for (int i = 0; i < PageCount(); ++i) {
        const bool moves = std::binary_search(pages.begin(), pages.end(), i);
        (moves ? moving : staying).push_back(m_pages[static_cast<std::size_t>(i)]);
        // Each moved page in front of `before` pulls the insertion point one place forward. For
        // example, moving {1, 3} before 4 of five pages gives target 2 and the order 0, 2, 1, 3,
        // 4.
        if (moves && i < before) --target;
    }
    std::vector<std::shared_ptr<Page>> reordered(staying.begin(), staying.begin() + target);
    reordered.insert(reordered.end(), moving.begin(), moving.end());
    reordered.insert(reordered.end(), staying.begin() + target, staying.end());
    // An edit is counted only when the order really changed. The selection becomes the moved block
    // either way.
    if (reordered != m_pages) {
        m_pages = std::move(reordered);
        ++m_edits;
    }
    m_selection.clear();
    for (int k = 0; k < static_cast<int>(moving.size()); ++k) m_selection.push_back(target + k);
    m_current = target;
    changed();
    return target;
}

void TPageList::BinPage(int i)
{
    checkIndex(i);
    // The bin takes its share of the page before removal, so the page and its pixels stay alive.
    m_bin.push_back(Binned{m_pages[static_cast<std::size_t>(i)], i});
    removePage(i);
    changed();
}

int TPageList::BinnedCount() const { return static_cast<int>(m_bin.size()); }

const TPageList::Binned& TPageList::binned(int k) const
{
    if (k < 0 || k >= BinnedCount())
        throw std::out_of_range("binned page " + std::to_string(k) + " out of range (" + std::to_string(BinnedCount()) +
                                " in the bin)");
    return m_bin[static_cast<std::size_t>(k)];
}

std::shared_ptr<const TPageBitmap> TPageList::BinnedBitmap(int k) const { return m_store->get(binned(k).page->id()); }

std::shared_ptr<const TPageBitmap> TPageList::BinnedThumbnail(int k, std::int32_t maxSide) const
{
    return m_store->thumbnail(binned(k).page->id(), maxSide);
}

const TImageParams& TPageList::BinnedParams(int k) const { return binned(k).page->params; }

const std::string& TPageList::BinnedCaption(int k) const { return binned(k).page->caption; }

int TPageList::BinnedStoodAt(int k) const
{
    return binned(k).stoodAt;
}

int TPageList::PutBack(int k)
{
    const Binned& held = binned(k);
    // The page returns where it stood, or at the end if the list has since become shorter.
    const int at = std::min(held.stoodAt, PageCount());
    m_pages.insert(m_pages.begin() + at, held.page);
    m_bin.erase(m_bin.begin() + k);
    ++m_edits;
    m_selection.assign(1, at);
    m_current = at;
    changed();
    return at;
}

std::optional<int> TPageList::IndexOfKey(std::uint64_t key) const
{
    for (int i = 0; i < PageCount(); ++i)
        if (m_pages[static_cast<std::size_t>(i)]->id() == key) return i;
    return std::nullopt;
}

TPageList::State TPageList::state() const { return State{m_pages, m_bin, m_selection, m_current}; }

void TPageList::restore(State state)
{
    m_pages = std::move(state.pages);
    m_bin = std::move(state.bin);
    m_selection = std::move(state.selection);
    m_current = state.current;
    ++m_edits;
    changed();
}

// True when the newest step has seen no counted edit since it began.
bool TPageList::topStepEmpty() const { return !m_undo.empty() && m_undo.back().edits == m_edits; }

void TPageList::BeginUndoStep(std::string label)
{
    // A step that recorded nothing is replaced, so the undo stack holds only steps that changed
    // something. A new step also ends any redo.
    if (topStepEmpty()) m_undo.pop_back();
    m_undo.push_back(UndoStep{std::move(label), state(), m_edits});
    m_redo.clear();
}

const TPageList::UndoStep* TPageList::undoStep() const
{
    if (m_undo.empty()) return nullptr;
    if (!topStepEmpty()) return &m_undo.back();
    // An empty top step is skipped, so undo offers the step below it.
    return m_undo.size() > 1 ? &m_undo[m_undo.size() - 2] : nullptr;
}

bool TPageList::CanUndo() const { return undoStep() != nullptr; }

bool TPageList::CanRedo() const { return !m_redo.empty(); }

std::string TPageList::UndoLabel() const { return CanUndo() ? undoStep()->label : std::string(); }

std::string TPageList::RedoLabel() const { return CanRedo() ? m_redo.back().label : std::string(); }

bool TPageList::Undo()
{
    if (topStepEmpty()) m_undo.pop_back();
    if (m_undo.empty()) return false;
    UndoStep step = std::move(m_undo.back());
    m_undo.pop_back();
    // The current state goes onto the redo stack under the same label. restore then counts an
    // edit, so the state restored from the step is never mistaken for an empty step.
    m_redo.push_back(UndoStep{step.label, state(), m_edits});
    restore(std::move(step.before));
    return true;
}

bool TPageList::Redo()
{
    if (m_redo.empty()) return false;
    if (topStepEmpty()) m_undo.pop_back();
    UndoStep step = std::move(m_redo.back());
    m_redo.pop_back();
    // Mirrors Undo: the current state becomes an undo step again before the redo step's state is
    // restored.
    m_undo.push_back(UndoStep{step.label, state(), m_edits});
    restore(std::move(step.before));
    return true;
}

void TPageList::ClearUndo()
{
    m_undo.clear();
    m_redo.clear();
}

}  // namespace pagimo::imaging
