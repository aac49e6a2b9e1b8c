/*
 * Finds scanned pages taller than letter size whose lower band is almost one colour, and crops
 * them to letter height. PaperScale derives the resolution in hundreds of dpi by treating the page
 * as legal size. BottomBand copies the area between 11 and 14 inches. DominantColourShare gives
 * the percent of that band taken by its most common colour, counting bits for 1-bit images and
 * using a hash table for 24-bit ones. AnalysePaperSizes applies this to every page from last to
 * first and journals each step.
 */
#include "app/paper_size_analysis.h"

#include "app/image_view.h"
#include "app/scan_journal.h"
#include "imaging/page_list.h"

#include <array>
#include <bit>
#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagimo::app {

using namespace imaging;

namespace {

// Sizes in pixels at 100 dots per inch.
constexpr std::int64_t kLegalRows = 1400;   // 14 inches
constexpr std::int64_t kLetterRows = 1100;  // 11 inches
constexpr std::int64_t kBandColumns = 850;  // 8.5 inches
constexpr std::int64_t kBandRows = 300;     // 3 inches
constexpr std::int64_t kTenths = 10;
constexpr std::int64_t kHundreds = 100;
constexpr std::uint8_t kWhiteBytes = 0xFF;
constexpr int kShareDigits = 15;

// numerator / denominator rounded to the nearest integer, exact halves to the even neighbour;
// denominator > 0.
std::int64_t roundRatioHalfEven(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = numerator / denominator;
    std::int64_t remainder = numerator % denominator;
    // C++ division truncates toward zero, so a negative remainder is shifted into [0,
    // denominator). For example, -7/2 first gives -3 remainder -1, which becomes -4 remainder 1.
    if (remainder < 0) {  // floor division
        remainder += denominator;
        --quotient;
    }
    const std::int64_t twice = 2 * remainder;
    // For 25/10 the quotient is 2 and twice the remainder equals 10; because 2 is even the result
    // stays 2, while 35/10 rounds up to 4.
    if (twice > denominator || (twice == denominator && quotient % 2 != 0)) ++quotient;
    return quotient;
}

// Counts of exact 24-bit colours: open addressing over a power-of-two table, keys stored as
// colour + 1 so that 0 marks a free slot.
class TColourCounter {
public:
    static constexpr int kInitialBits = 18;  // 262144 slots

    TColourCounter() { resize(kInitialBits); }

    void add(std::uint32_t colour, std::uint64_t count) {
        // The largest 24-bit colour plus one still fits in 32 bits, and black (0) becomes key 1.
        const std::uint32_t key = colour + 1;
        std::size_t slot = find(key);
        if (m_keys[slot] == 0) {
            // The table doubles before it would pass half full, so find always meets a free slot.
            // The slot is looked up again because doubling rehashes every key.
            if (2 * (m_used + 1) > m_keys.size()) {
                grow();
                slot = find(key);
            }
            m_keys[slot] = key;
            ++m_used;
        }
        m_counts[slot] += count;
    }

    std::uint64_t largest() const {
        std::uint64_t best = 0;
        // Free slots hold count 0, so scanning every slot is enough. An empty counter yields 0.
        for (const std::uint64_t count : m_counts) best = count > best ? count : best;
        return best;
    }

private:
    void resize(int bits) {
        m_bits = bits;
        m_keys.assign(std::size_t{1} << bits, 0);
        m_counts.assign(std::size_t{1} << bits, 0);
    }

    std::size_t find(std::uint32_t key) const {
        const std::size_t mask = m_keys.size() - 1;
        // Multiplicative hashing: the top m_bits bits of the 64-bit product choose the slot, so
        // the index always falls inside the table.
        std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - m_bits));
        while (m_keys[slot] != 0 && m_keys[slot] != key) slot = (slot + 1) & mask;
        return slot;
    }

    void grow() {
        std::vector<std::uint32_t> keys = std::move(m_keys);
        std::vector<std::uint64_t> counts = std::move(m_counts);
        resize(m_bits + 1);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == 0) continue;
            const std::size_t slot = find(keys[i]);
            m_keys[slot] = keys[i];
            m_counts[slot] = counts[i];
        }
    }

    int m_bits = 0;
    std::vector<std::uint32_t> m_keys;
    std::vector<std::uint64_t> m_counts;
    std::size_t m_used = 0;
};

std::uint64_t mostFrequentColourCount(const TPageBitmap& image) {
    TColourCounter counter;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const std::uint8_t* pixel = image.Scanline(y);
        // Runs of one colour are counted once: bands are mostly uniform.
        std::uint32_t run = 0;
        std::uint64_t runLength = 0;
        for (std::int32_t x = 0; x < image.Width(); ++x, pixel += 3) {
            const std::uint32_t colour = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
            // The runLength test handles the first pixel of a row, since run starts at 0, which is
            // also a real colour (black).
            if (runLength != 0 && colour == run) {
                ++runLength;
                continue;
            }
            if (runLength != 0) counter.add(run, runLength);
            run = colour;
            runLength = 1;
        }
        if (runLength != 0) counter.add(run, runLength);
    }
    return counter.largest();
}

std::uint64_t whitePixelCount(const TPageBitmap& image) {
    const std::int32_t fullBytes = image.Width() / 8;
    const int restBits = image.Width() % 8;
    // Pixels are packed from the high bit down. For a width of 13, one full byte is counted and
    // the next is masked with 0xF8 to its top 5 bits, so padding bits are ignored.
    const auto restMask = static_cast<std::uint8_t>(0xFF << (8 - restBits));
    std::uint64_t white = 0;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const std::uint8_t* row = image.Scanline(y);
        for (std::int32_t i = 0; i < fullBytes; ++i) white += static_cast<unsigned>(std::popcount(row[i]));
        if (restBits != 0) {
            const auto rest = static_cast<std::uint8_t>(row[fullBytes] & restMask);
            white += static_cast<unsigned>(std::popcount(rest));
        }
    }
    return white;
}

}  // namespace

std::int32_t PaperScale(std::int32_t heightPixels) {
    // The first rounding gives tenths of the scale, the second rounds them to whole hundreds of
    // dpi. A height of 4200 gives 30 tenths, then scale 3; a height of 2100 gives 15 tenths, and
    // 1.5 rounds to the even 2.
    const std::int64_t tenths = roundRatioHalfEven(std::int64_t{heightPixels} * kTenths, kLegalRows);
    return static_cast<std::int32_t>(roundRatioHalfEven(tenths * kTenths, kHundreds));
}

TPageBitmap BottomBand(const TPageBitmap& page, std::int32_t scale) {
    // At scale 3 the band is 2550 by 900 pixels, starting at row 3300, which spans 11 to 14
    // inches.
    const auto columns = static_cast<std::int32_t>(scale * kBandColumns);
    const auto rows = static_cast<std::int32_t>(scale * kBandRows);
    const auto top = static_cast<std::int32_t>(scale * kLetterRows);
    // Pages in any format other than 1-bit get a 24-bit band, so DominantColourShare can measure
    // it.
    TPageBitmap band(columns, rows, page.PixelFormat() == pf1g ? pf1g : pf24RGB);
    if (band.IsEmpty()) return band;
    band.Fill(kWhiteBytes);  // where the page does not reach
    page.CopyRectangle(band, 0, top, 0, 0, columns, rows);
    return band;
}

long double DominantColourShare(const TPageBitmap& image) {
    const std::uint64_t pixels =
        image.IsEmpty() ? 0 : static_cast<std::uint64_t>(image.Width()) * static_cast<std::uint64_t>(image.Height());
    // -1 marks an empty image and cannot be confused with a real share between 0 and 100.
    if (pixels == 0) return -1;
    std::uint64_t most = 0;
    if (image.PixelFormat() == pf1g) {
        const std::uint64_t white = whitePixelCount(image);
        // A 1-bit image has only two colours, so the larger of the set and clear counts is the
        // dominant one.
        most = white > pixels - white ? white : pixels - white;
    } else if (image.PixelFormat() == pf24RGB) {
        most = mostFrequentColourCount(image);
    } else {
        throw std::invalid_argument("The dominant colour is measured on 1-bit or 24-bit images only");
    }
    return 100.0L * static_cast<long double>(most) / static_cast<long double>(pixels);
}

std::string FormatShare(long double share) {
    if (share == 0) return "0";
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), share,
                                      std::chars_format::general, kShareDigits);
    return std::string(buffer.data(), result.ptr);
}

void AnalysePaperSizes(TPageList& pages, TImageView& band, TMemo& journal, bool english,
                       std::int32_t bandViewHeight) {
    for (int i = pages.PageCount() - 1; i >= 0; --i) {
        pages.SelectPage(i);
        journal.Add(JournalText(TJournalLine::PaperSizePage, english) + std::to_string(i));
        const std::shared_ptr<const TPageBitmap> page = pages.PageBitmap(i);
        const std::int32_t height = page->Height();
        const std::int32_t scale = PaperScale(height);
        const std::int64_t letterRows = scale * kLetterRows;
        // At scale 3, pages of 3300 rows or fewer are already letter size or shorter and are
        // skipped.
        if (letterRows >= height) continue;

        band.ShowImage(BottomBand(*page, scale));
        band.FitToHeight(bandViewHeight);
        // The share is read back from the view's image after FitToHeight, not from the band bitmap
        // built above.
        const long double share = DominantColourShare(band.Image());
        journal.Add(JournalText(TJournalLine::WhitePercent, english) + FormatShare(share) + "%");
        if (share > static_cast<long double>(kUniformShare)) {
            journal.Add(JournalText(TJournalLine::LetterAdjust, english));
            // The crop keeps the full width and the top letterRows rows. It relies on
            // SelectPage(i) above to make page i the current page.
            pages.CropCurrentPage(0, 0, page->Width(), static_cast<std::int32_t>(letterRows));
        } else {
            journal.Add(JournalText(TJournalLine::LegalKept, english));
        }
    }
}

}  // namespace pagimo::app
