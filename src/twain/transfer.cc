/*
 * Fetches the pages a source offers after MSG_XFERREADY, either all pending pages one by one or a
 * single image. Each page goes through a PageTransfer that works on one TransferBuffer shared by
 * the whole batch. The order is image information, then the transfer, then trimming to the
 * received area, then delivery or storage with parameters taken from the source's TW_IMAGEINFO. In
 * the multi-page loop, a page that fails or is cancelled is remembered, and the next pass ends the
 * batch through endBatch. That step aborts the pending transfers and leaves the session in state
 * 5.
 */
#include "twain/transfer.h"

#include "twain/page_transfer.h"
#include "twain/trace.h"
#include "twain/transfer_buffer.h"
#include "twain/twain_steps.h"

#include <cmath>
#include <optional>

namespace pagimo::twain {

namespace {

using detail::PageTransfer;
using detail::TransferBuffer;

// FIX32 resolutions to whole dots per inch, halves to the even neighbour.
int roundedResolution(TW_FIX32 value)
{
    // Under the default rounding mode std::nearbyint rounds halves to even: 150.5 gives 150 and
    // 151.5 gives 152.
    return static_cast<int>(std::nearbyint(fix32ToDouble(value)));
}

// The stored page's parameters, from what the source said and what was kept of the page.
void completePageParams(imaging::TImageParams& params, const TW_IMAGEINFO& info, std::int32_t width,
                        std::int32_t height, int resolutionX, int resolutionY)
{
    // Depths from 1 to 8 are one sample and 24 is three 8-bit samples. Any other depth leaves
    // BitsPerSample and SamplesPerPixel as they came in: defaults for deliverPage's fresh record,
    // the caller's own values for Twain_XferReady.
    const int bitsPerPixel = info.BitsPerPixel;
    if (bitsPerPixel >= 1 && bitsPerPixel <= 8) {
        params.BitsPerSample = bitsPerPixel;
        params.SamplesPerPixel = 1;
    } else if (bitsPerPixel == 24) {
        params.BitsPerSample = 8;
        params.SamplesPerPixel = 3;
    }
    params.DpiX = resolutionX;
    params.DpiY = resolutionY;
    params.Width = width;
    params.OriginalWidth = width;
    params.Height = height;
    params.OriginalHeight = height;
    // The colour map is emptied so that no map from an earlier page stays attached to these
    // parameters.
    params.ColorMap.clear();
    params.ColorMapCount = 0;
}

// Ends the batch in state 5, telling the source first when it still holds transfers.
void endBatch(TwainContext& context)
{
    // Above SourceEnabled the source still holds transfers, so it is told to drop them before the
    // session forgets them.
    if (context.state() > TwainState::SourceEnabled)
        Twain_AbortAllPendingXfers(context);
    context.Session.abandonTransfers();
}

TBatchOutcome endedBy(const TPageOutcome& page)
{
    // Only a cancelled page maps to Cancelled; every other end passed in maps to Failed. The
    // page's condition code is kept in both cases.
    return {page.End == TPageEnd::Cancelled ? TBatchEnd::Cancelled : TBatchEnd::Failed, page.Condition};
}

// The page as it is kept: white as 255, cut to what the source sent.
void finishPage(TwainContext& context, imaging::TPageBitmap& bitmap)
{
    // Only 1-bit pages are inverted, and only when the context says the source keeps white as
    // zero.
    if (bitmap.PixelFormat() == imaging::pf1g && context.Invert1Bit)
        bitmap.InvertBits();
    FixBitmapSize(bitmap, context.ReceivedArea);
}

void deliverPage(TwainContext& context, PageTransfer& page)
{
    imaging::TPageBitmap& bitmap = page.page();
    // An empty bitmap is counted as transferred by the caller but is neither counted as delivered
    // nor handed on.
    if (bitmap.IsEmpty())
        return;
    imaging::TImageParams params;
    completePageParams(params, page.info(), bitmap.Width(), bitmap.Height(), roundedResolution(page.info().XResolution),
                       roundedResolution(page.info().YResolution));
    // The count goes up even when no DeliverPage callback is set.
    ++context.PagesDelivered;
    if (context.DeliverPage)
        context.DeliverPage(bitmap, params);
}

// Between pages: the application's abort flag or a stop request ends the batch.
bool batchEndRequested(TwainContext& context)
{
    // The abort flag is checked before the stop request; either one ends the batch the same way
    // and only the trace differs.
    if (context.Progress != nullptr && context.Progress->aborted()) {
        Trace("Twain_XferReadyMulti, ending : Aborting = true!");
        return true;
    }
    if (context.stopRequested()) {
        Trace("Twain_XferReadyMulti, ending : stop requested");
        return true;
    }
    return false;
}

}  // namespace

TBatchOutcome Twain_XferReadyMulti(TwainContext& context)
{
    Trace("Twain_XferReadyMulti");
    TransferBuffer buffer;
    std::optional<TBatchOutcome> trouble;  // the page that ended the batch; the loop goes round once more
    for (;;) {
        Trace("Twain_XferReadyMulti : getting another image");
        // This check also runs before the first page, so a stop request set before the batch
        // starts ends it with no page. A recorded trouble takes precedence over Stopped.
        if (batchEndRequested(context)) {
            endBatch(context);
            return trouble.value_or(TBatchOutcome{TBatchEnd::Stopped});
        }
        PageTransfer page(context, buffer);
        // imageInfoStep is evaluated before `trouble`, so the source is still asked for image
        // information on the pass after a troubled page before the batch ends.
        if (!page.imageInfoStep() || trouble) {
            Trace("Twain_XferReadyMulti, ending : ABORTED, image info not available!");
            endBatch(context);
            return trouble.value_or(endedBy(page.outcome()));
        }
        if (page.delayImageInfo())
            Trace("Twain_XferReadyMulti : DelayImageInfo = True");
        // The page is trimmed whatever the outcome, so a partial page is cut to what arrived
        // before it is cleared.
        const TPageOutcome outcome = page.transfer();
        finishPage(context, page.page());
        if (outcome.done()) {
            ++context.PagesTransferred;
            deliverPage(context, page);
        } else if (outcome.End != TPageEnd::Skipped) {
            trouble = endedBy(outcome);
        }
        page.page().Clear();
        // Ending the transfer moves the session on. It stays in TransferReady only while the
        // source reports more pending pages.
        context.Session.endTransfer();
        if (context.state() != TwainState::TransferReady) {
            // The source has no more pages, so the batch ends as NoMorePages unless an earlier
            // page recorded trouble.
            Twain_AbortAllPendingXfers(context);
            Trace("Twain_XferReadyMulti : end");
            return trouble.value_or(TBatchOutcome{});
        }
    }
}

TBatchOutcome Twain_XferReady(TwainContext& context)
{
    Trace("Twain_XferReady");
    TransferBuffer buffer;
    PageTransfer page(context, buffer);
    // Without image information no transfer is tried, and the batch ends with the page's outcome.
    if (!page.imageInfoStep()) {
        endBatch(context);
        return endedBy(page.outcome());
    }
    const TPageOutcome outcome = page.transfer();
    // Unlike the multi-page loop, no 1-bit inversion is done here.
    FixBitmapSize(page.page(), context.ReceivedArea);
    if (outcome.done()) {
        ++context.PagesTransferred;
        // The pixels are moved into the caller's bitmap. The parameters are completed only when
        // that bitmap target is set as well.
        if (context.PageBitmap != nullptr) {
            *context.PageBitmap = std::move(page.page());
            if (context.PageParams != nullptr) {
                completePageParams(*context.PageParams, page.info(), context.PageBitmap->Width(),
                                   context.PageBitmap->Height(), roundedResolution(page.info().XResolution),
                                   roundedResolution(page.info().YResolution));
            }
        }
    }
    context.Session.endTransfer();
    // Pending transfers are aborted after every single-image transfer, whatever its outcome.
    Twain_AbortAllPendingXfers(context);
    // A skipped page is reported as a normal end, the same as a whole one.
    if (outcome.done() || outcome.End == TPageEnd::Skipped)
        return TBatchOutcome{};
    return endedBy(outcome);
}

}  // namespace pagimo::twain
