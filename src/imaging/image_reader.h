#pragma once
// Reading image files into pages: multi-page TIFF (libtiff), PNG, JPEG, BMP and the PNM family.
// 1-bit images become pf1g (1 = white), everything else pf24RGB; each page carries the file's
// resolution, or 300 dpi when the file has none.

#include "imaging/page_bitmap.h"

#include <functional>
#include <string>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::imaging {

struct TLoadedPage {
    TPageBitmap Bitmap;
    int DpiX = 300;
    int DpiY = 300;
};

// Hands every page of the file to onPage, in order, one at a time (a long multi-page TIFF never
// sits in memory whole). Throws platform::Error naming the file and the reason; pages handed
// over before the failure are the caller's to drop.
void ReadImageFile(const std::string& fileName, const std::function<void(TLoadedPage&& page)>& onPage);

// The same for bytes that are already open (a memory stream, a fuzzer's input); `name` is
// what the messages call them. The format is told by the content, never by a name.
void ReadImageStream(platform::Stream& stream, const std::string& name,
                     const std::function<void(TLoadedPage&& page)>& onPage);

}  // namespace pagimo::imaging
