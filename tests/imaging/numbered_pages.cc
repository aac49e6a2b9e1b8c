/*
 * Makes test pages that can be recognised again. numberedPage seeds a Mersenne Twister with n, so
 * equal n give equal pixels, padding bytes included. fillNumbered marks each appended page with
 * DpiX 100 + n.
 */
#include "numbered_pages.h"

#include <random>

namespace pagimo::imaging::testing {

TPageBitmap numberedPage(int n)
{
    TPageBitmap page(40 + n, 20 + n, n % 2 == 0 ? pf24RGB : pf1g);
    std::mt19937 random(static_cast<unsigned>(n));
    for (std::size_t i = 0; i < page.ByteSize(); ++i) page.Bits()[i] = static_cast<std::uint8_t>(random());
    return page;
}

void fillNumbered(TPageList& list, int count)
{
    for (int n = 0; n < count; ++n) {
        const int i = list.AppendPage();
        list.PageParams(i).DpiX = 100 + n;
        list.SetPageBitmap(i, numberedPage(n));
    }
}

}  // namespace pagimo::imaging::testing
