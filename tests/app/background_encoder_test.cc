// Pages coded ahead of a save: the document is the same byte for byte whether the save finds
// them ready or codes them itself, and a page that changed since, or settings that changed, or
// a coding that failed, never brings old bytes into it.

#include "app/background_encoder.h"

#include "imaging/page_list.h"
#include "imaging/page_store.h"
#include "imaging/page_strip_io.h"
#include "pdf/pdf_save.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/guid.h"
#include "support/pattern_page.h"
#include "support/temp_dir.h"
#include "tiff/tiff_save.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace pagimo::app {
namespace {

using imaging::TPageBitmap;
using imaging::TPageList;
using imaging::TPageStripIO;

constexpr int kPages = 5;

// Colour pages, and every third one black and white.
void fillPages(TPageList& pages) {
    for (int i = 0; i < kPages; ++i) {
        TPageBitmap page = testing::patternPage(120 + 10 * i, 90, static_cast<std::uint8_t>(40 * i));
        if (i % 3 == 0) page.ConvertTo(imaging::pf1g);
        pages.SetPageBitmap(pages.AppendPage(), std::move(page));
    }
}

// The save command's steps: every page's output parameters, then the document.
std::string save(TPageStripIO& io, TSaveFormat format, const std::string& file) {
    platform::ScopedFixedGuid id({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
    platform::ScopedFixedDateTime now({2026, 1, 2, 3, 4, 5, 6});
    compress(io.Pages(), format);
    if (format == TSaveFormat::Tiff)
        tiff::SavePagesToTiffFile(io, file, false);
    else
        pdf::SavePagesToPdfFile(io, file, false);
    return testing::readFile(file);
}

// The same pages saved from a list of their own that nothing was coded ahead for.
std::string plainSave(TSaveFormat format, const std::string& file, const std::function<void(TPageList&)>& edit = {}) {
    TPageStripIO io;
    fillPages(io.Pages());
    if (edit) edit(io.Pages());
    return save(io, format, file);
}

void turnPage(TPageList& pages, int i) {
    TPageBitmap page = *pages.PageBitmap(i);
    page.Rotate90CounterClockwise();
    pages.SetPageBitmap(i, std::move(page));
}

// A coder that codes another page than the one it is given, under the same parameters: a save
// that takes its streams shows it.
std::shared_ptr<const imaging::TReadyStream> codeAnotherPage(const TPageBitmap& page, const imaging::TImageParams& params,
                                                             imaging::TBilevelMethod method, TSaveFormat format) {
    TPageBitmap other = page;
    other.InvertBits();
    return TBackgroundEncoder::CodeForSave(other, params, method, format);
}

class BackgroundEncoderTest : public ::testing::TestWithParam<TSaveFormat> {
protected:
    BackgroundEncoderTest() { fillPages(m_io.Pages()); }
    std::string file(const std::string& name) const {
        return m_dir.file(name + (GetParam() == TSaveFormat::Tiff ? ".tif" : ".pdf"));
    }
    void codeAhead(TBackgroundEncoder& encoder, TSaveFormat format) {
        encoder.request(m_io.Pages(), format, m_io.BilevelConversionMethod);
        encoder.drain();
    }
    int readyPages() {
        int ready = 0;
        for (int i = 0; i < m_io.Pages().PageCount(); ++i) ready += m_io.Pages().ReadyStream(i) != nullptr ? 1 : 0;
        return ready;
    }

    testing::TempDir m_dir;
    TPageStripIO m_io;
};

TEST_P(BackgroundEncoderTest, ReadyPagesGiveTheBytesOfASaveThatCodesThem) {
    TBackgroundEncoder encoder(2);
    codeAhead(encoder, GetParam());
    EXPECT_EQ(readyPages(), kPages);
    EXPECT_GT(m_io.Pages().Store().readyBytes(), 0u);
    EXPECT_EQ(save(m_io, GetParam(), file("ready")), plainSave(GetParam(), file("plain")));
}

TEST_P(BackgroundEncoderTest, TheSaveTakesTheReadyPages) {
    TBackgroundEncoder encoder(2, codeAnotherPage);
    codeAhead(encoder, GetParam());
    EXPECT_NE(save(m_io, GetParam(), file("marked")), plainSave(GetParam(), file("plain")));
}

TEST_P(BackgroundEncoderTest, APageChangedAfterItsCodingIsCodedByTheSave) {
    TBackgroundEncoder encoder(2, codeAnotherPage);
    codeAhead(encoder, GetParam());
    for (int i = 0; i < kPages; ++i) turnPage(m_io.Pages(), i);
    EXPECT_EQ(readyPages(), 0);
    const auto turnAll = [](TPageList& pages) {
        for (int i = 0; i < kPages; ++i) turnPage(pages, i);
    };
    EXPECT_EQ(save(m_io, GetParam(), file("edited")), plainSave(GetParam(), file("plain"), turnAll));
}

TEST_P(BackgroundEncoderTest, PagesCodedForOtherSettingsAreCodedByTheSave) {
    TBackgroundEncoder encoder(2, codeAnotherPage);
    const TSaveFormat other = GetParam() == TSaveFormat::Tiff ? TSaveFormat::Pdf : TSaveFormat::Tiff;
    codeAhead(encoder, other);
    EXPECT_EQ(readyPages(), kPages);
    EXPECT_EQ(save(m_io, GetParam(), file("format")), plainSave(GetParam(), file("plain-format")));

    // Ready for this format, then the JPEG quality of every page changes.
    codeAhead(encoder, GetParam());
    const auto lowerQuality = [](TPageList& pages) {
        for (int i = 0; i < kPages; ++i) {
            pages.PageParams(i).TiffJpegQuality = 30;
            pages.PageParams(i).JpegQuality = 30;
        }
    };
    lowerQuality(m_io.Pages());
    EXPECT_EQ(save(m_io, GetParam(), file("quality")), plainSave(GetParam(), file("plain-quality"), lowerQuality));
}

TEST_P(BackgroundEncoderTest, APageWhoseCodingFailedIsCodedByTheSave) {
    std::atomic<int> calls{0};
    TBackgroundEncoder encoder(1, [&calls](const TPageBitmap& page, const imaging::TImageParams& params,
                                           imaging::TBilevelMethod method, TSaveFormat format) {
        if (calls++ == 1) throw platform::Error("the coder ran out of memory");
        return TBackgroundEncoder::CodeForSave(page, params, method, format);
    });
    codeAhead(encoder, GetParam());
    EXPECT_EQ(encoder.failures(), 1u);
    EXPECT_EQ(readyPages(), kPages - 1);
    EXPECT_EQ(save(m_io, GetParam(), file("failed")), plainSave(GetParam(), file("plain")));
}

TEST_P(BackgroundEncoderTest, PagesBeyondTheBudgetAreCodedByTheSave) {
    m_io.Pages().Store().setReadyBudget(1);
    TBackgroundEncoder encoder(2);
    codeAhead(encoder, GetParam());
    EXPECT_EQ(readyPages(), 0);
    EXPECT_EQ(m_io.Pages().Store().readyBytes(), 0u);
    EXPECT_EQ(save(m_io, GetParam(), file("budget")), plainSave(GetParam(), file("plain")));
}

// Pages deleted or replaced while they are being coded leave nothing behind.
TEST_P(BackgroundEncoderTest, PagesThatGoWhileTheyAreCodedAreDropped) {
    TBackgroundEncoder encoder(2);
    for (int round = 0; round < 3; ++round) {
        encoder.request(m_io.Pages(), GetParam(), m_io.BilevelConversionMethod);
        m_io.Pages().DeletePage(0);
        turnPage(m_io.Pages(), 0);
        fillPages(m_io.Pages());
    }
    encoder.settle();
    m_io.Pages().Clear();
    EXPECT_EQ(m_io.Pages().Store().readyBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, BackgroundEncoderTest, ::testing::Values(TSaveFormat::Tiff, TSaveFormat::Pdf),
                         [](const ::testing::TestParamInfo<TSaveFormat>& info) {
                             return info.param == TSaveFormat::Tiff ? std::string("Tiff") : std::string("Pdf");
                         });

}  // namespace
}  // namespace pagimo::app
