/*
 * Implements the page strip's I/O companion. It chooses the list to work on (the attached strip,
 * or its own list without one), maps loop indexes to pages with or without the selection, and
 * signals the end of work. LoadFromFile inserts each page as the reader hands it over and, if
 * reading throws, takes every page it inserted back out.
 */
#include "imaging/page_strip_io.h"

#include "imaging/image_reader.h"

#include <algorithm>

namespace pagimo::imaging {

namespace {

constexpr int kFinishedPercent = 100;

// What a page read from a file tells about itself.
void describe(TImageParams& params, const TLoadedPage& page)
{
    // A pf1g page is described as 1 bit and 1 sample; every other format as 8 bits and 3 samples.
    const bool bilevel = page.Bitmap.PixelFormat() == pf1g;
    params.Width = params.OriginalWidth = page.Bitmap.Width();
    params.Height = params.OriginalHeight = page.Bitmap.Height();
    params.BitsPerSample = bilevel ? 1 : 8;
    params.SamplesPerPixel = bilevel ? 1 : 3;
    params.DpiX = page.DpiX;
    params.DpiY = page.DpiY;
}

}  // namespace

TPageStripIO::TPageStripIO(TPageList* strip) : m_strip(strip) {}

int TPageStripIO::PagesToProcess(bool selectedOnly) const
{
    if (selectedOnly && m_strip != nullptr) return m_strip->SelectedPageCount();
    return (m_strip != nullptr ? *m_strip : m_ownList).PageCount();
}

int TPageStripIO::PageToProcess(bool selectedOnly, int i) const
{
    if (selectedOnly && m_strip != nullptr) return m_strip->SelectedPage(i);
    return i;
}

void TPageStripIO::SignalFinishWork()
{
    if (OnProgress) OnProgress(this, kFinishedPercent);
    if (OnFinishWork) OnFinishWork(this);
}

int TPageStripIO::LoadFromFile(const std::string& fileName, int position)
{
    TPageList& pages = Pages();
    // Position 7 in a list of 5 pages inserts at 5; position -1 inserts at 0.
    const int first = std::clamp(position, 0, pages.PageCount());
    int count = 0;
    try {
        ReadImageFile(fileName, [&](TLoadedPage&& page) {
            const int index = first + count;
            pages.InsertPage(index);
            // Counted right after the insertion, before describe and SetPageBitmap, so the catch
            // also removes a page whose bitmap was never set.
            ++count;
            describe(pages.PageParams(index), page);
            pages.SetPageBitmap(index, std::move(page.Bitmap));
        });
    } catch (...) {
        // Nothing of a file that failed stays in the list.
        while (count > 0) pages.DeletePage(first + --count);
        throw;
    }
    return count;
}

}  // namespace pagimo::imaging
