#include "twain/transfer.h"

#include "twain/page_transfer.h"
#include "twain/trace.h"
#include "twain/transfer_buffer.h"
#include "twain/twain_steps.h"

#include <cmath>

namespace pagimo::twain {

namespace {

using detail::PageTransfer;
using detail::TransferBuffer;

// FIX32 resolutions to whole dots per inch, halves to the even neighbour.
int roundedResolution(TW_FIX32 value)
{
    return static_cast<int>(std::nearbyint(fix32ToDouble(value)));
}

// The stored page's parameters, from what the source said and what was kept of the page.
void completePageParams(imaging::TImageParams& params, const TW_IMAGEINFO& info, std::int32_t width,
                        std::int32_t height, int resolutionX, int resolutionY)
{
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
    params.ColorMap.clear();
    params.ColorMapCount = 0;
}

// Ends the batch in state 5, telling the source first when it still holds transfers.
void endBatch(TwainContext& context)
{
    if (context.State > TwainState::SourceEnabled)
        Twain_AbortAllPendingXfers(context);
    if (context.State > TwainState::SourceEnabled)
        context.State = TwainState::SourceEnabled;
}

// DAT_PENDINGXFERS / MSG_ENDXFER after a page: state 6 when more are pending, else 5.
void endTransfer(TwainContext& context)
{
    if (context.State != TwainState::Transferring)
        return;
    context.PendingXfers = TW_PENDINGXFERS{};
    if (SourceCall(context, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &context.PendingXfers))
        context.State = context.PendingXfers.Count != 0 ? TwainState::TransferReady : TwainState::SourceEnabled;
}

void deliverPage(TwainContext& context, PageTransfer& page)
{
    imaging::TPageBitmap& bitmap = page.page();
    if (bitmap.PixelFormat() == imaging::pf1g && context.Invert1Bit)
        bitmap.InvertBits();
    FixBitmapSize(bitmap, context.ReceivedArea);
    if (context.Ending || !page.complete() || bitmap.IsEmpty())
        return;
    imaging::TImageParams params;
    completePageParams(params, page.info(), bitmap.Width(), bitmap.Height(), roundedResolution(page.info().XResolution),
                       roundedResolution(page.info().YResolution));
    ++context.PagesDelivered;
    if (context.DeliverPage)
        context.DeliverPage(bitmap, params);
}

// Between pages: the application's abort flag or a stop request ends the batch.
bool batchEndRequested(TwainContext& context)
{
    if (context.Progress != nullptr && context.Progress->aborted()) {
        Trace("Twain_XferReadyMulti, ending : Aborting = true!");
        return true;
    }
    if (context.stopRequested()) {
        Trace("Twain_XferReadyMulti, ending : stop requested");
        context.Stopped = true;
        return true;
    }
    return false;
}

}  // namespace

void Twain_XferReadyMulti(TwainContext& context)
{
    Trace("Twain_XferReadyMulti");
    TransferBuffer buffer;
    for (;;) {
        Trace("Twain_XferReadyMulti : getting another image");
        if (batchEndRequested(context)) {
            endBatch(context);
            return;
        }
        PageTransfer page(context, buffer);
        if (!page.imageInfoStep() || context.Ending) {
            Trace("Twain_XferReadyMulti, ending : ABORTED, image info not available!");
            endBatch(context);
            context.Ending = true;
            return;
        }
        if (page.delayImageInfo())
            Trace("Twain_XferReadyMulti : DelayImageInfo = True");
        page.transfer();
        deliverPage(context, page);
        page.page().Clear();
        endTransfer(context);
        if (context.State != TwainState::TransferReady) {
            context.StopLoop = true;
            Twain_AbortAllPendingXfers(context);
            Trace("Twain_XferReadyMulti : end");
            return;
        }
    }
}

void Twain_XferReady(TwainContext& context)
{
    Trace("Twain_XferReady");
    TransferBuffer buffer;
    PageTransfer page(context, buffer);
    if (!page.imageInfoStep()) {
        endBatch(context);
        context.Ending = true;
        return;
    }
    page.transfer();
    FixBitmapSize(page.page(), context.ReceivedArea);
    if (page.complete() && context.PageBitmap != nullptr) {
        *context.PageBitmap = std::move(page.page());
        if (context.PageParams != nullptr) {
            completePageParams(*context.PageParams, page.info(), context.PageBitmap->Width(),
                               context.PageBitmap->Height(), roundedResolution(page.info().XResolution), roundedResolution(page.info().YResolution));
        }
    }
    endTransfer(context);
    Twain_AbortAllPendingXfers(context);
}

}  // namespace pagimo::twain
