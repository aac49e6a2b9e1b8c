// A page file left by a crashed session is outside input: every byte string must give a page
// that holds every byte its size needs, or platform::Error, never a crash or a sanitizer report.

#include "fuzz_input_file.h"
#include "imaging/page_file.h"
#include "platform/error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzInputFile file(data, size, "page_file");
    if (!file.complete()) return 0;
    try {
        (void)pagimo::imaging::ReadPageFileHeader(file.path());
        const pagimo::imaging::TPageBitmap page = pagimo::imaging::ReadPageFile(file.path());
        // Touch the last byte of every piece, so a page shorter than it claims shows under the sanitizers.
        for (const auto piece : pagimo::imaging::PagePieces(page)) {
            volatile std::uint8_t last = piece.back();
            (void)last;
        }
    } catch (const pagimo::platform::Error&) {
        // The answer to a bad file.
    }
    return 0;
}
