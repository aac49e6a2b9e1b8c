#pragma once
// A scan under way: its preparation (the settings given to the scanner) and the acquisition
// run on the window's scan thread while the window stays live. Each page is posted to the
// window's thread as it arrives and goes into the strip at once; progress moves the bar; the
// end of the batch comes back as its outcome, or as the failure that ended the preparation.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "twain/acquire.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pagimo::app {

class TForm1;

// How a scan ended: the failure that stopped its preparation (nothing was acquired), or the
// acquisition's outcome.
struct TScanEnd {
    std::optional<std::string> Failure;
    twain::TAcquireOutcome Outcome;
};

class TLiveScan {
public:
    using Prepare = std::function<void()>;
    using Finished = std::function<void(const TScanEnd& end)>;

    // Queues `prepare` and the acquisition on the form's scan thread; `finished` runs on the
    // window's thread after the last page has gone into the strip. What `prepare` throws ends
    // the scan before the acquisition.
    TLiveScan(TForm1& form, bool english, Prepare prepare, Finished finished);
    ~TLiveScan();
    TLiveScan(const TLiveScan&) = delete;
    TLiveScan& operator=(const TLiveScan&) = delete;

    // Ends the batch after the page under way; the pages already scanned stay.
    void Stop();
    int PagesReceived() const { return m_received; }

private:
    void run();
    void acquire();
    // Says once, in the journal and a message, that the disk no longer takes the pages; true
    // when it said so now.
    bool tellStoreFailure();
    void pageArrived(imaging::TPageBitmap& page, imaging::TImageParams& params,
                     std::shared_ptr<const imaging::TPageBitmap> thumbnail);

    TForm1& m_form;
    const bool m_english;
    Prepare m_prepare;
    Finished m_finished;
    // The strip's; its thumbnails are made on the scan thread. 0 with no window to show them: the
    // store makes one when it is asked for.
    const std::int32_t m_thumbnailSide;
    int m_insertPosition = 0;  // window thread only
    int m_received = 0;        // window thread only
    bool m_storeFailureTold = false;
};

}  // namespace pagimo::app
