/*
 * Tests how the pages of a TPageList are saved to PDF, both through the list save functions and
 * through the page-by-page TPdfFileWriter. The fixture builds three pages with different
 * compression and paper. It hooks TPageStripIO's progress and finish callbacks to record each
 * percentage and count finishes, and it can set Aborting at a chosen percentage. The tests check
 * page order, filters and MediaBox sizes, and that every path gives byte-identical output once the
 * GUID and clock are fixed. They also check that each failure raises a platform::Error naming the
 * file and leaves the target and the folder as they were.
 */
#include "pdf/pdf_save.h"

#include "imaging/page_list.h"
#include "imaging/page_store.h"
#include "imaging/page_strip_io.h"
#include "imaging/page_text.h"
#include "pdf_pages.h"
#include "pdf_test_support.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/guid.h"
#include "platform/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pagimo::pdf {
namespace {

using imaging::TImageParams;
using imaging::TPageList;
using imaging::TPageStripIO;
using pagimo::testing::readFile;
using pagimo::testing::TempDir;
using pagimo::testing::writeFile;

// Files in the folder, temporary ones included.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    // directory_iterator gives entries in no set order, so the names are sorted before being
    // compared with fixed vectors.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class PdfSave : public ::testing::Test {
protected:
    // Page 0: bilevel Letter; page 1: colour Legal; page 2: bilevel with JPEG asked.
    void SetUp() override {
        // Each page's params are set so that the three pages differ in kind, compression and
        // paper, and the output can tell them apart.
        AddPage(testing::BilevelPage(170, 220), imaging::PdfCompressG4, imaging::PdfPaperUSLetter, "First");
        AddPage(testing::ColourPage(170, 280), imaging::PdfCompressJpeg, imaging::PdfPaperUSLegal, "Second");
        // A bilevel page that asks for JPEG; the first test shows it is written as Group 3
        // two-dimensional instead.
        AddPage(testing::BilevelPage(85, 110, 2), imaging::PdfCompressJpeg, imaging::PdfPaperA4, "Third");
        // Setting Aborting from inside the progress callback is how the abort test stops a save
        // part-way through.
        m_io.OnProgress = [this](void* sender, int percent) {
            EXPECT_EQ(sender, &m_io);
            m_progress.push_back(percent);
            if (m_abortAtProgress && *m_abortAtProgress == percent) m_io.Aborting = true;
        };
        m_io.OnFinishWork = [this](void* sender) {
            EXPECT_EQ(sender, &m_io);
            ++m_finished;
        };
    }

    // The params are taken by reference into the list, so the settings stay with the page the save
    // reads.
    void AddPage(const imaging::TPageBitmap& bitmap, std::uint8_t compression, std::uint8_t paper, const char* title) {
        const int i = m_list.AppendPage();
        m_list.SetPageBitmap(i, bitmap);
        TImageParams& params = m_list.PageParams(i);
        params.PdfCompressionMode = compression;
        params.SetPdfPaperSize(paper);
        params.PdfTitle = title;
    }

    TempDir m_dir;
    TPageList m_list;
    // m_io is built from m_list's address, so m_list must be declared first; members are
    // initialised in declaration order.
    TPageStripIO m_io{&m_list};
    std::vector<int> m_progress;
    int m_finished = 0;
    // Left empty, the save is never aborted.
    std::optional<int> m_abortAtProgress;
};

TEST_F(PdfSave, ThreePagesInListOrderWithProgressAndOneFinish) {
    const std::string file = m_dir.file("out.pdf");
    SavePagesToPdfFile(m_io, file, false);
    // Three pages give steps of a third, truncated: 0, 33, 66, then 100. Compare 0, 50, 100 for
    // two pages below.
    EXPECT_EQ(m_progress, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_EQ(m_finished, 1);

    const std::string pdf = readFile(file);
    EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.4\n");
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    // Page objects are numbered three apart, in list order.
    EXPECT_NE(pdf.find("/Kids [5 0 R 8 0 R 11 0 R ]\n/Count 3"), std::string::npos);
    // 612 x 792 points is 8.5 x 11 inches at 72 points an inch (Letter), 612 x 1008 is Legal and
    // 595 x 842 is A4.
    const auto first = pdf.find("/MediaBox [0 0 612 792 ]");
    const auto second = pdf.find("/MediaBox [0 0 612 1008 ]");
    const auto third = pdf.find("/MediaBox [0 0 595 842 ]");
    // find gives npos, the largest size_t, for a missing string, so these two checks and the one
    // for the third show that all three boxes are present and in order.
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos);
    // Group 4 for the first page, JPEG for the colour page, Group 3 for the bilevel "JPEG" page.
    EXPECT_NE(pdf.find("/DecodeParms << /K -1\n/BlackIs1 true\n/Columns 170\n"), std::string::npos);
    EXPECT_NE(pdf.find("/Filter /DCTDecode\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Width 170\n/Height 280"),
              std::string::npos);
    EXPECT_NE(pdf.find("/DecodeParms << /K 1\n/BlackIs1 true\n/Columns 85\n"), std::string::npos);
    // Information of page 0 only.
    EXPECT_NE(pdf.find("/Title (First)"), std::string::npos);
    // Only page 0's title reaches the document information; the other pages' titles appear
    // nowhere.
    EXPECT_EQ(pdf.find("Second"), std::string::npos);
    // Side effects stay in the list.
    EXPECT_EQ(m_list.PageParams(2).PdfCompressionMode, imaging::PdfCompressG3TwoD);
    EXPECT_EQ(m_list.PageParams(1).SamplesPerPixel, 3);
    EXPECT_EQ(m_list.PageParams(0).BitsPerSample, 1);
    // No temporary file is left beside the document.
    EXPECT_EQ(FolderEntries(m_dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST_F(PdfSave, SelectedPagesGoInSelectionOrder) {
    // The selection keeps the order pages were added to it, 2 then 0, and with the last argument
    // true only selected pages are written, in that order.
    m_list.SelectPage(2);
    m_list.AddToSelection(0);
    std::vector<int> order;
    for (int i = 0; i < m_list.SelectedPageCount(); ++i) order.push_back(m_list.SelectedPage(i));
    ASSERT_EQ(order, (std::vector<int>{2, 0}));
    platform::MemoryStream out;
    SavePagesToPdfStream(m_io, out, true);
    const std::string pdf = testing::StreamText(out);
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
    EXPECT_LT(pdf.find("/MediaBox [0 0 595 842 ]"), pdf.find("/MediaBox [0 0 612 792 ]"));
    EXPECT_EQ(pdf.find("/MediaBox [0 0 612 1008 ]"), std::string::npos);
    // Two pages: 0, 50, 100.
    EXPECT_EQ(m_progress, (std::vector<int>{0, 50, 100}));
}

TEST_F(PdfSave, SameListTwiceGivesTheSameBytesOnceDateAndIdAreFixed) {
    // Fixing the GUID and the clock lets two saves be compared byte for byte.
    platform::ScopedFixedGuid id({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
    platform::ScopedFixedDateTime now({2025, 2, 3, 4, 5, 6, 7});
    SavePagesToPdfFile(m_io, m_dir.file("a.pdf"), false);
    SavePagesToPdfFile(m_io, m_dir.file("b.pdf"), false);
    const std::string a = readFile(m_dir.file("a.pdf"));
    EXPECT_EQ(a, readFile(m_dir.file("b.pdf")));
    // The date is written as year, month, day, hour, minute, second; the seventh field does not
    // appear.
    EXPECT_NE(a.find("/CreationDate (D:20250203040506)"), std::string::npos);
    // The ID is the GUID's fields in hex, in order, written twice.
    EXPECT_NE(a.find("/ID [<00000001000200030405060708090a0b> <00000001000200030405060708090a0b>]>>"),
              std::string::npos);
}

// Page by page (a page with a bilevel method of its own among them) gives the list's bytes.
TEST_F(PdfSave, PageByPageWriterGivesTheBytesOfTheListSave) {
    platform::ScopedFixedGuid id({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
    platform::ScopedFixedDateTime now({2025, 2, 3, 4, 5, 6, 7});
    // Page 2 gets a bilevel method of its own that differs from the I/O object's, so the list save
    // and the writer must treat a page's own method alike.
    imaging::TPageBitmap own = *m_list.PageBitmap(2);
    own.BilevelConversionMethod = imaging::bmThreshold;
    m_list.SetPageBitmap(2, own);
    m_io.BilevelConversionMethod = imaging::bmFloydSteinberg;
    // Params are copied before the list save because that save changes the list's params. The
    // writer starts from the same values.
    std::vector<TImageParams> params;
    for (int i = 0; i < m_list.PageCount(); ++i) params.push_back(m_list.PageParams(i));
    SavePagesToPdfFile(m_io, m_dir.file("list.pdf"), false);
    TPdfFileWriter writer(m_dir.file("pages.pdf"), m_io.BilevelConversionMethod);
    for (int i = 0; i < m_list.PageCount(); ++i) writer.add(*m_list.PageBitmap(i), params[static_cast<std::size_t>(i)]);
    writer.finish();
    EXPECT_EQ(readFile(m_dir.file("pages.pdf")), readFile(m_dir.file("list.pdf")));
    // The writer's copies must end with the same SamplesPerPixel as the list save left in the
    // list.
    for (int i = 0; i < m_list.PageCount(); ++i)
        EXPECT_EQ(params[static_cast<std::size_t>(i)].SamplesPerPixel, m_list.PageParams(i).SamplesPerPixel) << i;
    // Handed over and coded on several threads at once, the pages still make the same bytes.
    std::string oneCoder;
    for (const unsigned coders : {1u, 2u, 5u}) {
        SCOPED_TRACE(std::to_string(coders) + " coders");
        const std::string name = "coders-" + std::to_string(coders) + ".pdf";
        // The last two arguments are the commit mode and the number of coders. Three rounds of
        // three pages make 9 pages.
        TPdfFileWriter parallel(m_dir.file(name), m_io.BilevelConversionMethod, platform::CommitMode::Replace, coders);
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < m_list.PageCount(); ++i) {
                TImageParams pageParams = m_list.PageParams(i);
                if (round > 0) pageParams.PdfTitle.clear();  // the first page's strings are the document's
                // Bitmaps are handed over as temporaries. With 2 or 5 coders the bytes must equal
                // the one-coder file, so page order must not depend on which coder finishes first.
                parallel.add(imaging::TPageBitmap(*m_list.PageBitmap(i)), pageParams);
            }
        parallel.finish();
        const std::string bytes = readFile(m_dir.file(name));
        // Coders 1 comes first in the loop, so oneCoder is set before it is compared.
        if (coders == 1u) {
            oneCoder = bytes;
            EXPECT_NE(bytes.find("/Count 9"), std::string::npos);
        } else {
            EXPECT_EQ(bytes, oneCoder);
        }
    }
}

// One recognised word over the whole of a page of that size.
imaging::TPageRecognition Recognised(std::int32_t width, std::int32_t height, const char* word) {
    imaging::TPageRecognition result;
    result.Text.Width = width;
    result.Text.Height = height;
    // The word's box is the same as its line's: from (10, 10) to (width - 10, 50).
    result.Text.Lines.push_back({{10, 10, width - 10, 50}, 42, {{word, {10, 10, width - 10, 50}, 95}}});
    return result;
}

// What recognition found on a page lies over it whichever way the document is made: the list's
// save, the page-by-page writer (one coder or several) and pages coded ahead give the same bytes.
TEST_F(PdfSave, RecognisedTextMakesTheSameBytesOnEveryPath) {
    platform::ScopedFixedGuid id({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
    platform::ScopedFixedDateTime now({2025, 2, 3, 4, 5, 6, 7});
    // A failed result that still carries text. Its text matches page 1's 170 x 280 size but must
    // not be written.
    imaging::TPageRecognition failed;
    failed.Outcome = imaging::TPageRecognition::State::Failed;
    failed.Text = Recognised(170, 280, "failed").Text;
    // Page 0 as it is; page 1 where recognition failed; page 2 recognised at another size.
    const imaging::TPageRecognition results[] = {Recognised(170, 220, "Premi\xC3\xA8re"), failed,
                                                 Recognised(170, 220, "other")};
    imaging::TPageStore& store = m_list.Store();
    for (int i = 0; i < 3; ++i) {
        const auto page = m_list.PageKey(i);
        // Each store call must succeed, or the later byte comparisons would test pages without
        // text.
        ASSERT_TRUE(store.setRecognition(page, store.version(page),
                                         std::make_shared<const imaging::TPageRecognition>(results[i])));
    }
    // Params are copied before the save changes them, as in the page-by-page test.
    std::vector<TImageParams> params;
    for (int i = 0; i < m_list.PageCount(); ++i) params.push_back(m_list.PageParams(i));
    SavePagesToPdfFile(m_io, m_dir.file("list.pdf"), false);
    const std::string list = readFile(m_dir.file("list.pdf"));
    std::string output;
    ASSERT_EQ(pagimo::testing::runCommand("pdftotext '" + m_dir.file("list.pdf") + "' -", &output), 0) << output;
    // pdftotext ends each page with a form feed. Only page 0's word is found: the failed page and
    // the page whose text size differs from its 85 x 110 bitmap give none.
    EXPECT_EQ(output, "Premi\xC3\xA8re\n\n\f\f\f");

    for (const unsigned coders : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(coders) + " coders");
        const std::string name = "pages-" + std::to_string(coders) + ".pdf";
        TPdfFileWriter writer(m_dir.file(name), m_io.BilevelConversionMethod, platform::CommitMode::Replace, coders);
        for (int i = 0; i < m_list.PageCount(); ++i) {
            const auto text = std::make_shared<const imaging::TPageText>(results[i].Text);
            TImageParams pageParams = params[static_cast<std::size_t>(i)];
            // One coder takes the bitmap as it is and several take a copy. Page 1 gets no text,
            // like the failed recognition the list save skips. Page 2's text of another size is
            // passed and must be dropped here too.
            if (coders == 1u)
                writer.add(*m_list.PageBitmap(i), pageParams, i == 1 ? nullptr : text);
            else
                writer.add(imaging::TPageBitmap(*m_list.PageBitmap(i)), pageParams, i == 1 ? nullptr : text);
        }
        writer.finish();
        // EXPECT_TRUE on == keeps gtest from printing whole PDFs when they differ.
        EXPECT_TRUE(readFile(m_dir.file(name)) == list);
    }

    // With a coded form of every page stored ahead, the list save must still give the list's
    // bytes.
    for (int i = 0; i < m_list.PageCount(); ++i) {
        const auto page = m_list.PageKey(i);
        ASSERT_TRUE(store.setReady(page, store.version(page),
                                   CodeReadyPdfPage(*m_list.PageBitmap(i), m_list.PageParams(i), m_io.BilevelConversionMethod)));
    }
    SavePagesToPdfFile(m_io, m_dir.file("ready.pdf"), false);
    EXPECT_TRUE(readFile(m_dir.file("ready.pdf")) == list);
}

TEST_F(PdfSave, PageByPageWriterWithoutPagesLeavesNoFile) {
    {
        TPdfFileWriter writer(m_dir.file("none.pdf"), imaging::bmFloydSteinberg);
        // Finishing with no pages raises, and once the writer goes out of scope neither the
        // document nor a temporary file is left.
        EXPECT_THROW(writer.finish(), platform::Error);
    }
    EXPECT_TRUE(FolderEntries(m_dir.path()).empty());
}

TEST_F(PdfSave, ExistingFileIsReplacedWhole) {
    const std::string file = m_dir.file("out.pdf");
    // The old content (1 MiB) is much longer than the new document, so any of it left behind would
    // show as a run of x's.
    writeFile(file, std::string(1 << 20, 'x'));
    SavePagesToPdfFile(m_io, file, false);
    const std::string pdf = readFile(file);
    // The search string is 16 x's.
    EXPECT_EQ(pdf.find('x' + std::string(15, 'x')), std::string::npos);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
}

TEST_F(PdfSave, EmptyListGivesAnEmptyFileAndStillFinishes) {
    m_list.Clear();
    const std::string file = m_dir.file("empty.pdf");
    SavePagesToPdfFile(m_io, file, false);
    // An empty list gives a zero-byte file, not a PDF.
    EXPECT_EQ(readFile(file), "");
    // Only 100 is reported, and the finish event still comes once.
    EXPECT_EQ(m_progress, std::vector<int>{100});
    EXPECT_EQ(m_finished, 1);
}

TEST_F(PdfSave, AbortLeavesTheTargetUntouchedAndRaises) {
    const std::string file = m_dir.file("out.pdf");
    writeFile(file, "previous document");
    // Progress 33 is reported after two pages are done, so the message says 2 of 3.
    m_abortAtProgress = 33;  // raised after the second page
    try {
        SavePagesToPdfFile(m_io, file, false);
        FAIL() << "an aborted save must not succeed";
    } catch (const platform::Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(file), std::string::npos) << message;
        EXPECT_NE(message.find("aborted after 2 of 3 pages"), std::string::npos) << message;
    }
    // 66 is never reported, but 100 and the finish event still come after the abort.
    EXPECT_EQ(m_progress, (std::vector<int>{0, 33, 100}));
    EXPECT_EQ(m_finished, 1);
    EXPECT_TRUE(m_io.Aborting);
    // The previous document stays and no temporary file is left.
    EXPECT_EQ(readFile(file), "previous document");
    EXPECT_EQ(FolderEntries(m_dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST_F(PdfSave, FailureWhilePreparingPagesRemovesTheTemporaryFile) {
    const std::string file = m_dir.file("out.pdf");
    writeFile(file, "previous document");
    // TMPDIR is pointed at a folder that does not exist, so the save fails while preparing pages.
    // The old value is restored by hand afterwards.
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", m_dir.file("no-such-folder").c_str(), 1);
    EXPECT_THROW(
        {
            try {
                SavePagesToPdfFile(m_io, file, false);
            } catch (const platform::Error& e) {
                EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
                // The message is checked, then the error is rethrown so EXPECT_THROW sees it.
                throw;
            }
        },
        platform::Error);
    if (previous) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
    EXPECT_EQ(m_finished, 1);
    EXPECT_EQ(readFile(file), "previous document");
    EXPECT_EQ(FolderEntries(m_dir.path()), std::vector<std::string>{"out.pdf"});
}

// A page the JPEG library refuses: the save names the file, the coder's error the page.
TEST_F(PdfSave, ACoderFailureNamesTheFileAndThePage) {
    // 70000 pixels is wider than JPEG's 65500-pixel limit on a dimension. As the fourth page it is
    // named "page 4", counting from one.
    AddPage(imaging::TPageBitmap(70000, 1, imaging::pf24RGB), imaging::PdfCompressJpeg, imaging::PdfPaperA4, "Wide");
    const std::string file = m_dir.file("out.pdf");
    try {
        SavePagesToPdfFile(m_io, file, false);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("\"" + file + "\""), std::string::npos) << message;
        EXPECT_NE(message.find("65500"), std::string::npos) << message;
        EXPECT_NE(message.find("(page 4)"), std::string::npos) << message;
    }
    EXPECT_EQ(m_finished, 1);
    // No file was there before, and none is left: not the document and no temporary file.
    EXPECT_EQ(FolderEntries(m_dir.path()), std::vector<std::string>{});
}

// A missing parent folder fails before any event, unlike later failures, which still report 100
// and finish once.
TEST_F(PdfSave, FolderThatDoesNotExistIsAnErrorBeforeAnyEvent) {
    const std::string file = m_dir.file("missing/out.pdf");
    try {
        SavePagesToPdfFile(m_io, file, false);
        FAIL() << "no file can be created there";
    } catch (const platform::Error& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
    EXPECT_TRUE(m_progress.empty());
    EXPECT_EQ(m_finished, 0);
}

TEST_F(PdfSave, RefusedStreamRaisesAndFinishes) {
    platform::MemoryStream memory;
    // A stream capped at 1000 bytes cannot take the whole document, so the stream save must raise
    // and still finish once.
    platform::LimitedStream full(memory, 1000);
    EXPECT_THROW(SavePagesToPdfStream(m_io, full, false), platform::Error);
    EXPECT_EQ(m_finished, 1);
}

TEST_F(PdfSave, NoTemporaryFileRemainsAfterSuccessOrFailure) {
    // A temporary folder of its own: other test programs running at the same time make theirs.
    const std::string folder = m_dir.file("tmp");
    std::filesystem::create_directory(folder);
    platform::testing::ScopedEnvironment tmpdir("TMPDIR", folder.c_str());
    // Both the names in the temporary folder and this process's open descriptors on temporary
    // files are counted. The files are unlinked at creation, so an open descriptor alone would
    // keep their data.
    const int namesBefore = testing::TemporaryFilesLeft();
    const int openBefore = testing::OpenTemporaryFiles();
    SavePagesToPdfFile(m_io, m_dir.file("ok.pdf"), false);
    platform::MemoryStream memory;
    platform::LimitedStream full(memory, 5000);
    EXPECT_THROW(SavePagesToPdfStream(m_io, full, false), platform::Error);
    // After one successful save and one failed save, both counts are back to what they were.
    EXPECT_EQ(testing::TemporaryFilesLeft(), namesBefore);
    EXPECT_EQ(testing::OpenTemporaryFiles(), openBefore);
}

}  // namespace
}  // namespace pagimo::pdf
