#include "imaging/rgb_swap.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pagimo::imaging {

namespace {

void swapScalar(const std::uint8_t* __restrict source, std::uint8_t* __restrict target, std::uint32_t columns)
{
    for (std::uint32_t x = 0; x < columns; ++x) {
        target[3 * x] = source[3 * x + 2];
        target[3 * x + 1] = source[3 * x + 1];
        target[3 * x + 2] = source[3 * x];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Five pixels at a time with one byte shuffle.
__attribute__((target("ssse3"))) void swapSsse3(const std::uint8_t* __restrict source, std::uint8_t* __restrict target,
                                                std::uint32_t columns)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    constexpr std::uint32_t kPixels = 5;  // 15 of the 16 bytes a load brings
    std::uint32_t x = 0;
    // Each step reads and writes 16 bytes, the last of which the next step rewrites; the loop
    // stops where that byte would lie beyond the row.
    for (; 3 * std::uint64_t{x} + 16 <= 3 * std::uint64_t{columns}; x += kPixels) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 3 * x), _mm_shuffle_epi8(in, order));
    }
    swapScalar(source + 3 * x, target + 3 * x, columns - x);
}
#endif

}  // namespace

void SwapRedAndBlue(const std::uint8_t* source, std::uint8_t* target, std::uint32_t columns)
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        swapSsse3(source, target, columns);
        return;
    }
#endif
    swapScalar(source, target, columns);
}

}  // namespace pagimo::imaging
