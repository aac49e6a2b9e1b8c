// Image files are outside input: every byte string must end in pages or in platform::Error,
// never in a crash, a hang or a sanitizer report.

#include "imaging/image_reader.h"
#include "platform/error.h"
#include "platform/stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pagimo::platform::MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    try {
        pagimo::imaging::ReadImageStream(stream, "fuzz input", [](pagimo::imaging::TLoadedPage&& page) {
            // Touch the last row, so a page shorter than it claims shows up under the sanitizers.
            if (!page.Bitmap.IsEmpty()) {
                volatile std::uint8_t last = page.Bitmap.Scanline(page.Bitmap.Height() - 1)[page.Bitmap.RowLength() - 1];
                (void)last;
            }
        });
    } catch (const pagimo::platform::Error&) {
        // The answer to a bad file.
    }
    return 0;
}
