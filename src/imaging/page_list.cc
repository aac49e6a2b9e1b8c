#include "imaging/page_list.h"

#include "imaging/page_store.h"
#include "imaging/session_folder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace pagimo::imaging {

struct TPageList::Page {
    TPageStore::PageId id = 0;
    TImageParams params;
    std::string caption;
};

TPageList::TPageList(std::size_t cacheSize) : m_store(std::make_unique<TPageStore>(cacheSize)) {}

TPageList::~TPageList() = default;

std::uint64_t TPageList::PageKey(int i) const
{
    checkIndex(i);
    return m_pages[static_cast<std::size_t>(i)]->id;
}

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

void TPageList::changed()
{
    markDirty();
    if (OnChange) OnChange();
}

void TPageList::pageChanged(int i)
{
    markDirty();
    if (OnPageChanged) OnPageChanged(i);
}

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

void TPageList::Commit()
{
    m_dirty = false;
    if (!m_store->durable()) return;
    std::vector<TManifestPage> listed;
    listed.reserve(m_pages.size());
    for (const auto& page : m_pages) {
        TManifestPage entry;
        if (!m_store->describe(page->id, entry)) continue;  // an empty page has nothing to keep
        entry.Params = page->params;
        entry.Caption = page->caption;
        listed.push_back(std::move(entry));
    }
    m_store->commit(std::move(listed));
}

void TPageList::Flush() { m_store->flush(); }

void TPageList::CloseSession(bool removeFolder)
{
    m_store->closeSession(removeFolder);
    m_pages.clear();
    m_selection.clear();
    m_current = -1;
    m_dirty = false;
    if (OnChange) OnChange();
}

std::optional<std::string> TPageList::StoreFailure() const { return m_store->failure(); }

int TPageList::AppendStoredPage(const std::string& pageFile, const TImageParams& params, const std::string& caption)
{
    auto page = std::make_unique<Page>();
    page->id = m_store->adopt(pageFile);
    page->params = params;
    page->caption = caption;
    m_pages.push_back(std::move(page));
    changed();
    return PageCount() - 1;
}

void TPageList::SelectPage(int i)
{
    if (i < 0 || i >= PageCount() || i == m_current) return;
    m_current = i;
    m_selection.assign(1, i);
    changed();
}

const std::vector<int>& TPageList::SelectedPages() const { return m_selection; }

void TPageList::AddToSelection(int i)
{
    if (i < 0 || i >= PageCount()) return;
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
    return MultiSelect ? m_selection[static_cast<std::size_t>(i)] : m_current;
}

std::shared_ptr<const TPageBitmap> TPageList::PageBitmap(int i) const
{
    checkIndex(i);
    return m_store->get(m_pages[static_cast<std::size_t>(i)]->id);
}

std::shared_ptr<const TPageBitmap> TPageList::CurrentBitmap() const
{
    if (m_current < 0) return nullptr;
    return PageBitmap(m_current);
}

std::int32_t TPageList::PageWidth(int i) const
{
    checkIndex(i);
    return m_store->shape(m_pages[static_cast<std::size_t>(i)]->id).width;
}

std::int32_t TPageList::PageHeight(int i) const
{
    checkIndex(i);
    return m_store->shape(m_pages[static_cast<std::size_t>(i)]->id).height;
}

TPixelFormat TPageList::PageFormat(int i) const
{
    checkIndex(i);
    return m_store->shape(m_pages[static_cast<std::size_t>(i)]->id).format;
}

void TPageList::CopyPageBitmap(int i, TPageBitmap& bitmap) const { bitmap.Assign(*PageBitmap(i)); }

void TPageList::SetPageBitmap(int i, const TPageBitmap& bitmap) { SetPageBitmap(i, TPageBitmap(bitmap)); }

void TPageList::SetPageBitmap(int i, TPageBitmap&& bitmap)
{
    SetPageBitmap(i, std::move(bitmap), nullptr);
}

void TPageList::SetPageBitmap(int i, TPageBitmap&& bitmap, std::shared_ptr<const TPageBitmap> thumbnail)
{
    checkIndex(i);
    m_store->set(m_pages[static_cast<std::size_t>(i)]->id, std::move(bitmap), std::move(thumbnail));
    pageChanged(i);
}

std::shared_ptr<const TPageBitmap> TPageList::PageThumbnail(int i, std::int32_t maxSide) const
{
    checkIndex(i);
    return m_store->thumbnail(m_pages[static_cast<std::size_t>(i)]->id, maxSide);
}

TImageParams& TPageList::PageParams(int i)
{
    checkIndex(i);
    if (OnNeedsCommit) markDirty();  // the caller changes them next
    return m_pages[static_cast<std::size_t>(i)]->params;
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
    checkIndex(i);
    m_pages[static_cast<std::size_t>(i)]->caption = std::move(text);
    pageChanged(i);
}

void TPageList::InsertPage(int i)
{
    if (i < 0 || i > PageCount())
        throw std::out_of_range("cannot insert a page at " + std::to_string(i) + " (" + std::to_string(PageCount()) +
                                " pages)");
    auto page = std::make_unique<Page>();
    page->id = m_store->add(TPageBitmap());
    m_pages.insert(m_pages.begin() + i, std::move(page));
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

void TPageList::removePage(int i)
{
    checkIndex(i);
    m_store->remove(m_pages[static_cast<std::size_t>(i)]->id);
    m_pages.erase(m_pages.begin() + i);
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
    std::sort(doomed.begin(), doomed.end(), std::greater<>());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (int i : doomed) removePage(i);
    changed();
}

void TPageList::Clear()
{
    for (const auto& page : m_pages) m_store->remove(page->id);
    m_pages.clear();
    m_selection.clear();
    m_current = -1;
    changed();
}

void TPageList::CropCurrentPage(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    if (m_current < 0) return;
    TPageBitmap bitmap;
    CopyPageBitmap(m_current, bitmap);
    bitmap.Crop(left, top, right, bottom);
    SetPageBitmap(m_current, std::move(bitmap));
}

}  // namespace pagimo::imaging
