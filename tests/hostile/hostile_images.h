#pragma once
// Small image files that ask a reader for far more than they hold, or hold damaged data: what a
// hostile or broken file does to memory and to the pages. Made by hand, byte by byte, so each
// one is exactly the fault it names.

#include <string>
#include <vector>

namespace pagimo::hostile {

struct HostileImage {
    std::string name;    // a file name, with the extension of its format
    std::string bytes;
    std::string reason;  // a part of the message a reader must refuse it with
};

// Ten G4 pages of 100000 x 100000 white pixels that share one strip of 12.5 KB: data a fax
// decoder takes as whole, for 1.25 GB of pixels a page.
std::string FaxBombTiff();
// 601 samples a pixel of a 4000 x 4000 page compressed with zstd, in under 300 bytes: a page
// we could hold, whose strip libtiff would decode into a buffer of 9.6 GB.
std::string ManySamplesTiff();
// A JPEG of a few hundred bytes whose frame header declares 26000 x 27000 pixels.
std::string HugeJpeg();
// A JPEG whose scan data are cut in the middle, yet end with an end-of-image marker.
std::string CutScanJpeg();
// An uncompressed grey page whose StripByteCounts is too small for its rows: libtiff would
// take the bytes after the strip (the directory) as the rest of the page.
std::string ShortStripTiff();

// Every file above, with the reason it must be refused for.
std::vector<HostileImage> HostileImages();

}  // namespace pagimo::hostile
