/*
 * Tests WalkTiffChain, which follows the directory chain of a little-endian TIFF to where a page
 * inserted at an index is to be linked. It reports the page count, the position of the link field
 * to rewrite and that field's current value, and it leaves the stream at its end. chainOf builds a
 * header followed by empty 6-byte directories, each a zero entry count and a next link. Malformed
 * files make the walk return no value.
 */
#include "tiff/tiff_chain.h"

#include "platform/stream.h"
#include "tiff/ifd_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagimo::tiff {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A TIFF of `pages` empty directories of 6 bytes each, chained in order after the header.
Bytes chainOf(int pages) {
    // Header: "II", 42, and a first-directory offset of 0, which stays 0 only when there are no
    // pages.
    Bytes b{'I', 'I', 42, 0, 0, 0, 0, 0};
    if (pages > 0) PutU32(&b[4], 8);
    for (int i = 0; i < pages; ++i) {
        const std::size_t at = b.size();
        b.resize(at + 6, 0);
        // The last directory's link stays 0, ending the chain. Every other link points 6 bytes on.
        if (i + 1 < pages) PutU32(&b[at + 2], static_cast<std::uint32_t>(at + 6));
    }
    return b;
}

struct InsertCase {
    int pages;
    std::int32_t index;
    std::int64_t linkPosition;
    std::uint32_t linkValue;
};

class ChainWalkTest : public ::testing::TestWithParam<InsertCase> {};

// An index at or past the page count, or a negative one, appends: the link is the last directory's
// (22, value 0), or the header's at 4 when there are no pages.
TEST_P(ChainWalkTest, FindsTheLinkToRewrite) {
    const InsertCase c = GetParam();
    platform::MemoryStream stream(chainOf(c.pages));
    const auto point = WalkTiffChain(stream, c.index);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->PageCount, c.pages);
    EXPECT_EQ(point->LinkPosition, c.linkPosition);
    EXPECT_EQ(point->LinkValue, c.linkValue);
    EXPECT_EQ(stream.position(), stream.size()) << "the new page goes at the end";
}

// Directories of three pages at 8, 14 and 20; their links at 10, 16 and 22.
INSTANTIATE_TEST_SUITE_P(Indexes, ChainWalkTest,
                         ::testing::Values(InsertCase{3, 0, 4, 8}, InsertCase{3, 1, 10, 14},
                                           InsertCase{3, 2, 16, 20}, InsertCase{3, 3, 22, 0},
                                           InsertCase{3, 7, 22, 0}, InsertCase{3, -1, 22, 0},
                                           InsertCase{0, 0, 4, 0}, InsertCase{0, 5, 4, 0},
                                           InsertCase{1, 1, 10, 0}));

// Each corrupted case starts from a valid 3-page chain. Offset 14 is the second directory's entry
// count, and 500 entries of 12 bytes run past the end. Offsets 10 and 22 are links that point back
// to 8, making a cycle.
TEST(ChainWalkRefusalTest, MalformedDataAreRefused) {
    const auto corrupt = [](auto change) {
        Bytes b = chainOf(3);
        change(b);
        return b;
    };
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", Bytes{}},
        {"big-endian", Bytes{'M', 'M', 0, 42, 0, 0, 0, 8}},
        {"not a TIFF", Bytes{'I', 'I', 43, 0, 0, 0, 0, 0}},
        {"short header", Bytes{'I', 'I', 42}},
        {"first offset past the end", corrupt([](Bytes& b) { PutU32(&b[4], 1000); })},
        {"offset into the header", corrupt([](Bytes& b) { PutU32(&b[4], 2); })},
        {"entry count overruns", corrupt([](Bytes& b) { PutU16(&b[14], 500); })},
        {"loop back to the first", corrupt([](Bytes& b) { PutU32(&b[22], 8); })},
        {"link to itself", corrupt([](Bytes& b) { PutU32(&b[10], 8); })},
        {"link field cut off", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& [name, bytes] : cases) {
        platform::MemoryStream stream(bytes);
        // Index 1 is walked each time, so the refusal must come from the data, not from the index.
        EXPECT_FALSE(WalkTiffChain(stream, 1).has_value()) << name;
    }
}

}  // namespace
}  // namespace pagimo::tiff
