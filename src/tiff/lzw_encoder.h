#pragma once
// TIFF LZW (Compression 5): 9- to 12-bit codes packed most significant bit first, the width
// growing one code early as TIFF (and PDF's LZWDecode with EarlyChange 1) read it. Each strip is
// its own code stream, from Clear to EOI.

#include <cstddef>
#include <cstdint>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

// The TLzwCompressor of the TIFF layer. With state == nullptr: starts a strip (creates the
// state, emits Clear) and codes the bytes. With a state and bytes: codes them. With a state
// and bytes == nullptr: emits the last string and EOI, writes everything, frees the state and
// sets the caller's variable to null. Bytes == nullptr with no state does nothing.
// Output goes out in blocks of at most 254 bytes. A short write throws platform::Error (naming
// the file) after freeing the state and setting it to null: the writers' abort flag is not
// within reach of this signature, and a strip with a hole must not pass for a good one.
void LzwCompress(const std::uint8_t* bytes, std::size_t count, platform::Stream& output, void*& state);

// Makes LzwCompress the library-wide LZW encoder (ImageDefaults().LZWCompressor); the program
// calls it at start-up.
void InstallLzwCompressor();

}  // namespace pagimo::tiff
