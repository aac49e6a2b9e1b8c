/*
 * Exercises saving a page list to a TIFF file or stream, and the page-by-page TTiffFileWriter. It
 * covers page and selection order, progress and finish events, and the abort flag. It also covers
 * what a failed save leaves behind: the target's old content and no other file in the folder.
 * FileSizeLimit simulates a full disk with RLIMIT_FSIZE. The writer tests require the same bytes
 * as a list save, including when several coder threads share the work.
 */
#include "tiff/tiff_save.h"

#include "platform/error.h"
#include "platform/stream.h"
#include "support/temp_dir.h"
#include "tiff/tiff_test_pages.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace pagimo::tiff {
namespace {

using namespace imaging;

// A page list of black-and-white G4 pages of widths 10, 11, 12, ... (to tell them apart).
void addPages(TPageList& pages, int count) {
    for (int i = 0; i < count; ++i) {
        // Each page gets its own seed (i + 1) and width (10 + i), so both its content and its size
        // tell it apart.
        const int k = pages.AppendPage();
        pages.SetPageBitmap(k, test_pages::TextPage(10 + i, 20, static_cast<std::uint32_t>(i + 1)));
        pages.PageParams(k) = test_pages::BlackAndWhiteParams();
    }
}

std::vector<std::uint32_t> widthsIn(const std::string& path) {
    const auto file = test_pages::ReadWithLibTiff(path);
    // Any libtiff message fails the test that called this.
    EXPECT_EQ(file.Messages, "");
    std::vector<std::uint32_t> widths;
    for (const auto& page : file.Pages) widths.push_back(page.Width);
    return widths;
}

struct Events {
    std::vector<int> progress;
    int finished = 0;
    void attach(TPageStripIO& io) {
        io.OnProgress = [this](void*, int percent) { progress.push_back(percent); };
        io.OnFinishWork = [this](void*) { ++finished; };
    }
};

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The message of the error a failing save raises; empty when it raised none.
std::string failedSaveMessage(TPageStripIO& io, const std::string& target) {
    try {
        // The false argument saves all pages, not the selection. Only platform::Error is caught;
        // any other exception fails the test.
        SavePagesToTiffFile(io, target, false);
    } catch (const platform::Error& e) {
        return e.what();
    }
    return {};
}

TEST(TiffSaveTest, ThreePagesChainInOrderWithProgress) {
    TPageStripIO io;
    addPages(io.Pages(), 3);
    Events events;
    events.attach(io);
    pagimo::testing::TempDir dir;
    SavePagesToTiffFile(io, dir.file("out.tif"), false);
    // Before each page the percent is 100 · i / 3 rounded down (0, 33, 66), and 100 follows once
    // the save is done.
    EXPECT_EQ(events.progress, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_EQ(events.finished, 1);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(widthsIn(dir.file("out.tif")), (std::vector<std::uint32_t>{10, 11, 12}));
    // The save writes each page's position back into its parameters, so the third page ends up
    // with insert index 2.
    EXPECT_EQ(io.Pages().PageParams(2).TiffInsertIndex, 2);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"out.tif"});
}

TEST(TiffSaveTest, SinglePageAndEmptyList) {
    pagimo::testing::TempDir dir;
    {
        TPageStripIO io;
        addPages(io.Pages(), 1);
        Events events;
        events.attach(io);
        SavePagesToTiffFile(io, dir.file("one.tif"), false);
        EXPECT_EQ(events.progress, (std::vector<int>{0, 100}));
        EXPECT_EQ(widthsIn(dir.file("one.tif")).size(), 1u);
    }
    TPageStripIO io;
    Events events;
    events.attach(io);
    pagimo::testing::writeFile(dir.file("empty.tif"), "old content");
    // An empty list still replaces the old file with an empty one, and it reports only the final
    // 100.
    SavePagesToTiffFile(io, dir.file("empty.tif"), false);
    EXPECT_EQ(events.progress, std::vector<int>{100});
    EXPECT_EQ(events.finished, 1);
    EXPECT_EQ(pagimo::testing::readFile(dir.file("empty.tif")), "");
}

TEST(TiffSaveTest, SelectedPagesInSelectionOrder) {
    TPageList strip;
    addPages(strip, 4);
    // Page 3 is selected first and page 1 second. The output widths 13 then 11 show that selection
    // order, not index order, decides.
    strip.SelectPage(3);
    strip.AddToSelection(1);
    TPageStripIO io(&strip);
    pagimo::testing::TempDir dir;
    SavePagesToTiffFile(io, dir.file("sel.tif"), true);
    EXPECT_EQ(widthsIn(dir.file("sel.tif")), (std::vector<std::uint32_t>{13, 11}));
}

TEST(TiffSaveTest, ShortWriteOnAStreamStopsBeforeTheNextPage) {
    TPageStripIO io;
    addPages(io.Pages(), 3);
    Events events;
    events.attach(io);
    platform::MemoryStream inner;
    // A 300-byte limit lets the first page fit while the second does not.
    platform::LimitedStream out(inner, 300);  // the first page fits, the second does not
    SavePagesToTiffStream(io, out, false);
    EXPECT_TRUE(io.Aborting);
    // Progress jumps from 33 straight to 100: the third page is never started. The stream save
    // returns normally, so only io.Aborting reports the failure, and the finish event still comes
    // once.
    EXPECT_EQ(events.progress, (std::vector<int>{0, 33, 100}));
    EXPECT_EQ(events.finished, 1);
}

TEST(TiffSaveTest, HandlerAbortKeepsTheOldFileAndRaises) {
    TPageStripIO io;
    addPages(io.Pages(), 3);
    // Raising the flag at 0 percent stops the save before the first page is written.
    io.OnProgress = [&io](void*, int percent) {
        if (percent == 0) io.Aborting = true;
    };
    int finished = 0;
    io.OnFinishWork = [&finished](void*) { ++finished; };
    pagimo::testing::TempDir dir;
    pagimo::testing::writeFile(dir.file("keep.tif"), "precious");
    const std::string message = failedSaveMessage(io, dir.file("keep.tif"));
    // Unlike the stream save, the file save raises an error naming the target when aborted.
    EXPECT_NE(message.find(dir.file("keep.tif")), std::string::npos) << "an aborted save must not look like success: " << message;
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(pagimo::testing::readFile(dir.file("keep.tif")), "precious");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"keep.tif"});
}

// A file-size limit makes the disk "full" for this process: writes past it fail with EFBIG.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored so that crossing the limit makes writes fail with EFBIG instead of
    // killing the process. Only the soft limit is lowered, and the old limit and handler are kept
    // for the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit is restored before the handler. The process never runs with a low limit and
        // the default handler at once.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

TEST(TiffSaveTest, FullDiskLeavesTheOldFileAndNamesTheReason) {
    TPageStripIO io;
    const int k = io.Pages().AppendPage();
    io.Pages().SetPageBitmap(k, test_pages::TextPage(2550, 3300));
    io.Pages().PageParams(k) = test_pages::BlackAndWhiteParams();
    // A 2550-pixel 1-bit row takes 319 bytes, and 3300 rows give about 1,052,700 bytes, well past
    // the 200000 limit.
    io.Pages().PageParams(k).TiffCompressionMode = TiffCompressNone;  // about 1 MB of rows
    pagimo::testing::TempDir dir;
    const std::string target = dir.file("full.tif");
    pagimo::testing::writeFile(target, "old document");
    std::string message;
    {
        // The braces lift the limit right after the save, before the checks read any files.
        FileSizeLimit limit(200000);
        message = failedSaveMessage(io, target);
    }
    EXPECT_NE(message.find(target), std::string::npos) << message;
    EXPECT_NE(message.find(platform::systemReason(EFBIG)), std::string::npos) << message;
    EXPECT_EQ(pagimo::testing::readFile(target), "old document");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"full.tif"});
}

// The pages after the one whose bytes the disk refused are not encoded for nothing.
TEST(TiffSaveTest, FullDiskStopsTheSaveAtThePageItHappensIn) {
    TPageStripIO io;
    for (int i = 0; i < 8; ++i) {
        const int k = io.Pages().AppendPage();
        io.Pages().SetPageBitmap(k, test_pages::TextPage(2550, 3300, static_cast<std::uint32_t>(i + 1)));
        io.Pages().PageParams(k) = test_pages::BlackAndWhiteParams();
        io.Pages().PageParams(k).TiffCompressionMode = TiffCompressNone;  // about 1 MB a page
    }
    Events events;
    events.attach(io);
    pagimo::testing::TempDir dir;
    std::string message;
    {
        // At 1500000 bytes, the first page (about 1.05 MB) fits and the second crosses the limit.
        // Progress therefore shows 0, then 12 (100 · 1 / 8 rounded down), then 100.
        FileSizeLimit limit(1500000);  // within the second page
        message = failedSaveMessage(io, dir.file("full.tif"));
    }
    EXPECT_NE(message.find(platform::systemReason(EFBIG)), std::string::npos) << message;
    // A page's progress, then the 100 of the end.
    EXPECT_EQ(events.progress, (std::vector<int>{0, 12, 100})) << "pages written after the failure";
    EXPECT_EQ(events.finished, 1);
    // No target existed before, and nothing is left: the page already written is not kept either.
    EXPECT_TRUE(folderEntries(dir.path()).empty());
}

// Page by page (a page with a bilevel method of its own among them) gives the list's bytes.
TEST(TiffSaveTest, PageByPageWriterGivesTheBytesOfTheListSave) {
    TPageStripIO io;
    addPages(io.Pages(), 3);
    TPageBitmap colour = test_pages::TextPage(40, 30, 9);
    colour.ConvertTo(pf24RGB);
    // The page is converted to RGB and given its own threshold method. Asking for 1 bit makes the
    // writer convert it back, and the page's method must take precedence over the one passed to
    // the writer.
    colour.BilevelConversionMethod = bmThreshold;
    const int k = io.Pages().AppendPage();
    io.Pages().SetPageBitmap(k, colour);
    io.Pages().PageParams(k).BitsPerSample = 1;  // made black and white on the way
    std::vector<TImageParams> params;
    // The parameters are copied before the list save, because that save writes insert indexes and
    // normalised values back into the list's own parameters.
    for (int i = 0; i < io.Pages().PageCount(); ++i) params.push_back(io.Pages().PageParams(i));
    pagimo::testing::TempDir dir;
    SavePagesToTiffFile(io, dir.file("list.tif"), false);
    TTiffFileWriter writer(dir.file("pages.tif"), io.BilevelConversionMethod);
    for (int i = 0; i < io.Pages().PageCount(); ++i) writer.add(*io.Pages().PageBitmap(i), params[static_cast<std::size_t>(i)]);
    writer.finish();
    EXPECT_EQ(pagimo::testing::readFile(dir.file("pages.tif")), pagimo::testing::readFile(dir.file("list.tif")));
    EXPECT_EQ(widthsIn(dir.file("pages.tif")), (std::vector<std::uint32_t>{10, 11, 12, 40}));
}

// Handed over and coded on several threads at once, pages make the bytes of one coder.
TEST(TiffSaveTest, PagesCodedOnSeveralThreadsGiveTheBytesOfOneCoder) {
    TPageStripIO io;
    addPages(io.Pages(), 5);
    TPageBitmap colour = test_pages::TextPage(60, 40, 3);
    colour.ConvertTo(pf24RGB);
    const int k = io.Pages().AppendPage();
    io.Pages().SetPageBitmap(k, colour);
    io.Pages().PageParams(k).TiffCompressionMode = TiffCompressJpeg;
    pagimo::testing::TempDir dir;
    SavePagesToTiffFile(io, dir.file("list.tif"), false);
    const std::string listBytes = pagimo::testing::readFile(dir.file("list.tif"));
    for (const unsigned coders : {1u, 2u, 5u}) {
        SCOPED_TRACE(std::to_string(coders) + " coders");
        const std::string name = dir.file("coders-" + std::to_string(coders) + ".tif");
        TTiffFileWriter writer(name, io.BilevelConversionMethod, platform::CommitMode::Replace, coders);
        for (int i = 0; i < io.Pages().PageCount(); ++i)
            writer.add(TPageBitmap(*io.Pages().PageBitmap(i)), io.Pages().PageParams(i));
        writer.finish();
        EXPECT_EQ(pagimo::testing::readFile(name), listBytes);
    }
}

TEST(TiffSaveTest, PageByPageWriterStopsAtAFullDiskAndLeavesNothing) {
    for (const unsigned coders : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(coders) + " coders");
        pagimo::testing::TempDir dir;
        std::string message;
        int added = 0;
        {
            // The writer is declared before the limit, so the limit is destroyed first and the
            // writer's cleanup runs without it.
            TTiffFileWriter writer(dir.file("full.tif"), bmFloydSteinberg, platform::CommitMode::Replace, coders);
            FileSizeLimit limit(1500000);
            try {
                for (; added < 8; ++added) {
                    TImageParams params = test_pages::BlackAndWhiteParams();
                    params.TiffCompressionMode = TiffCompressNone;
                    writer.add(test_pages::TextPage(2550, 3300, static_cast<std::uint32_t>(added + 1)), params);
                }
                writer.finish();
            } catch (const platform::Error& e) {
                message = e.what();
            }
        }
        // The second page fills the disk; with more coders a few more may be under way.
        EXPECT_LE(added, 1 + static_cast<int>(coders)) << "pages went on after the disk was full";
        EXPECT_NE(message.find(dir.file("full.tif")), std::string::npos) << message;
        EXPECT_NE(message.find(platform::systemReason(EFBIG)), std::string::npos) << message;
        EXPECT_TRUE(folderEntries(dir.path()).empty());
    }
}

TEST(TiffSaveTest, PageErrorRemovesTheTemporaryFileAndNamesTheTarget) {
    TPageStripIO io;
    addPages(io.Pages(), 1);
    const int k = io.Pages().AppendPage();
    // The first page is valid, but the CIELab page fails. The whole save then fails, and even the
    // already written first page leaves no file behind.
    io.Pages().SetPageBitmap(k, TPageBitmap(4, 4, pfCIELab));  // no TIFF form for it here
    int finished = 0;
    io.OnFinishWork = [&finished](void*) { ++finished; };
    pagimo::testing::TempDir dir;
    const std::string message = failedSaveMessage(io, dir.file("bad.tif"));
    EXPECT_NE(message.find(dir.file("bad.tif")), std::string::npos) << message;
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(folderEntries(dir.path()).empty());
}

TEST(TiffSaveTest, MissingFolderRaisesBeforeAnyEvent) {
    TPageStripIO io;
    addPages(io.Pages(), 1);
    Events events;
    events.attach(io);
    pagimo::testing::TempDir dir;
    // A missing folder is reported at once, so neither a progress event nor the finish event is
    // sent.
    EXPECT_THROW(SavePagesToTiffFile(io, dir.file("no/such/folder/x.tif"), false), platform::Error);
    EXPECT_TRUE(events.progress.empty());
    EXPECT_EQ(events.finished, 0);
}

}  // namespace
}  // namespace pagimo::tiff
