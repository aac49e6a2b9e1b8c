#pragma once
// The list of a session's pages, in order, as the page store writes it after every change and
// reads it back after a crash: for each page its file in the session folder, its size, pixel
// format and every image parameter, so that neither a save nor the strip decodes a page to
// learn them. The manifest of a crashed session is outside input: every count, length and name
// is checked before use.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "platform/date_time.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::imaging {

// Which kind of run owns the session.
enum class TSessionKind : std::uint8_t { Interactive = 0, Automatic = 1 };

// The document an automatic run saves.
enum class TSessionOutput : std::uint8_t { Pdf = 0, Tiff = 1 };

struct TSessionInfo {
    TSessionKind Kind = TSessionKind::Interactive;
    platform::LocalDateTime Started;
    // Where and how an automatic run saves (its `directory` and output format); unused for
    // an interactive session.
    std::string Directory;
    TSessionOutput Output = TSessionOutput::Pdf;
    bool operator==(const TSessionInfo&) const = default;
};

struct TManifestPage {
    std::string File;  // a plain file name in the session folder
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    TPixelFormat Format = pfNone;
    TImageParams Params;
    std::string Caption;
};

// A page set aside from the document (a blank page): kept with the session, never saved.
struct TManifestBinnedPage {
    std::int32_t StoodAt = 0;  // its index in the document when it was set aside
    TManifestPage Page;
};

struct TManifest {
    TSessionInfo Info;
    std::vector<TManifestPage> Pages;
    std::vector<TManifestBinnedPage> Binned;  // none in a manifest of the first format
};

// The manifest's bytes: a magic, a format version, the content, a checksum over it all.
std::vector<std::uint8_t> EncodeManifest(const TManifest& manifest);

// Throws platform::Error (the message says what is wrong, without a file name: the caller adds
// it) for bytes that are not a manifest, one cut short or damaged (checksum), one written by a
// newer format version, or one whose content is impossible: a count or length beyond the
// bytes there, a page file name that is empty, has a "/" or is "." or "..", a size or pixel
// format a page cannot have, a set-aside page's negative index.
TManifest DecodeManifest(const std::uint8_t* data, std::size_t size);

}  // namespace pagimo::imaging
