#pragma once
// The pages of a list as they stand, and whether a list holds them in a given order, pixel for
// pixel: for the commands that move pages and put them back.

#include "imaging/page_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagimo::testing {

inline std::vector<imaging::TPageBitmap> pageBitmaps(const imaging::TPageList& pages) {
    std::vector<imaging::TPageBitmap> all;
    for (int i = 0; i < pages.PageCount(); ++i) all.push_back(*pages.PageBitmap(i));
    return all;
}

// Page i of `pages` is originals[order[i]], for every i.
inline ::testing::AssertionResult holdsInOrder(const imaging::TPageList& pages,
                                               const std::vector<imaging::TPageBitmap>& originals,
                                               const std::vector<int>& order) {
    if (pages.PageCount() != static_cast<int>(order.size()))
        return ::testing::AssertionFailure() << pages.PageCount() << " pages, not " << order.size();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (!pages.PageBitmap(static_cast<int>(i))->SameContent(originals.at(static_cast<std::size_t>(order[i]))))
            return ::testing::AssertionFailure() << "page " << i << " is not the former page " << order[i];
    return ::testing::AssertionSuccess();
}

}  // namespace pagimo::testing
