#pragma once
// The I/O companion of the page strip: what the savers, the acquisition and file loading share
// (the page source, the abort flag, the events). The saves and the acquisition are functions
// of their own layers that take the companion.

#include "imaging/page_bitmap.h"
#include "imaging/page_list.h"
#include "imaging/progress.h"

#include <functional>
#include <string>

namespace pagimo::imaging {

class TPageStripIO {
public:
    // Works on `strip` when given, otherwise on a list of its own.
    explicit TPageStripIO(TPageList* strip = nullptr);

    TPageList* AttachedStrip() const { return m_strip; }
    TPageList& Pages() { return m_strip != nullptr ? *m_strip : m_ownList; }

    // With selectedOnly and an attached strip: the strip's selection; else every page.
    int PagesToProcess(bool selectedOnly) const;
    int PageToProcess(bool selectedOnly, int i) const;

    bool Aborting = false;
    TBilevelMethod BilevelConversionMethod = kDefaultBilevelMethod;
    bool NativePixelFormat = false;
    bool AutoAdjustDPI = false;
    bool FilteredAdjustDPI = false;

    TProgressEvent OnProgress;
    TNotifyEvent OnFinishWork;
    std::function<void(void* sender, TPageBitmap& bitmap, int resolutionX, int resolutionY, bool& handled)> OnAcquireBitmap;
    std::function<void(void* sender, int index)> OnAfterAcquireBitmap;

    // OnProgress(100) then OnFinishWork, each when assigned.
    void SignalFinishWork();

    // Reads every page of an image file and inserts them at `position` (clamped to the list),
    // in file order; the answer is the number of pages inserted. A file that cannot be read
    // raises platform::Error naming the file and the reason, and nothing is inserted.
    int LoadFromFile(const std::string& fileName, int position);

private:
    TPageList* m_strip;
    TPageList m_ownList;
};

}  // namespace pagimo::imaging
