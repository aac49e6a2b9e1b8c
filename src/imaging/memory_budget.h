#pragma once
// How much memory decoded pages may take. The page store keeps recently used pages in memory up
// to this many bytes; a single page that would need more is refused before anything is
// allocated for it, so a small file declaring a huge page cannot take the machine's memory.

#include <cstddef>
#include <cstdint>

namespace pagimo::imaging {

// A Letter page at 1200 dpi in colour (about 400 MB) still fits, twice over.
inline constexpr std::int64_t kDecodedPagesBudget = std::int64_t{1} << 30;

}  // namespace pagimo::imaging

// Pages coded ahead of a save, kept with their pages: about two hundred colour pages, thousands
// of black-and-white ones. Pages beyond it are coded when the save comes.
inline constexpr std::size_t kReadyStreamsBudget = std::size_t{192} << 20;
